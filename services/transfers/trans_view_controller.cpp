/*
 * Shows the list of transfer kinds and opens the one tapped. viewDidLoad reads the entries under
 * TransType in AppList into listArray and builds the table in code, with this controller as its
 * delegate and data source. From then on the row number is the index into listArray, both for the
 * caption and for the item passed to openMenuItem.
 */
#include "services/transfers/trans_view_controller.h"

#include "app/shell/apps_view_controller.h"
#include "app/shell/plist_reader.h"
#include "platform/ui/label.h"

TransViewController::TransViewController() = default;

void TransViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("转账");
  initBackTitle(*this, "back");
  auto kinds = PlistReader::getDictionary("AppList", "TransType");
  // A missing entry or one that isn't an array becomes an empty list, so the table shows no rows.
  listArray = kinds && kinds->is_array() ? *kinds : platform::Value::array();
  tableView = std::make_shared<ui::TableView>(ui::Rect{{0, 0}, view()->bounds().size}, ui::TableViewStyle::Plain);
  tableView->setAutoresizingMask(ui::kFlexibleWidth | ui::kFlexibleHeight);
  auto self = std::static_pointer_cast<TransViewController>(shared_from_this());
  tableView->setDelegate(self);
  tableView->setDataSource(self);
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView->setTableFooterView(footer);
  view()->addSubview(tableView);
}

void TransViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

int TransViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> TransViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("cellId");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "cellId");
  if (indexPath.row < static_cast<int>(listArray.size()))
    cell->textLabel()->setText(platform::stringOf(listArray[static_cast<std::size_t>(indexPath.row)], "title"));
  return cell;
}

void TransViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  if (indexPath.row >= 0 && indexPath.row < static_cast<int>(listArray.size())) {
    // A copy, so the item stays valid while the next screen opens, whatever happens to listArray.
    const platform::Value item = listArray[static_cast<std::size_t>(indexPath.row)];
    openMenuItem(*this, item);
  }
  // Runs even when the row matched no item, so no row stays highlighted.
  table.deselectRowAtIndexPath(indexPath, true);
}
