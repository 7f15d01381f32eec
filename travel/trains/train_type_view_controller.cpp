#include "travel/trains/train_type_view_controller.h"

#include "app/widgets/utils.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

TrainTypeViewController::TrainTypeViewController() : OrinViewController("TrainTypeViewController") {
  declareOutlet("trainTypeTableView", trainTypeTableView);
}

void TrainTypeViewController::viewDidLoad() {
  setTitle("车次类型");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      Utils::rightAddButtonItemWithTitle("保存", this, "save", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TrainTypeViewController>(weak.lock())) self->save();
      }));
  list = {"全部", "G(高铁)", "D(动车)"};
  trainTypeCode = {"G|D", "G", "D"};
  // The list opens with "全部" ticked, whatever the form shows.
  selectedIndex = 0;
  auto self = std::static_pointer_cast<TrainTypeViewController>(shared_from_this());
  trainTypeTableView->setDataSource(self);
  trainTypeTableView->setDelegate(self);
  trainTypeTableView->reloadData();
}

void TrainTypeViewController::save() {
  if (auto receiver = delegate.lock()) {
    const auto row = static_cast<std::size_t>(selectedIndex);
    receiver->didSelectedTyainType({list.at(row), trainTypeCode.at(row)});
  }
  if (auto nav = navigationController()) nav->popViewController(true);
}

int TrainTypeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(list.size());
}

std::shared_ptr<ui::TableViewCell> TrainTypeViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  auto cell = std::make_shared<ui::TableViewCell>();
  const std::string& text = list.at(static_cast<std::size_t>(indexPath.row));
  const ui::Font font = ui::Font::system(15);
  const ui::Size size = ui::measureText(text, font);
  auto label = std::make_shared<ui::Label>(ui::Rect{20, 12, size.width, size.height});
  label->setFont(font);
  label->setText(text);
  label->setBackgroundColor(ui::Color::clear());
  cell->contentView()->addSubview(label);
  // Rebuilding a row ticks only what is chosen: building row 0 does not
  // take the choice back to "全部".
  cell->setAccessoryType(indexPath.row == selectedIndex ? ui::TableViewCellAccessoryType::Checkmark
                                                        : ui::TableViewCellAccessoryType::None);
  return cell;
}

void TrainTypeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& indexPath) {
  if (auto old = table.cellForRowAtIndexPath(ui::IndexPath::forRow(selectedIndex, 0)))
    old->setAccessoryType(ui::TableViewCellAccessoryType::None);
  if (auto cell = table.cellForRowAtIndexPath(indexPath))
    cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
  selectedIndex = indexPath.row;
  table.deselectRowAtIndexPath(indexPath, true);
}
