/*
 * Builds a cell from its interface file, then moves the loaded views into the content view,
 * connects the declared parts by name and calls awakeFromNib last, when the parts can be used.
 */
#include "app/widgets/layout_cell.h"

#include <vector>

#include "app/widgets/utils.h"
#include "platform/ui/layout.h"
#include "platform/ui/view_controller.h"

LayoutCell::LayoutCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

std::shared_ptr<LayoutCell> LayoutCell::load(const std::string& name) {
  registerInterfaceKitViewKinds();
  // The file's nodes connect to the cell itself, not to a screen.
  auto nobody = std::make_shared<ui::ViewController>();
  // A root of another class gives null here, and finishLoading is skipped.
  auto cell = std::dynamic_pointer_cast<LayoutCell>(ui::loadInterfaceFile(name, *nobody));
  if (cell) cell->finishLoading();
  return cell;
}

void LayoutCell::finishLoading() {
  const auto& content = contentView();
  content->setFrame(bounds());
  // Collected first, since moving a view changes the subview list being walked.
  std::vector<std::shared_ptr<ui::View>> loaded;
  for (const auto& sub : subviews()) {
    if (sub != content) loaded.push_back(sub);
  }
  for (const auto& view : loaded) content->addSubview(view);
  for (const auto& [name, connect] : parts_) {
    // A missing name or a view of the wrong class leaves its slot as it was.
    if (auto view = content->viewNamed(name)) connect(view);
  }
  awakeFromNib();
}
