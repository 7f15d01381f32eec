/*
 * Lists the violations found for a car and orders the payment of the one tapped. The screen that
 * opens it supplies the records and the car's query values, which must be set before a tap because
 * the order request is built on them. A tap takes the violation's code to submitOrder; the answer
 * brings an order number and an amount in yuan, which is turned into fen and handed to the
 * checkout. Taps are ignored while an order is under way.
 */
#include "services/bills_and_fines/traffic_list_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/models/order_hand_off.h"
#include "server/models/yuan_amount.h"
#include "server/py_conn.h"
#include "services/bills_and_fines/traffic_fine_answers.h"

namespace {

constexpr const char* kFineOrderGate = "TrafficInsertOrder.Req_1111111111_1111111111";
// Used both as the reuse id and as the name the cell is loaded from, so a change must fit the
// layout as well.
constexpr const char* kTrafficCellId = "TrafficListCell";

}  // namespace

// TrafficListCell ------------------------------------------------------------

TrafficListCell::TrafficListCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  // The names tie the layout's parts to the fields. setItemInfo tests each label, so one left
  // unset is skipped while the others are still filled.
  declarePart("fineTimeLabel", fineTimeLabel);
  declarePart("degreeLabel", degreeLabel);
  declarePart("fineAmtLabel", fineAmtLabel);
  declarePart("lateFineLabel", lateFineLabel);
  declarePart("addressLabel", addressLabel);
  declarePart("reasonLabel", reasonLabel);
}

std::string TrafficListCell::object(const platform::Value& record, const char* key) {
  const platform::Value* value = platform::member(record, key);
  return value ? platform::textOf(*value) : std::string("(null)");
}

void TrafficListCell::setItemInfo(const platform::Value& violation) {
  if (fineTimeLabel) fineTimeLabel->setText(object(violation, "fineTime"));
  // The value goes through its printed text, so a number and a string both work: a degree of 3
  // shows as "扣3分".
  if (degreeLabel) degreeLabel->setText(platform::format("扣%@分", object(violation, "degree")));
  if (fineAmtLabel) fineAmtLabel->setText(platform::format("罚金：%@元", object(violation, "fineAmt")));
  if (lateFineLabel) lateFineLabel->setText(platform::format("滞纳金：%@元", object(violation, "latefine")));
  if (addressLabel) addressLabel->setText(platform::format("地点：%@", object(violation, "place")));
  if (reasonLabel) reasonLabel->setText(platform::format("原因：%@", object(violation, "reason")));
}

// TrafficListViewController --------------------------------------------------

TrafficListViewController::TrafficListViewController(std::string nibName) : OrinViewController(std::move(nibName)) {
  declareOutlet("tableView", tableView);
}

void TrafficListViewController::viewDidLoad() {
  setTitle("违章记录");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  if (!tableView) return;
  auto self = std::static_pointer_cast<TrafficListViewController>(shared_from_this());
  tableView->setDataSource(self);
  tableView->setDelegate(self);
}

void TrafficListViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  tableView.reset();
}

int TrafficListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(listArray.size());
}

std::shared_ptr<ui::TableViewCell> TrafficListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  // The cast gives null both when no cell is free for reuse and when the cell is of another class;
  // either way a new one is loaded.
  auto cell = std::dynamic_pointer_cast<TrafficListCell>(table.dequeueReusableCellWithIdentifier(kTrafficCellId));
  if (!cell) {
    cell = LayoutCell::fromLayout<TrafficListCell>(kTrafficCellId);
    // The table still gets a cell when the layout cannot be loaded, though a blank one.
    if (!cell) return std::make_shared<ui::TableViewCell>();
  }
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setItemInfo(listArray[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> TrafficListViewController::tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                                                  const ui::IndexPath&) {
  return kRowHeight;
}

void TrafficListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  // One tap, one fine order: while the last tap's order is asked for (its
  // loading view is up) or registered, a further tap orders nothing.
  if (loaddingView || registration_.registering()) return;
  // Guards the index before it is used on listArray below.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size())) return;
  const platform::Value& violation = listArray[static_cast<std::size_t>(indexPath.row)];
  const platform::Value* code = platform::member(violation, "secondaryUnicode");
  // Without its code the server cannot tell which violation is meant.
  if (!code || code->is_null() || platform::textOf(*code).empty()) {
    showErrorMsg(kNoViolationCode);
    return;
  }
  submitOrder(platform::textOf(*code));
}

void TrafficListViewController::submitOrder(const std::string& violationCode) {
  if (ModelTradeControl::skipByRequest(kFineOrderGate)) return;
  // Works on a copy, so one order's code does not stay in argDic for the next tap. The keys below
  // are set after copying and therefore win over equal ones in the query.
  platform::Value params = argDic.is_object() ? argDic : platform::Value::object();
  params["application"] = kAction;
  params["secondaryUniqueCode"] = violationCode;
  params["obj_loading"] = "请稍等...";
  PyConn::AsyncRequest(std::static_pointer_cast<TrafficListViewController>(shared_from_this()), PyConn::baseUrl(),
                       params);
}

void TrafficListViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  if (auto answer = trafficAnswer(*this, request, kAction)) handelTrafficInsertOrder(*answer);
}

void TrafficListViewController::handelTrafficInsertOrder(const platform::Value& answer) {
  const platform::Value* bean = trafficResultBean(*this, answer);
  if (!bean) return;
  const platform::Value* info = platform::member(*bean, "orderInfo");
  // A named local, because order may refer to it until the method ends. Without "orderInfo" the
  // lookups below find nothing, and the order is turned down.
  const platform::Value noInfo = platform::Value::object();
  const platform::Value& order = info ? *info : noInfo;
  // The amount in whole fen, exactly: 200.50 yuan is 20050 fen.
  auto fen = fenFromYuanText(platform::stringOf(order, "orderAmt"));
  const std::string orderId = platform::stringOf(order, "orderId");
  // An unreadable amount and a missing order number share one message, and neither reaches the
  // checkout.
  if (!fen || orderId.empty()) {
    showErrorMsg(kBadAmount);
    return;
  }
  // The amount goes over in fen, and the server's order number travels as the description. The
  // user's mobile number falls back to an empty text when none is stored.
  handOffOrder({.merchantId = kMerchantId,
                .merchantName = kMerchantName,
                .productId = "0000000000",
                .mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or(""),
                .orderAmount = *fen,
                .orderDesc = orderId,
                .orderRemark = kMerchantName,
                .needHandsign = false,
                .payTypeDics = {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}});
  // Comes after the hand-off because it is given only this screen, not the order. From here
  // registering() takes over from the loading view in holding back further taps.
  registration_.goOrderView(*this);
}
