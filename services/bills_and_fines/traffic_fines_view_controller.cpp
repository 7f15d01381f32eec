/*
 * Runs the fine query form and its city picker. The form keeps its state in listArray: row 0 holds
 * the chosen city's whole rule, the other rows hold typed texts, and the table is drawn from it.
 * Picked cities and typed texts come back through delegate calls, which store them there and
 * reload the table. A tap on the submit section checks the rows against the rule, sends them, and
 * opens the violation list with the same query values and the records found. The city list asks
 * for its cities on loading and filters them locally as the user types.
 */
#include "services/bills_and_fines/traffic_fines_view_controller.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "services/bills_and_fines/traffic_fine_answers.h"
#include "services/bills_and_fines/traffic_list_view_controller.h"

namespace {

// The gate keys are handed to ModelTradeControl just before the matching request; when
// skipByRequest answers true, that request is not sent.
constexpr const char* kFineQueryGate = "TrafficSeaFiOrder.Req_1111111111_1111111111";
constexpr const char* kCityListGate = "TrafficSeachCity.Req_1111111111_1111111111";

// Indexed by Row, so the order must follow the enum. kFineQueryFields begins one row later and is
// indexed by row minus kPlateRow: the engine row, 3, gives index 2, "carDriveNumber".
const char* const kFineFormTitles[] = {"城市", "违章车牌号", "违章车架号", "违章发动机号", "违章车辆所有人"};
// The rows' fields of the query, from the plate on.
const char* const kFineQueryFields[] = {"carNumber", "carCode", "carDriveNumber", "carOwner"};

// The text a value prints as: "(null)" for a missing one.
std::string fineValueText(const platform::Value* value) {
  // valueIsEmpty strips this very text to recognise a missing value, so the two must be changed
  // together.
  return value ? platform::textOf(*value) : std::string("(null)");
}

// The number of trailing characters a rule asks for, when it asks: a
// length between 1 and 98.
std::optional<int> fineRuleLength(const platform::Value& rule, const char* key) {
  // Going through the text lets a rule give its length as a number or as a string. A rule of 6
  // asks for 6 characters; 0 or 99 gives nothing, and formProblem then accepts an entry of any
  // length that is not empty.
  const int length = platform::text::intValue(fineValueText(platform::member(rule, key)));
  if (length > 0 && length < 99) return length;
  return std::nullopt;
}

}  // namespace

// TrafficFinesViewController -------------------------------------------------

TrafficFinesViewController::TrafficFinesViewController(std::string nibName) : OrinViewController(std::move(nibName)) {
  declareOutlet("tableView", tableView);
}

void TrafficFinesViewController::viewDidLoad() {
  setTitle("交罚办理");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  initHelp("jiaofa");
  // The rows are rebuilt on each load, before the table gets its data source; entries made before
  // a reload are dropped.
  listArray = platform::Value::array();
  for (int row = 0; row < kRowCount; ++row) {
    // The city row starts as an empty object because rule() accepts nothing but an object there;
    // the other rows start as empty text.
    listArray.push_back({{"title", kFineFormTitles[row]},
                         {"content", row == kCityRow ? platform::Value::object() : platform::Value("")}});
  }
  if (!tableView) return;
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clear());
  tableView->setTableFooterView(footer);
  // shared_from_this needs a shared_ptr that already owns the screen, so this wiring cannot move
  // into the constructor.
  auto self = std::static_pointer_cast<TrafficFinesViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
}

void TrafficFinesViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

const platform::Value& TrafficFinesViewController::rule() const {
  // Static because the method returns a reference: callers can look up keys in the result even
  // before a city is chosen, and simply find none. Otherwise the reference reaches into listArray
  // and must not be kept once another city is stored.
  static const platform::Value kNoRule = platform::Value::object();
  if (listArray.empty()) return kNoRule;
  const platform::Value* chosen = platform::member(listArray[0], "content");
  return chosen && chosen->is_object() ? *chosen : kNoRule;
}

const platform::Value* TrafficFinesViewController::rowValue(int row) const {
  // Covers the time before viewDidLoad, when listArray is still empty; rowText then reads "(null)"
  // and valueIsEmpty counts the row as empty.
  if (row < 0 || row >= static_cast<int>(listArray.size())) return nullptr;
  return platform::member(listArray[static_cast<std::size_t>(row)], "content");
}

std::string TrafficFinesViewController::rowText(int row) const { return fineValueText(rowValue(row)); }

