/*
 * Shows the stored station table in lettered sections, searches it by prefix and hands the chosen
 * name to a delegate. Loading starts the version request, then builds the sections from the table
 * stored at that moment. An answer with a different version is written to a file and passed to the
 * app delegate, without rebuilding the sections on show. The table callbacks get their rows
 * through stationsOfSection, where isSearching decides between search results and lettered lists,
 * so that flag has to be set before each reload.
 */
#include "travel/trains/train_station_list_view_controller.h"

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

namespace {

constexpr const char* kStationGate = "GetStationHouseList.Req_1111111111_1111111111";
constexpr const char* kPopularKey = "热门";

const platform::Value& noStations() {
  // Static, because stationsOfSection returns a reference that must outlive the call.
  static const platform::Value none = platform::Value::array();
  return none;
}

// "A" to "Z", the letter lists a search reads.
const std::vector<std::string>& stationLetters() {
  static const std::vector<std::string> letters = [] {
    std::vector<std::string> out;
    for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
    return out;
  }();
  return letters;
}

// A station file the loader can read: a JSON object whose summary has a
// version text and whose resultBean is an object.
std::optional<std::string> stationFileVersion(const platform::Value& file) {
  // For example, a summary version of "12" beside an empty resultBean object gives "12", while the
  // number 12 in place of the text gives nothing.
  if (!file.is_object()) return std::nullopt;
  const platform::Value* summary = platform::member(file, "summary");
  const platform::Value* bean = platform::member(file, "resultBean");
  if (!summary || !summary->is_object() || !bean || !bean->is_object()) return std::nullopt;
  const platform::Value* version = platform::member(*summary, "version");
  if (!version || !version->is_string()) return std::nullopt;
  return version->get<std::string>();
}

}  // namespace

TrainStationListViewController::TrainStationListViewController()
    : OrinViewController("TrainStationListViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("searchBar", searchBar);
}

void TrainStationListViewController::viewDidLoad() {
  setTitle("选择城市");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  // The request is asynchronous, so the lines below work with the table already stored and the
  // screen fills without waiting for the network.
  requestStationHouse();
  cityNameSearchDic = platform::UserDefaults::standard()->objectForKey(OrinAppDelegate::kStationTableKey);
  allNames = platform::Value::object();
  // With no stored table, allNames stays an empty object and the sections simply have no rows.
  if (cityNameSearchDic.is_object()) {
    for (const auto& [key, stations] : cityNameSearchDic.items()) {
      // Single letters are raised to match the entries of keys, so "a" is filed under "A"; longer
      // names such as "热门", two units long, stay as they are. If both "a" and "A" occur, the one
      // read later replaces the other.
      const bool oneLetter = platform::text::utf16Length(key) == 1;
      allNames[oneLetter ? platform::text::uppercase(key) : key] = stations;
    }
  }
  // The order here fixes the section numbers: 0 is the search symbol, 1 the popular stations, 2 to
  // 27 the letters "A" to "Z".
  keys = {kIndexSearch, kPopularKey};
  for (const auto& letter : stationLetters()) keys.push_back(letter);
  tableView->setContentOffset({0, 0}, false);
  auto self = std::static_pointer_cast<TrainStationListViewController>(shared_from_this());
  searchBar->setDelegate(self);
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  // Comes last, since the callbacks read keys and allNames.
  tableView->reloadData();
}

void TrainStationListViewController::requestStationHouse() {
  if (ModelTradeControl::skipByRequest(kStationGate)) return;
  // Without a session there is nobody to ask for: the stored table stays.
  const std::string mobile = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
  if (mobile.empty()) return;
  // The stored version goes out as houseFlag; an empty text is sent when none is stored.
  const platform::Value stored =
      platform::UserDefaults::standard()->objectForKey(OrinAppDelegate::kStationVersionKey);
  PyConn::AsyncRequest(std::static_pointer_cast<TrainStationListViewController>(shared_from_this()),
                       PyConn::baseUrl(),
                       {{"application", kAction},
                        {"mobileNo", mobile},
                        {"houseFlag", stored.is_string() ? stored.get<std::string>() : std::string()},
                        {"obj_loading", "查询中,请稍等"}});
}

void TrainStationListViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") != kAction) return;
  if (platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  // The data field is text that holds JSON of its own, so it is parsed a second time in the next
  // method.
  handleStationHouseList(platform::stringOf(*answer, "data"));
}

void TrainStationListViewController::handleStationHouseList(const std::string& data) {
  auto parsed = platform::parseJson(data);
  auto version = parsed ? stationFileVersion(*parsed) : std::nullopt;
  // Not a station file: the stored table stays.
  if (!version) return;
  const platform::Value stored =
      platform::UserDefaults::standard()->objectForKey(OrinAppDelegate::kStationVersionKey);
  // Versions are compared as texts for equality only, not for which is newer: any different
  // version is taken, and "1.0" differs from "1".
  if (stored.is_string() && stored.get<std::string>() == *version) return;
  // The file has to be written before the delegate is called. If writing fails the method stops
  // there, leaving the stored version alone, so a later opening can ask again.
  if (!platform::writeFileAtomically(OrinAppDelegate::stationHouseCopyPath(), data)) return;
  if (auto delegate = OrinAppDelegate::defaultDelegate()) delegate->initStationHouseWithFlag();
}

