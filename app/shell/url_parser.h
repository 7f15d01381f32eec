// Splits the query of a URL text into its name=value parts and looks
// values up by name. Values are returned as they stand in the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class URLParser {
 public:
  // The parts of everything after the first "?": runs of "&" and "?" are
  // skipped, then each part runs to the next "&" or the end. A text
  // without "?" has no parts.
  explicit URLParser(std::string_view urlString);

  // The parts in order.
  const std::vector<std::string>& variables() const { return variables_; }

  // The text after "name=" of the first part that begins so and holds at
  // least one character more; nothing when no part does.
  std::optional<std::string> valueForVariable(std::string_view name) const;

 private:
  std::vector<std::string> variables_;
};
