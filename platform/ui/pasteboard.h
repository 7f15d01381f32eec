// The general pasteboard: the text a person copied. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace ui {

class Pasteboard {
 public:
  static std::shared_ptr<Pasteboard> generalPasteboard();
  const std::string& string() const { return string_; }
  void setString(std::string text) { string_ = std::move(text); }

 private:
  std::string string_;
};

}  // namespace ui
