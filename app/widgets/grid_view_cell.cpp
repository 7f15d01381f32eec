/*
 * Loads a grid cell from an interface file and fills the slots that the cell declared with the
 * views of the same names.
 */
#include "app/widgets/grid_view_cell.h"

#include "app/widgets/utils.h"
#include "platform/ui/layout.h"
#include "platform/ui/view_controller.h"

GridViewCell::GridViewCell(std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)) {}

std::shared_ptr<GridViewCell> GridViewCell::load(const std::string& name) {
  registerInterfaceKitViewKinds();
  // The file's nodes connect to the cell itself, not to a screen.
  auto nobody = std::make_shared<ui::ViewController>();
  auto cell = std::dynamic_pointer_cast<GridViewCell>(ui::loadInterfaceFile(name, *nobody));
  if (!cell) return nullptr;
  for (const auto& [part, connect] : cell->parts_) {
    if (auto view = cell->viewNamed(part)) connect(view);
  }
  // Runs after the parts are connected, so overrides can use them; a part without a matching view
  // leaves its slot unchanged.
  cell->awakeFromNib();
  return cell;
}
