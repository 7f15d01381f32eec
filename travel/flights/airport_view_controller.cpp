/*
 * Reads the airport records once, builds a search filter over them and keeps the table's rows
 * equal to what the search text finds. viewDidLoad fills allAirports and the filter; each edit of
 * the search bar then goes through updateList, which rebuilds listArray and reloads the table. The
 * row methods and the tap read listArray, so a row number has meaning only against the list as
 * last rebuilt.
 */
#include "travel/flights/airport_view_controller.h"

#include <variant>

#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

AirportViewController::AirportViewController() : OrinViewController("AirportViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("searchBarView", searchBarView);
}

platform::Value AirportViewController::readAirports() {
  auto path = platform::Bundle::main()->pathForResource(kAirportsResource);
  if (!path) return platform::Value::array();
  auto read = platform::plist::readFile(*path);
  // get_if gives null when the read ended in something other than a Value, so a failed read and a
  // root that is no array both end as an empty list.
  const auto* airports = std::get_if<platform::Value>(&read);
  return airports && airports->is_array() ? *airports : platform::Value::array();
}

void AirportViewController::viewDidLoad() {
  setTitle("机场列表");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  auto self = std::static_pointer_cast<AirportViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  searchBarView->setDelegate(self);
  listArray = platform::Value::array();
  allAirports = readAirports();
  filter_.emplace(allAirports);
  // Must follow the filter's construction: without a filter updateList leaves the list empty. The
  // empty text finds every record, so the screen opens with the full list.
  updateList("");
}

void AirportViewController::updateList(const std::string& text) {
  listArray = platform::Value::array();
  if (filter_) {
    // The sort drops find's grouping by key, so an airport found by its code stands among those
    // found by name.
    for (std::size_t at : filter_->sortedByEnglishName(filter_->find(text)))
      listArray.push_back(filter_->record(at));
  }
  tableView->reloadData();
}

int AirportViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> AirportViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "AirportCell";
  auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellId);
  cell->textLabel()->setText(
      platform::stringOf(listArray[static_cast<std::size_t>(indexPath.row)], "APNAME"));
  return cell;
}

void AirportViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                             const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  // With the delegate gone a tap does nothing, and the picker stays open.
  auto receiver = delegate.lock();
  if (!receiver) return;
  const platform::Value& airport = listArray[static_cast<std::size_t>(indexPath.row)];
  // Keeps this controller alive through the delegate's call and the pop, either of which may drop
  // the last other reference to it.
  auto keep = shared_from_this();
  receiver->airportViewController(*this, platform::stringOf(airport, "APNAME"),
                                  platform::stringOf(airport, "APCODE"), isStartPlace);
  // Also after the form refused the airport: its alert shows over the form.
  if (auto nav = navigationController()) nav->popViewController(true);
}

void AirportViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) {
  updateList(searchText);
}

void AirportViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  bar.resignFirstResponder();
  updateList(bar.text());
}

void AirportViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
  bar.resignFirstResponder();
}

bool AirportViewController::searchBarShouldChangeTextInRange(ui::SearchBar&, ui::Range,
                                                             const std::string& text) {
  // Only a replacement of exactly one blank is refused; a deletion (empty text) or a longer text
  // with blanks in it passes.
  return text != " ";
}
