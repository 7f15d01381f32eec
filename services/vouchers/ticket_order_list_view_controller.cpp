/*
 * Queries and lists the vouchers of one product type bought within a range of days. The range
 * lives only in the titles of the two date buttons: the picker writes them, the request and the
 * picker limits read them back. ticketType has to be set before the view loads, since loading
 * fills the buttons and sends the first query. Choosing a day does not query again; the bar button
 * does. Accepted answers replace listArray, from which the table draws its rows.
 */
#include "services/vouchers/ticket_order_list_view_controller.h"

#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/picker_shadow_view.h"
#include "checkout/order_entry_widgets.h"
#include "platform/foundation/date_format.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/application.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "services/vouchers/ticket_order_cell.h"

namespace {

// In seconds, as time intervals are: 7 * 86400 = 604800.
constexpr double kVoucherHistoryWeek = 7 * TicketOrderListViewController::kDay;

// The format has to stay the one voucherHistoryDayText writes, because the button titles are
// parsed back with it.
std::optional<platform::TimeInterval> voucherHistoryDay(const std::string& day) {
  return platform::parseDate(day, "yyyy-MM-dd");
}

std::string voucherHistoryDayText(platform::TimeInterval date) { return platform::formatDate(date, "yyyy-MM-dd"); }

// The "yyyy-MM-dd" day as "yyyyMMdd"; the text as it is when it is no day.
std::string voucherHistoryWireDay(const std::string& day) {
  auto date = voucherHistoryDay(day);
  return date ? platform::formatDate(*date, "yyyyMMdd") : day;
}

}  // namespace

TicketOrderListViewController::TicketOrderListViewController()
    : OrinViewController("TicketOrderListViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("datePickView", datePickView);
  declareOutlet("startBtn", startBtn);
  declareOutlet("endBtn", endBtn);
  declareAction("btnAction:", &TicketOrderListViewController::btnAction);
}

// The base class runs first, and the buttons have to be bound before initDateBtn, which sets their
// titles at once.
void TicketOrderListViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("订单列表");
  listArray = platform::Value::array();
  auto self = std::static_pointer_cast<TicketOrderListViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  initDateBtn();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(
      NVBarButtonItem::withTitle("查询", ui::BarButtonItemStyle::Plain, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto s = std::static_pointer_cast<TicketOrderListViewController>(weak.lock())) s->rightAction();
      }));
}

// The shared picker is not released here; showPickerView finds it again and does not build a
// second one.
void TicketOrderListViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
  startBtn.reset();
  endBtn.reset();
  datePickView.reset();
}

// The titles have to be set before the request, which reads its range from them. Opened on the
// 15th, the screen starts with the 8th to the 15th.
void TicketOrderListViewController::initDateBtn() {
  const platform::TimeInterval now = platform::now();
  endBtn->setTitle(voucherHistoryDayText(now));
  startBtn->setTitle(voucherHistoryDayText(now - kVoucherHistoryWeek));
  requestTicketOrder();
}

// The days are converted from the ten characters of the title to the eight digits that are sent.
// When the gate skips the request, the list and the range stay as they are.
void TicketOrderListViewController::requestTicketOrder() {
  if (ModelTradeControl::skipByRequest(kGate)) return;
  PyConn::AsyncRequest(std::dynamic_pointer_cast<PyConnRequestTarget>(shared_from_this()), PyConn::baseUrl(),
                       {{"application", kAction},
                        {"mobileNo", signedInMobileNo()},
                        {"beginDate", voucherHistoryWireDay(startBtn->titleForState(ui::kStateNormal))},
                        {"endDate", voucherHistoryWireDay(endBtn->titleForState(ui::kStateNormal))},
                        {"productType", ticketType},
                        {"obj_loading", "查询中,请稍等"}});
}

void TicketOrderListViewController::rightAction() { requestTicketOrder(); }

// The tag of the tapped button is what tells start from end from here on, so the two buttons have
// to carry kStartTag and kEndTag.
void TicketOrderListViewController::btnAction(ui::Control& sender) { showPickerView(sender.tag()); }