platform::Value TrainStationListViewController::searchStations(const platform::Value& table,
                                                               const std::string& term) {
  platform::Value found = platform::Value::array();
  if (!table.is_object()) return found;
  // Lowered for the code comparison only; names are compared with the term as typed. "Bei"
  // therefore becomes "bei" and matches the code "BEIJING".
  const std::string lowered = platform::text::lowercase(term);
  // Only letter lists are read, so a station that is also among the popular ones is not found a
  // second time through that list.
  for (const auto& letter : stationLetters()) {
    const platform::Value* stations = platform::member(table, letter);
    if (!stations || !stations->is_array()) continue;
    for (const auto& station : *stations) {
      const platform::Value* code = platform::member(station, "FULLCODE");
      const platform::Value* name = platform::member(station, "STATIONNAME");
      const bool byCode = code && code->is_string() &&
                          platform::text::hasPrefix(platform::text::lowercase(code->get_ref<const std::string&>()), lowered);
      const bool byName = name && name->is_string() &&
                          platform::text::hasPrefix(name->get_ref<const std::string&>(), term);
      // One test for both matches, so a station whose code and name both fit is added once per
      // list.
      if (byCode || byName) found.push_back(station);
    }
  }
  return found;
}

platform::Value TrainStationListViewController::searchStoredStations(const std::string& term) {
  // Reads the defaults at each search and not the copy taken at load, so a table stored in the
  // meantime is already searched.
  return searchStations(platform::UserDefaults::standard()->objectForKey(OrinAppDelegate::kStationTableKey), term);
}

void TrainStationListViewController::handleSearchForTerm(const std::string& term) {
  // Replaced before the reload, because the callbacks take their rows from resultnames while
  // searching.
  resultnames = searchStoredStations(term);
  tableView->reloadData();
}

// The reference points into resultnames, allNames or the shared empty list, so use it before
// either member changes. During a search the section number is ignored, as there is just one
// section.
const platform::Value& TrainStationListViewController::stationsOfSection(int section) const {
  if (isSearching) return resultnames;
  if (section < 0 || section >= static_cast<int>(keys.size())) return noStations();
  const platform::Value* stations = platform::member(allNames, keys[static_cast<std::size_t>(section)]);
  return stations && stations->is_array() ? *stations : noStations();
}

int TrainStationListViewController::numberOfSectionsInTableView(ui::TableView&) {
  return isSearching ? 1 : static_cast<int>(keys.size());
}

int TrainStationListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  return static_cast<int>(stationsOfSection(section).size());
}

std::shared_ptr<ui::TableViewCell> TrainStationListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  // A cell is reused only at its own position.
  const std::string identifier =
      platform::format(isSearching ? "issearch%d-%d" : "isnormal%d-%d", indexPath.section, indexPath.row);
  auto cell = table.dequeueReusableCellWithIdentifier(identifier);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
  const platform::Value& stations = stationsOfSection(indexPath.section);
  // A row beyond the list gets a cell without new text instead of a read past the end.
  if (indexPath.row < static_cast<int>(stations.size())) {
    cell->textLabel()->setText(platform::stringOf(stations[static_cast<std::size_t>(indexPath.row)], "STATIONNAME"));
    cell->textLabel()->setFont(ui::Font::boldSystem(14));
  }
  return cell;
}

std::optional<std::string> TrainStationListViewController::tableViewTitleForHeaderInSection(ui::TableView&,
                                                                                          int section) {
  // Letters without stations get no header, so they take up no title on screen though they keep
  // their section number.
  if (isSearching || section == 0 || stationsOfSection(section).empty()) return std::nullopt;
  return keys[static_cast<std::size_t>(section)];
}

std::vector<std::string> TrainStationListViewController::sectionIndexTitlesForTableView(ui::TableView&) {
  if (isSearching) return {};
  return keys;
}

int TrainStationListViewController::tableViewSectionForSectionIndexTitleAtIndex(ui::TableView& table,
                                                                               const std::string& title,
                                                                               int index) {
  if (title == kIndexSearch) {
    table.setContentOffset({0, 0}, false);
    return -1;
  }
  // Titles and sections both come from keys in the same order, so the index is the section: "B"
  // stands at 3 in both. Leaving empty letters out of the titles would break this.
  return index;
}

void TrainStationListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                      const ui::IndexPath& indexPath) {
  auto cell = table.cellForRowAtIndexPath(indexPath);
  // The name is read from the cell on show, before the search flag is cleared and the row numbers
  // change meaning. If the table has no cell there, the name is empty.
  const std::string name = cell ? cell->textLabel()->text() : std::string();
  isSearching = false;
  // The receiver is held weakly; if it is gone the name is dropped, but the picker still closes.
  if (auto receiver = searchCityDelegate.lock()) receiver->searchCityResultReturn(name);
  if (auto nav = navigationController()) nav->popViewController(true);
}

void TrainStationListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) {
  // Emptying the field ends the search and brings the lettered sections back; the old results stay
  // in resultnames but are no longer read.
  if (searchText.empty()) {
    isSearching = false;
    tableView->reloadData();
    return;
  }
  handleSearchForTerm(searchText);
}

void TrainStationListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  // Raised first, because handleSearchForTerm reloads the table and its callbacks would otherwise
  // still answer with the lettered sections.
  isSearching = true;
  handleSearchForTerm(bar.text());
  bar.resignFirstResponder();
}

void TrainStationListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
  // Lowered before the reload, so that the table comes back with all its sections and the index
  // bar.
  isSearching = false;
  bar.setText("");
  tableView->reloadData();
  bar.resignFirstResponder();
}
