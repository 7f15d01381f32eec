/*
 * Runs the hotel search form: six rows of text in listArray, edited through an entry screen or a
 * picker, and a button that checks them and opens the result list. A tap on a row opens its editor
 * with the row number stored as a view tag; the editor's delegate call reads the tag back and
 * writes the text through setContent, which reloads the table. The star class is kept twice, as
 * text in its row and as a code in startCode, and the two have to change together.
 */
#include "travel/hotels/hotel_view_controller.h"

#include "app/device/nv_location.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/picker_shadow_view.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/text.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "travel/hotels/hotel_list_view_controller.h"
#include "travel/hotels/hotel_order_list_view_controller.h"

namespace {

constexpr platform::TimeInterval kHotelDay = 86400;
constexpr const char* kHotelStarList = "HotelStarCode";
// Used for both formatting and parsing, so a date text written into a row can be read back. Its
// length of 10 is also what submitAction demands of a date.
constexpr const char* kHotelDateFormat = "yyyy-MM-dd";

// Indexed by HotelViewController::Row, so the titles have to keep the order of that enum, as does
// the contents array in viewDidLoad.
const char* const kHotelFormTitles[] = {"城市名称", "酒店名称", "区域名称", "酒店星级", "入住日期", "离开日期"};

std::string hotelDateText(platform::TimeInterval date) {
  return platform::formatDate(date, kHotelDateFormat, {}, "zh_Hans_CN");
}

}  // namespace

HotelViewController::HotelViewController(std::string nibName) : OrinViewController(std::move(nibName)) {
  declareOutlet("tableView", tableView);
}

// Fills the form with defaults: the located city, three stars, and a stay from today to tomorrow.
// The text "三星级" and startCode "3" form a pair. If the view is loaded again, these defaults
// replace what the user had entered.
void HotelViewController::viewDidLoad() {
  setTitle("酒店查询");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  const std::string today = todayString();
  const std::string contents[] = {NVLocation::sharedNVLocation()->cityName(), "", "", "三星级", today,
                                  nextDayStringByString(today)};
  listArray = platform::Value::array();
  for (int row = 0; row < kRowCount; ++row)
    listArray.push_back({{"title", kHotelFormTitles[row]}, {"content", contents[row]}});
  startCode = "3";
  // The button belongs to this controller's own navigation item, so a strong pointer in its action
  // would keep the controller alive through itself.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(NVBarButtonItem::withTitle(
      "订单", ui::BarButtonItemStyle::Plain, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<HotelViewController>(weak.lock())) self->rightAction();
      }));
  if (!tableView) return;
  auto self = std::static_pointer_cast<HotelViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
}

void HotelViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

std::string HotelViewController::content(int row) const {
  if (row < 0 || row >= static_cast<int>(listArray.size())) return {};
  return platform::stringOf(listArray[static_cast<std::size_t>(row)], "content");
}

// Ignores a row outside listArray, which also covers calls made before viewDidLoad has filled it.
void HotelViewController::setContent(int row, const std::string& text) {
  if (row < 0 || row >= static_cast<int>(listArray.size())) return;
  listArray[static_cast<std::size_t>(row)]["content"] = text;
  if (tableView) tableView->reloadData();
}

void HotelViewController::rightAction() {
  auto nav = navigationController();
  if (!nav) return;
  nav->pushViewController(std::make_shared<HotelOrderListViewController>(), true);
}

// ---- Dates ----

std::string HotelViewController::todayString() { return hotelDateText(platform::now()); }

std::optional<platform::TimeInterval> HotelViewController::nextDayDateByString(const std::string& date) {
  auto day = platform::parseDate(date, kHotelDateFormat);
  if (!day) return std::nullopt;
  return nextDayDate(*day);
}

std::string HotelViewController::nextDayStringByString(const std::string& date) {
  auto next = nextDayDateByString(date);
  return next ? hotelDateText(*next) : std::string();
}

// The "last day" is the day before: "2024-03-01" gives the date of 2024-02-29, not the end of
// March.
std::optional<platform::TimeInterval> HotelViewController::lastDayDateByString(const std::string& date) {
  auto day = platform::parseDate(date, kHotelDateFormat);
  if (!day) return std::nullopt;
  return lastDayDate(*day);
}

std::string HotelViewController::lastDayStringByString(const std::string& date) {
  auto last = lastDayDateByString(date);
  return last ? hotelDateText(*last) : std::string();
}

platform::TimeInterval HotelViewController::nextDayDate(platform::TimeInterval date) { return date + kHotelDay; }

platform::TimeInterval HotelViewController::lastDayDate(platform::TimeInterval date) { return date - kHotelDay; }

// ---- Table ----

int HotelViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int HotelViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
  return section == 0 ? static_cast<int>(listArray.size()) : 1;
}

// The button and the form rows use separate reuse ids because their cells differ in style and
// colour. With a shared id, a form row could receive the red button cell, whose Default style has
// no detail label for the content.
std::shared_ptr<ui::TableViewCell> HotelViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    static const std::string kButtonId = "submitBtn";
    auto cell = table.dequeueReusableCellWithIdentifier(kButtonId);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kButtonId);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->contentView()->setBackgroundColor(ui::Color::rgb255(230, 66, 57));
    const auto& label = cell->textLabel();
    label->setText("查 询");
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    return cell;
  }
  static const std::string kRowId = "cellId";
  auto cell = table.dequeueReusableCellWithIdentifier(kRowId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kRowId);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  const platform::Value& row = listArray[static_cast<std::size_t>(indexPath.row)];
  cell->textLabel()->setText(platform::stringOf(row, "title"));
  cell->detailTextLabel()->setText(platform::stringOf(row, "content"));
  return cell;
}

void HotelViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.section == 1) {
    submitAction();
    return;
  }
  const int row = indexPath.row;
  if (row == kStarRow || row == kCheckInRow || row == kCheckOutRow) {
    showPickerView(row);
    return;
  }
  auto nav = navigationController();
  if (!nav || row < kCityRow || row > kAreaRow) return;
  auto entry = std::make_shared<TextEditViewController>(TextEditViewController::kNibName);
  entry->setDelegate(std::static_pointer_cast<HotelViewController>(shared_from_this()));
  // The tag is how the row reaches textEditViewController: for the area it is 2, and the returned
  // text goes into row 2. The entry screen must therefore keep its view's tag unchanged.
  entry->view()->setTag(row);
  nav->pushViewController(entry, true);
}

// ---- The text entry ----

void HotelViewController::textEditViewController(TextEditViewController& entry, const std::string& text) {
  setContent(entry.view()->tag(), text);
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

void HotelViewController::textEditViewControllerDidCancel(TextEditViewController& entry) {
  if (auto nav = entry.navigationController()) nav->popViewController(true);
}

// ---- Pickers ----

void HotelViewController::showPickerView(int row) {
  auto nav = navigationController();
  if (!nav) return;
  // Created on first use and then shared by the star row and both date rows. It is added to the
  // navigation controller's view, so it can cover the navigation bar as well as the form.
  if (!pickerShadowView) {
    pickerShadowView = std::make_shared<PickerShadowView>(nav->view()->bounds());
    pickerShadowView->setDelegate(std::static_pointer_cast<HotelViewController>(shared_from_this()));
    nav->view()->addSubview(pickerShadowView);
  }
  // The tag is set before the picker is configured and shown, because the date limits and
  // datePickerViewSelectedDate use it to tell check-in from check-out.
  pickerShadowView->setTag(row);
  pickerShadowView->setPickerType(row == kStarRow ? 0 : 1);
  pickerShadowView->setAnimationType(1);
  pickerShadowView->showContentView(true);
}

// Hides the picker but keeps the object and its tag, so datePickerViewSelectedDate can still read
// the row after calling this.
void HotelViewController::hidePicker() {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

std::optional<std::string> HotelViewController::customPickerViewTitle(CustomPickerView&) { return "酒店星级"; }

platform::Value HotelViewController::customPickerSourceArray(CustomPickerView&) {
  return platform::Value::array({getDataList(kHotelStarList).value_or(platform::Value::object())});
}

std::optional<std::string> HotelViewController::customPickerViewKeyInComponent(CustomPickerView&, int) {
  return startCode;
}

std::optional<bool> HotelViewController::customPickerViewItemIsIncrease(CustomPickerView&) { return true; }

// Takes the first key as the code and the first value as the text, for instance "3" and "三星级", and
// updates both together. An empty selection closes the picker and leaves the old pair in place.
void HotelViewController::customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                                     const platform::Value& values) {
  hidePicker();
  if (keys.empty() || !values.is_array() || values.empty()) return;
  startCode = keys.front();
  setContent(kStarRow, platform::asString(values[0]));
}

void HotelViewController::customPickerViewHide(CustomPickerView&) { hidePicker(); }

void HotelViewController::datePickerViewSelectedDate(DatePickerView&, platform::TimeInterval selectedDate) {
  hidePicker();
  if (pickerShadowView) setContent(pickerShadowView->tag(), hotelDateText(selectedDate));
}

void HotelViewController::datePickerViewHide(ui::Control&) { hidePicker(); }

// Limits check-in to the day before check-out: with check-out "2024-05-10" the latest check-in is
// 2024-05-09. Moving a stay to later dates therefore starts with the check-out. No limit is given
// for the other rows or for a check-out that cannot be parsed.
std::optional<platform::TimeInterval> HotelViewController::datePickerViewMaxDate(DatePickerView&) {
  if (!pickerShadowView || pickerShadowView->tag() != kCheckInRow) return std::nullopt;
  return lastDayDateByString(content(kCheckOutRow));
}

// The counterpart for check-out: with check-in "2024-05-10" the earliest check-out is 2024-05-11.
std::optional<platform::TimeInterval> HotelViewController::datePickerViewMinDate(DatePickerView&) {
  if (!pickerShadowView || pickerShadowView->tag() != kCheckOutRow) return std::nullopt;
  return nextDayDateByString(content(kCheckInRow));
}

// ---- The query ----

void HotelViewController::submitAction() {
  // One required row, its least length in UTF-16 units and the message for a shorter text. "北京"
  // has 2 units and passes, while a single character or an empty row does not. The checks run in
  // table order and the first failure ends the query, so one message is shown at a time.
  struct Check {
    int row;
    std::size_t least;
    const char* message;
  };
  static constexpr Check kChecks[] = {
      {kCityRow, 2, "请输入城市名称"}, {kCheckInRow, 10, "请选择入住日期"}, {kCheckOutRow, 10, "请选择离开日期"}};
  for (const auto& check : kChecks) {
    if (platform::text::utf16Length(content(check.row)) < check.least) {
      showLongErrorMsg(check.message);
      return;
    }
  }
  auto nav = navigationController();
  if (!nav) return;
  auto list = std::make_shared<HotelListViewController>();
  // Hotel name and area are optional, and the text "(null)" is cut out of them so that it is not
  // searched for as a name. The star class is sent as startCode, not as the text shown in its row.
  list->setArgDic({{"cityName", content(kCityRow)},
                   {"hotelName", platform::text::replaceAll(content(kHotelNameRow), "(null)", "")},
                   {"areaName", platform::text::replaceAll(content(kAreaRow), "(null)", "")},
                   {"starCode", startCode},
                   {"startDate", content(kCheckInRow)},
                   {"endDate", content(kCheckOutRow)}});
  nav->pushViewController(list, true);
}
