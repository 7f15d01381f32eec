/*
 * Keeps row texts and search codes in two parallel lists and one ticked row in selectedIndex. A
 * tap moves the tick and the index but tells the delegate nothing; save() later reads both lists
 * at that index, reports the pair and pops the screen.
 */
#include "travel/trains/train_type_view_controller.h"

#include "app/widgets/utils.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "travel/trains/ticked_rows.h"

TrainTypeViewController::TrainTypeViewController() : OrinViewController("TrainTypeViewController") {
  declareOutlet("trainTypeTableView", trainTypeTableView);
}

void TrainTypeViewController::viewDidLoad() {
  setTitle("车次类型");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The button's handler holds a weak pointer, so it can't keep the screen alive, and does nothing
  // once the screen is gone.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      Utils::rightAddButtonItemWithTitle("保存", this, "save", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TrainTypeViewController>(weak.lock()))
          self->save();
      }));
  // Both lists must keep the same order and length, since one index reads both: row 1 yields
  // "G(高铁)" and "G".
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
  // With no live delegate the choice is dropped, yet the screen still closes.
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
  // A rebuilt row shows the tick where it is now, not where it was at opening.
  return ticked_rows::row(list.at(static_cast<std::size_t>(indexPath.row)), 15, {20, 12},
                          indexPath.row == selectedIndex);
}

void TrainTypeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                               const ui::IndexPath& indexPath) {
  // moveTick needs the old row, so selectedIndex changes afterwards: from 0 to 2, it gets rows 0
  // and 2.
  ticked_rows::moveTick(table, ui::IndexPath::forRow(selectedIndex, 0), indexPath);
  selectedIndex = indexPath.row;
}