// One picker serves both buttons. It is built at the first tap, which needs the navigation
// controller for its size; without one, that tap does nothing. Later taps reuse it and change only
// its tag and settings.
void TicketOrderListViewController::showPickerView(int tag) {
  auto nav = navigationController();
  if (!pickerShadowView) {
    if (!nav) return;
    // Over the whole navigation view, bars included: on its window when
    // it has one.
    pickerShadowView = std::make_shared<PickerShadowView>(nav->view()->bounds());
    pickerShadowView->setDelegate(std::static_pointer_cast<TicketOrderListViewController>(shared_from_this()));
    if (auto window = nav->view()->window()) {
      window->addSubview(pickerShadowView);
    } else {
      nav->view()->addSubview(pickerShadowView);
    }
  }
  // The picker asks for its range as it is built: the tag tells which day.
  pickerShadowView->setTag(tag);
  pickerShadowView->setPickerType(1);
  pickerShadowView->setAnimationType(1);
  pickerShadowView->showContentView(true);
}

// The 0 returned without a picker equals neither tag, 11 nor 22, so both range limits are then
// open.
int TicketOrderListViewController::pickerTag() const { return pickerShadowView ? pickerShadowView->tag() : 0; }

// Closes the picker and writes the day to the button it was opened for. Any tag other than
// kStartTag goes to the end button. The text has to keep the "yyyy-MM-dd" form that the limits and
// the request parse.
void TicketOrderListViewController::datePickerViewSelectedDate(DatePickerView&, platform::TimeInterval selectedDate) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
  const std::string day = platform::formatDate(selectedDate, "yyyy-MM-dd", {}, "zh_Hans_CN");
  (pickerTag() == kStartTag ? startBtn : endBtn)->setTitle(day);
}

// Closing without a choice leaves both titles, and so the range, unchanged.
void TicketOrderListViewController::datePickerViewHide(ui::Control&) {
  if (pickerShadowView) pickerShadowView->showContentView(false);
}

// With the 15th as the end day, the latest start day is the 14th. While the end day is being
// chosen there is no upper limit.
std::optional<platform::TimeInterval> TicketOrderListViewController::datePickerViewMaxDate(DatePickerView&) {
  if (pickerTag() != kStartTag) return std::nullopt;
  return lastDayDateByString(endBtn->titleForState(ui::kStateNormal));
}

// The counterpart for the end day: with the 8th as the start day, the earliest end day is the 9th.
// Together the two limits keep the range from being empty or reversed.
std::optional<platform::TimeInterval> TicketOrderListViewController::datePickerViewMinDate(DatePickerView&) {
  if (pickerTag() != kEndTag) return std::nullopt;
  return nextDayDateByString(startBtn->titleForState(ui::kStateNormal));
}

std::optional<platform::TimeInterval> TicketOrderListViewController::nextDayDateByString(const std::string& day) {
  auto date = voucherHistoryDay(day);
  if (!date) return std::nullopt;
  return nextDayDate(*date);
}

// "Last day" is the day before the given one, not the last of a period. A title that is no day
// gives nothing, which leaves the picker without that limit.
std::optional<platform::TimeInterval> TicketOrderListViewController::lastDayDateByString(const std::string& day) {
  auto date = voucherHistoryDay(day);
  if (!date) return std::nullopt;
  return lastDayDate(*date);
}

void TicketOrderListViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  if (platform::stringOf(*answer, "application") == kAction) {
    handleQuqiGetHisRecords(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

// respCode "0000" says the call was served, code "00" that the query succeeded. A served call with
// another code shows msg, an unserved one respDesc; in both cases the earlier records stay. An
// accepted answer without a records array clears the list.
void TicketOrderListViewController::handleQuqiGetHisRecords(const platform::Value& answer) {
  const bool served = platform::stringOf(answer, "respCode") == "0000";
  if (served && platform::stringOf(answer, "code") == "00") {
    const platform::Value* records = platform::member(answer, "records");
    listArray = records && records->is_array() ? *records : platform::Value::array();
  } else {
    showErrorMsg(platform::stringOf(answer, served ? "msg" : "respDesc"));
  }
  // The table is gone after viewDidUnload, while an answer may still be on its way.
  if (tableView) tableView->reloadData();
}

int TicketOrderListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::optional<double> TicketOrderListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                     const ui::IndexPath&) {
  return TicketOrderCell::kHeight;
}

std::shared_ptr<ui::TableViewCell> TicketOrderListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  // The cast gives null both when there is no cell to reuse and when the cell is of another class;
  // either way a new row is loaded.
  auto cell = std::dynamic_pointer_cast<TicketOrderCell>(table.dequeueReusableCellWithIdentifier("TicketOrderCell"));
  if (!cell) {
    cell = TicketOrderCell::load();
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  }
  // A row beyond the list leaves the cell's labels as they were instead of indexing past the end.
  if (indexPath.row < static_cast<int>(listArray.size()))
    cell->setItemInfo(listArray[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}
