/*
 * Puts a focused search bar in place of the title and serves the table from history_. The row
 * count and the cell text both read that vector, so they agree as long as the table is reloaded
 * after a change. The search button dismisses the page without using the typed text.
 */
#include "app/screens/search_history_view_controller.h"

#include "platform/ui/controls.h"
#include "platform/ui/label.h"

SearchHistoryViewController::SearchHistoryViewController()
    : OrinViewController("SearchHistoryViewController") {
  declareOutlet("tableView", tableView);
}

void SearchHistoryViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  searchBar_ = std::make_shared<ui::SearchBar>(ui::Rect{0, 0, 300, 44});
  // shared_from_this needs a shared owner, so this set-up belongs in viewDidLoad and would throw
  // in the constructor.
  searchBar_->setDelegate(std::dynamic_pointer_cast<ui::SearchBarDelegate>(shared_from_this()));
  navigationItem().setTitleView(searchBar_);
  searchBar_->becomeFirstResponder();
}

int SearchHistoryViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(history_.size());
}

std::shared_ptr<ui::TableViewCell> SearchHistoryViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
  // Set for new and reused cells alike, since a reused one still carries another row's text.
  cell->textLabel()->setText(history_[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> SearchHistoryViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return 40;
}

void SearchHistoryViewController::searchBarSearchButtonClicked(ui::SearchBar&) {
  dismissViewController(false);
}