bool TrafficFinesViewController::valueIsEmpty(const platform::Value* value) {
  // Blanks go first, so "( null )" also shrinks to "(null)" and counts as empty. A user who types
  // "(null)" is treated as having typed nothing.
  std::string text = platform::text::replaceAll(fineValueText(value), " ", "");
  return platform::text::replaceAll(text, "(null)", "").empty();
}

// ---- Table ----

int TrafficFinesViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int TrafficFinesViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  // Section 0 is the form; section 1 holds a single row that acts as the submit button.
  return section == 0 ? static_cast<int>(listArray.size()) : 1;
}

std::shared_ptr<ui::TableViewCell> TrafficFinesViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    // The submit row has a reuse id of its own, so its red background and centred text cannot turn
    // up on a recycled form row.
    static const std::string kSubmitId = "submitBtn";
    auto cell = table.dequeueReusableCellWithIdentifier(kSubmitId);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kSubmitId);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->contentView()->setBackgroundColor(ui::Color::rgb255(230, 66, 57));
    const auto& label = cell->textLabel();
    label->setBackgroundColor(ui::Color::clear());
    label->setText("确 定");
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    return cell;
  }
  static const std::string kRowId = "cellId";
  auto cell = table.dequeueReusableCellWithIdentifier(kRowId);
  // The fixed look is set once, when the cell is made. The two texts below are set on every call,
  // because a recycled cell still shows those of its former row.
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kRowId);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(ui::Color::whiteColor());
    cell->textLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setFont(ui::Font::system(14));
    cell->detailTextLabel()->setNumberOfLines(2);
  }
  const platform::Value& row = listArray[static_cast<std::size_t>(indexPath.row)];
  cell->textLabel()->setText(platform::stringOf(row, "title"));
  // The city row's content is an object, so its text is the rule's "cityName"; the other rows hold
  // the text itself.
  cell->detailTextLabel()->setText(indexPath.row == kCityRow ? platform::stringOf(rule(), "cityName")
                                                             : platform::stringOf(row, "content"));
  return cell;
}

void TrafficFinesViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    submitAction();
    return;
  }
  auto nav = navigationController();
  if (!nav) return;
  auto self = std::static_pointer_cast<TrafficFinesViewController>(shared_from_this());
  if (indexPath.row == kCityRow) {
    auto cities = std::make_shared<TrafficCityListViewController>();
    cities->setDelegate(self);
    nav->pushViewController(cities, true);
    return;
  }
  if (indexPath.row >= kRowCount) return;
  auto entry = std::make_shared<TextEditViewController>(TextEditViewController::kNibName);
  entry->setDelegate(self);
  // Frame and engine numbers take letters and digits.
  entry->setKeyboardType(indexPath.row == kFrameRow || indexPath.row == kEngineRow ? 1 : 0);
  // The tag carries the row number to textEditViewController, which gets no other hint of which
  // row the text belongs to.
  entry->view()->setTag(indexPath.row);
  nav->pushViewController(entry, true);
}

