// Table cells built from an interface file of their own:
// resources/layouts/<Name>.json whose root node is the cell (its kind is
// the cell's registered class name) and whose subviews are the cell's
// content. The cell's parts are found by the "name" of their nodes;
// once they are connected the cell finishes loading (awakeFromNib).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/table_view.h"

class LayoutCell : public ui::TableViewCell {
 public:
  explicit LayoutCell(std::string reuseIdentifier = {});

  // The cell of the interface file, of class T; nothing when the file's
  // root is not a T. Throws ui::InterfaceError for a missing or malformed
  // file, as screens' interface files do.
  template <class T>
  static std::shared_ptr<T> fromLayout(const std::string& name) {
    return std::dynamic_pointer_cast<T>(load(name));
  }

  // Called once the parts are connected. Overrides call the parent's version first.
  virtual void awakeFromNib() {}

 protected:
  // Declared by a cell (in its constructor) for its interface file.
  template <class V>
  void declarePart(const std::string& name, std::shared_ptr<V>& slot) {
    parts_[name] = [&slot](const std::shared_ptr<ui::View>& v) {
      auto typed = std::dynamic_pointer_cast<V>(v);
      if (!typed) return false;
      slot = typed;
      return true;
    };
  }

 private:
  static std::shared_ptr<LayoutCell> load(const std::string& name);
  // Moves the loaded views into the content view and fills the parts.
  void finishLoading();

  std::map<std::string, std::function<bool(const std::shared_ptr<ui::View>&)>> parts_;
};
