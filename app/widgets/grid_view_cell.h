// The cell of a grid view (the published grid component some screens were
// designed over): a view the grid reuses under an identifier, and what a
// grid tells its delegate of a tapped cell. Cells may be built from an
// interface file of their own, as table cells are (LayoutCell): the file's
// root node is the cell and its parts are found by their nodes' "name".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/view.h"

class GridView;

class GridViewCell : public ui::View {
 public:
  explicit GridViewCell(std::string reuseIdentifier = {});

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  // Called before the grid shows the cell again for another item.
  virtual void prepareForReuse() {}

  // The cell of the interface file, of class T; nothing when the file's
  // root is not a T. Throws ui::InterfaceError for a missing or malformed
  // file.
  template <class T>
  static std::shared_ptr<T> fromLayout(const std::string& name) {
    return std::dynamic_pointer_cast<T>(load(name));
  }

  // Called once the parts are connected. Overrides call the parent's version first.
  virtual void awakeFromNib() {}

  std::string kind() const override { return "grid cell"; }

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
  static std::shared_ptr<GridViewCell> load(const std::string& name);

  std::string reuseIdentifier_;
  std::map<std::string, std::function<bool(const std::shared_ptr<ui::View>&)>> parts_;
};

// What a grid tells the one that fills it. Every method is optional.
class GridViewDelegate {
 public:
  virtual ~GridViewDelegate() = default;
  // The cell at `index` was tapped; `grid` is none when the cell reports
  // by itself.
  virtual void collectionViewDidSelectCell(GridView* /*grid*/, GridViewCell& /*cell*/,
                                           int /*index*/) {}
};