void TrafficFinesViewController::textEditViewController(TextEditViewController& entry, const std::string& text) {
  const int row = entry.view()->tag();
  // The city row is left out because its content must stay an object for rule(). Blanks are taken
  // out before storing, so "12 34 56" is kept as "123456" and formProblem counts 6 characters, not
  // 8. The entry screen closes even when the tag fits no row.
  if (row > kCityRow && row < static_cast<int>(listArray.size())) {
    listArray[static_cast<std::size_t>(row)]["content"] = platform::text::replaceAll(text, " ", "");
    if (tableView) tableView->reloadData();
  }
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

void TrafficFinesViewController::textEditViewControllerDidCancel(TextEditViewController& entry) {
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

void TrafficFinesViewController::didSelectTrafficCity(const platform::Value& chosen) {
  // Anything but an object is stored as an empty one, which formProblem then reports as a missing
  // city. The typed rows are kept, so entries made under the former city are checked against the
  // new city's rule on submit.
  if (!listArray.empty()) listArray[0]["content"] = chosen.is_object() ? chosen : platform::Value::object();
  if (tableView) tableView->reloadData();
  if (auto nav = navigationController()) nav->popViewController(true);
}

// ---- The query ----

std::optional<std::string> TrafficFinesViewController::formProblem() const {
  const platform::Value& cityRule = rule();
  auto empty = [](const std::string& title) { return platform::format("%@不能为空", title); };
  // The city comes first because the plate and length checks below take their limits from its
  // rule. The message is built from the row title: "城市不能为空".
  if (valueIsEmpty(platform::member(cityRule, "cityID"))) return empty(kFineFormTitles[kCityRow]);

  const std::string plate = rowText(kPlateRow);
  if (valueIsEmpty(rowValue(kPlateRow))) return empty(kFineFormTitles[kPlateRow]);
  // A city without a plate prefix takes any plate; the prefix is compared
  // exactly, letter case included.
  const std::string prefix = platform::stringOf(cityRule, "carNumberPrefix");
  // With the prefix "京A", "京A12345" passes, while "京B12345" and "京a12345" are refused.
  if (!prefix.empty() && !platform::text::hasPrefix(plate, prefix)) return std::string("车牌号与所选城市不匹配");

  // Pairs each row with the rule key that holds its length, so both numbers go through the same
  // two checks, the frame number first.
  const struct {
    int row;
    const char* rule;
  } lengths[] = {{kFrameRow, "carCodeLen"}, {kEngineRow, "carEngineLen"}};
  for (const auto& check : lengths) {
    const std::string title = kFineFormTitles[check.row];
    if (valueIsEmpty(rowValue(check.row))) return empty(title);
    auto length = fineRuleLength(cityRule, check.rule);
    // The length must match exactly; it is not a minimum. With "carCodeLen" 6, entries of 5 or 7
    // characters both bring up "请输入违章车架号后6位". Characters are counted as UTF-16 units.
    if (length && platform::text::utf16Length(rowText(check.row)) != static_cast<std::size_t>(*length))
      return platform::format("请输入%@后%d位", title, *length);
  }

  const std::string ownerTitle = kFineFormTitles[kOwnerRow];
  if (valueIsEmpty(rowValue(kOwnerRow))) return empty(ownerTitle);
  // An owner of one character, such as "甲", is refused as incomplete; two characters are enough.
  if (platform::text::utf16Length(rowText(kOwnerRow)) < 2) return platform::format("请输入完整的%@", ownerTitle);
  return std::nullopt;
}

void TrafficFinesViewController::submitAction() {
  // The gate is asked before the form is checked, so a skipped request shows no form message
  // either.
  if (ModelTradeControl::skipByRequest(kFineQueryGate)) return;
  if (auto problem = formProblem()) {
    showErrorMsg(*problem);
    return;
  }
  platform::Value params = {{"application", kAction}, {"cityId", fineValueText(platform::member(rule(), "cityID"))}};
  // Rows 1 to 4 go out as "carNumber", "carCode", "carDriveNumber" and "carOwner"; the city has
  // already been added by its id.
  for (int row = kPlateRow; row < kRowCount; ++row) params[kFineQueryFields[row - kPlateRow]] = rowText(row);
  params["obj_loading"] = "请稍等...";
  PyConn::AsyncRequest(std::static_pointer_cast<TrafficFinesViewController>(shared_from_this()), PyConn::baseUrl(),
                       params);
}

void TrafficFinesViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  // The answer lives until the end of the if statement, which keeps the pointers the handler takes
  // into it valid.
  if (auto answer = trafficAnswer(*this, request, kAction)) handelTrafficSeaFiOrder(*answer);
}

void TrafficFinesViewController::handelTrafficSeaFiOrder(const platform::Value& answer) {
  const platform::Value* bean = trafficResultBean(*this, answer);
  if (!bean) return;
  const platform::Value* records = platform::member(*bean, "recordList");
  // A successful answer may still hold no violations. It ends here with a message, so the list
  // screen opens only with at least one record.
  if (!records || !records->is_array() || records->empty()) {
    showErrorMsg("暂无违章记录");
    return;
  }
  auto nav = navigationController();
  if (!nav) return;
  auto list = std::make_shared<TrafficListViewController>();
  // The list needs the car's details again: its submitOrder starts the order's parameters from
  // this dictionary, so the keys must stay those of the query.
  platform::Value query = {{"cityId", fineValueText(platform::member(rule(), "cityID"))}};
  for (int row = kPlateRow; row < kRowCount; ++row) query[kFineQueryFields[row - kPlateRow]] = rowText(row);
  list->setArgDic(query);
  list->setListArray(*records);
  nav->pushViewController(list, true);
}

// TrafficCityListViewController ----------------------------------------------

TrafficCityListViewController::TrafficCityListViewController(std::string nibName)
    : OrinViewController(std::move(nibName)) {
  declareOutlet("tableView", tableView);
  declareOutlet("searchBar", searchBar);
}

void TrafficCityListViewController::viewDidLoad() {
  setTitle("城市列表");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  listArray = platform::Value::array();
  allCities = platform::Value::array();
  auto self = std::static_pointer_cast<TrafficCityListViewController>(shared_from_this());
  if (searchBar) searchBar->setDelegate(self);
  if (tableView) {
    auto footer = std::make_shared<ui::View>();
    footer->setBackgroundColor(ui::Color::clear());
    tableView->setTableFooterView(footer);
    tableView->setDataSource(self);
    tableView->setDelegate(self);
  }
  // Asked for last, when the lists are reset and the table and search bar are wired.
  requestCityList();
}

void TrafficCityListViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
  searchBar.reset();
}

