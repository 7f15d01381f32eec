/*
 * Fetches one flight order by its number and spreads the answer over the labels and a table of
 * passengers. viewDidLoad connects the table and sends the request; requestFinished parses the
 * reply and passes a matching one to handleQKAriOrderDetailQuery, which fills listArray, reloads
 * the table and sets the labels. The table methods read nothing but listArray. orderId has to be
 * set before the view loads, because the request goes out from viewDidLoad and nothing here sends
 * it again.
 */
#include "travel/flights/plane_order_detail_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "travel/flights/airline_name.h"
#include "travel/flights/flight_record.h"

namespace {

constexpr const char* kOrderDetailGate = "QKAriOrderDetailQuery.Req_1111111111_1111111111";

// Entry 0 of the array under the key; nothing when there is none.
const platform::Value* firstOf(const platform::Value& record, const char* key) {
  // The entry must itself be an object, so callers can look up keys in the result without another
  // check. The pointer aims into the record and holds only while the record lives unchanged.
  const platform::Value* list = platform::member(record, key);
  if (!list || !list->is_array() || list->empty() || !(*list)[0].is_object()) return nullptr;
  return &(*list)[0];
}

}  // namespace

PlaneOrderDetailViewController::PlaneOrderDetailViewController()
    : OrinViewController("PlaneOrderDetailViewController") {
  declareOutlet("startCityLabel", startCityLabel);
  declareOutlet("endCityLabel", endCityLabel);
  declareOutlet("startTimeLabel", startTimeLabel);
  declareOutlet("endTimeLabel", endTimeLabel);
  declareOutlet("airNameLabel", airNameLabel);
  declareOutlet("dateLabel", dateLabel);
  declareOutlet("priceLabel", priceLabel);
  declareOutlet("seatLabel", seatLabel);
  declareOutlet("jijianLabel", jijianLabel);
  declareOutlet("ranyouLabel", ranyouLabel);
  declareOutlet("baoxianLabel", baoxianLabel);
  declareOutlet("payDateLabel", payDateLabel);
  declareOutlet("tableView", tableView);
}

void PlaneOrderDetailViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("订单详情");
  listArray = platform::Value::array();
  // shared_from_this needs an object already owned by a shared_ptr, so this cannot move into the
  // constructor.
  auto self = std::static_pointer_cast<PlaneOrderDetailViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
  requestOrderDetail();
}

std::string PlaneOrderDetailViewController::airName(const std::string& flight) const {
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::airName(flight);
}

void PlaneOrderDetailViewController::requestOrderDetail() {
  // A skipped request leaves the labels untouched and the list empty, with no message from here.
  if (ModelTradeControl::skipByRequest(kOrderDetailGate)) return;
  PyConn::AsyncRequest(
      std::static_pointer_cast<PlaneOrderDetailViewController>(shared_from_this()),
      PyConn::baseUrl(),
      {{"application", kAction}, {"orderId", orderId}, {"obj_loading", "查询中,请稍等"}});
}

void PlaneOrderDetailViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer naming another action is not read as an order; its respDesc is shown instead.
  if (platform::stringOf(*answer, "application") == kAction) {
    handleQKAriOrderDetailQuery(*answer);
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

void PlaneOrderDetailViewController::handleQKAriOrderDetailQuery(const platform::Value& answer) {
  // Any code but "0000" ends here, before a label or listArray is touched.
  if (platform::stringOf(answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(answer, "respDesc"));
    return;
  }
  const platform::Value& bean = flightField(answer, "resultBean");
  const platform::Value* common = firstOf(bean, "ORDER_COMMON");
  const platform::Value* flight = firstOf(bean, "ORDER_BUSINESS");

  // Without a common part the whole text is dropped, so the prefix never stands alone.
  payDateLabel->setText(common ? platform::format("支付时间：%@", flightField(*common, "PAY_TIME"))
                               : std::string());
  const platform::Value* passengers =
      flight ? platform::member(*flight, "PASSENGER_DATA") : nullptr;
  // listArray must be replaced before reloadData, since the row count and the cells come from it.
  // Anything but an array counts as no passengers.
  listArray = passengers && passengers->is_array() ? *passengers : platform::Value::array();
  tableView->reloadData();

  // A named local, because f may refer to it until the end of the method.
  const platform::Value none = platform::Value::object();
  const platform::Value& f = flight ? *flight : none;
  airNameLabel->setText(flight ? airName(platform::stringOf(f, "FLIGHT")) : std::string());
  startCityLabel->setText(platform::stringOf(f, "DEP"));
  endCityLabel->setText(platform::stringOf(f, "ARR"));
  startTimeLabel->setText(platform::stringOf(f, "GO_TIME"));
  endTimeLabel->setText(platform::stringOf(f, "TO_TIME"));
  dateLabel->setText(platform::stringOf(f, "GO_DATE"));

  // Fare and seat are read from the first passenger only. If that entry is missing or no object,
  // the four labels below become empty.
  const platform::Value* first = firstOf(f, "PASSENGER_DATA");
  // A PRICE_SALE of 560 with the first format gives "票价：560元"; without a passenger the unit and
  // prefix are left out too.
  auto fare = [first](const char* format, const char* key) {
    return first ? platform::format(format, flightField(*first, key)) : std::string();
  };
  priceLabel->setText(fare("票价：%@元", "PRICE_SALE"));
  seatLabel->setText(fare("仓位：%@", "SEAT"));
  jijianLabel->setText(fare("机建费：%@元", "JJ"));
  ranyouLabel->setText(fare("燃油费：%@元", "RY"));
  // Emptied after each successful answer, whatever the order holds.
  baoxianLabel->setText("");
}

int PlaneOrderDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::optional<std::string> PlaneOrderDetailViewController::tableViewTitleForHeaderInSection(
    ui::TableView&, int) {
  return "乘机人";
}

std::shared_ptr<ui::TableViewCell> PlaneOrderDetailViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "contact";
  auto cell = table.dequeueReusableCellWithIdentifier(kCellId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1, kCellId);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // The row is not checked here. It is in range as long as each change of listArray is followed by
  // a reload.
  const platform::Value& passenger = listArray[static_cast<std::size_t>(indexPath.row)];
  cell->textLabel()->setText(platform::stringOf(passenger, "TRUENAME"));
  cell->detailTextLabel()->setText(platform::stringOf(passenger, "CARD_NO"));
  return cell;
}
