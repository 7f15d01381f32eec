/*
 * Shows five fixed departure bands as table rows and reports the ticked one. Opening the screen
 * fills two parallel lists, one for display and one with the bare bands, and selectedIndex is the
 * one row number that drawing, tapping and saving share. A tap only moves the tick; the delegate
 * hears of the choice when save runs.
 */
#include "travel/trains/train_out_time_view_controller.h"

#include "app/widgets/utils.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "travel/trains/ticked_rows.h"

TrainOutTimeViewController::TrainOutTimeViewController()
    : OrinViewController("TrainOutTimeViewController") {
  declareOutlet("tableView", tableView);
}

void TrainOutTimeViewController::viewDidLoad() {
  setTitle("出发时段");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The handler holds the controller weakly, because the button hangs on the controller's own
  // navigation item and a strong reference would keep both alive.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      Utils::rightAddButtonItemWithTitle("保存", this, "save", [weak](ui::Control&) {
        if (auto self = std::static_pointer_cast<TrainOutTimeViewController>(weak.lock()))
          self->save();
      }));
  list = {"00:00 - 24:00 (整天)", "00:00 - 06:00 (早晨)", "06:00 - 12:00 (上午)",
          "12:00 - 18:00 (下午)", "18:00 - 24:00 (晚上)"};
  // Must keep the order and length of the row texts, since save reads both lists at one index: row
  // 3 yields "12:00 - 18:00 (下午)" and "12:00-18:00".
  outTimeArray = {"00:00-24:00", "00:00-06:00", "06:00-12:00", "12:00-18:00", "18:00-24:00"};
  // The whole day is ticked whatever band the form holds.
  selectedIndex = 0;
  auto self = std::static_pointer_cast<TrainOutTimeViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  tableView->reloadData();
}

void TrainOutTimeViewController::save() {
  if (auto receiver = delegate.lock()) {
    const auto row = static_cast<std::size_t>(selectedIndex);
    receiver->didSelectedTyainOutTime({list.at(row), outTimeArray.at(row)});
  }
  if (auto nav = navigationController()) nav->popViewController(true);
}

int TrainOutTimeViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(list.size());
}

std::shared_ptr<ui::TableViewCell> TrainOutTimeViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  // A rebuilt row shows the tick where it is now, not where it was at opening.
  return ticked_rows::row(list.at(static_cast<std::size_t>(indexPath.row)), 15, {20, 12},
                          indexPath.row == selectedIndex);
}

void TrainOutTimeViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                  const ui::IndexPath& indexPath) {
  // The tick moves first, while selectedIndex still names the old row.
  ticked_rows::moveTick(table, ui::IndexPath::forRow(selectedIndex, 0), indexPath);
  selectedIndex = indexPath.row;
}