void TrafficCityListViewController::requestCityList() {
  if (ModelTradeControl::skipByRequest(kCityListGate)) return;
  PyConn::AsyncRequest(std::static_pointer_cast<TrafficCityListViewController>(shared_from_this()),
                       PyConn::baseUrl(), {{"application", kAction}, {"obj_loading", "请稍等..."}});
}

void TrafficCityListViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  if (auto answer = trafficAnswer(*this, request, kAction)) handelTrafficSeachCity(*answer);
}

void TrafficCityListViewController::handelTrafficSeachCity(const platform::Value& answer) {
  // The fixed text replaces the bean's own message for a failed result; a refused request still
  // shows its "respDesc".
  const platform::Value* bean = trafficResultBean(*this, answer, "获取数据失败！");
  if (!bean) return;
  // Replaced only after both codes have passed, so a failed answer leaves the cities already held
  // untouched.
  allCities = platform::Value::array();
  if (const platform::Value* rules = platform::member(*bean, "ruleList"); rules && rules->is_array()) {
    for (const auto& city : *rules) {
      // Entries that are not objects are dropped here, so filtering, sorting and the cells can
      // look up keys in each city.
      if (city.is_object()) allCities.push_back(city);
    }
  }
  updateList("");
}

void TrafficCityListViewController::updateList(const std::string& text) {
  // Each call starts again from allCities and not from the cities shown, so deleting typed
  // characters brings cities back.
  listArray = platform::Value::array();
  if (text.empty()) {
    listArray = allCities;
  } else {
    const std::string wanted = platform::text::uppercase(text);
    // Two passes, one per name. A city that matches by both is added once, because the search
    // compares whole values; two cities that differ in any field both stay.
    for (const char* key : {"cityName", "name"}) {
      for (const auto& city : allCities) {
        if (!platform::text::hasPrefixInsensitive(platform::stringOf(city, key), wanted)) continue;
        if (std::find(listArray.begin(), listArray.end(), city) == listArray.end()) listArray.push_back(city);
      }
    }
  }
  std::vector<platform::Value> sorted(listArray.begin(), listArray.end());
  // Compares UTF-16 code units, so Chinese names are ordered by character code and not by
  // pronunciation. Cities with equal names keep the order they had before.
  std::stable_sort(sorted.begin(), sorted.end(), [](const platform::Value& a, const platform::Value& b) {
    return platform::text::toUtf16(platform::stringOf(a, "cityName")) <
           platform::text::toUtf16(platform::stringOf(b, "cityName"));
  });
  listArray = platform::Value::array();
  for (auto& city : sorted) listArray.push_back(std::move(city));
  if (tableView) tableView->reloadData();
}

void TrafficCityListViewController::searchBarTextDidChange(ui::SearchBar&, const std::string& searchText) {
  updateList(searchText);
}

void TrafficCityListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
  bar.resignFirstResponder();
  updateList(bar.text());
}

// Cancel only gives up the focus; the list keeps its current filter.
void TrafficCityListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) { bar.resignFirstResponder(); }

bool TrafficCityListViewController::searchBarShouldChangeTextInRange(ui::SearchBar&, ui::Range,
                                                                     const std::string& text) {
  // Refuses a change that is exactly one blank. A longer text with blanks in it, such as a pasted
  // "a b", passes.
  return text != " ";
}

int TrafficCityListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> TrafficCityListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCityId = "cityCell";
  auto cell = table.dequeueReusableCellWithIdentifier(kCityId);
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCityId);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  cell->textLabel()->setText(platform::stringOf(listArray[static_cast<std::size_t>(indexPath.row)], "cityName"));
  return cell;
}

void TrafficCityListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  // Kept: the delegate pops this list.
  auto keep = shared_from_this();
  // The city is passed by reference into this screen's listArray, so it too relies on the screen
  // being kept. If the delegate is gone, the tap does nothing.
  if (auto receiver = delegate.lock()) receiver->didSelectTrafficCity(listArray[static_cast<std::size_t>(indexPath.row)]);
}
