/*
 * Fetches one goods order by its number, shows it, and lets its buyer pay or cancel. The query
 * leaves from viewDidLoad, so orderId has to be set before the view loads. requestFinished
 * receives the answers to both the detail query and the cancellation, tells them apart by
 * `application`, and keeps the detail in goodsLines for the table and in orderInfo for the header.
 * Paying sends no request from here: it takes amount and seller from orderInfo and goes on to the
 * checkout.
 */
#include "shop/goods_order_detail_view_controller.h"

#include "app/widgets/ui_image_size.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/goods_cell.h"
#include "shop/goods_order_cell.h"
#include "shop/goods_payment_order.h"
#include "shop/goods_record.h"
#include "shop/shop_request.h"

namespace {

// Both action names are sent as `application` and compared with the `application` of the answer,
// so one constant serves both directions.
constexpr const char* kOrderDetailAction = "QKOrderQueryDetail";
constexpr const char* kOrderCancelAction = "QKUpdateOrder";
// The two titles also identify the tapped button in actionSheetClickedButtonAtIndex, so they must
// stay different from each other.
constexpr const char* kPayNowTitle = "现在支付";
constexpr const char* kCancelOrderTitle = "取消订单";

}  // namespace

GoodsOrderDetailViewController::GoodsOrderDetailViewController()
    : OrinViewController("GoodsOrderDetailViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("headView", headView);
  declareOutlet("sellerPhoneLabel", sellerPhoneLabel);
  declareOutlet("orderMoneyLabel", orderMoneyLabel);
  declareOutlet("stateLabel", stateLabel);
  declareOutlet("payDateLabel", payDateLabel);
  declareOutlet("orderDateLabel", orderDateLabel);
}

void GoodsOrderDetailViewController::viewDidLoad() {
  setTitle("订单详情");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  goodsLines = platform::Value::array();
  orderInfo = platform::Value::object();
  // The table shows headView as its section header, so it first leaves the place it was loaded
  // into. The headView member keeps it alive in between.
  headView->removeFromSuperview();
  tableView->setTableFooterView(std::make_shared<ui::View>());
  // Sent after goodsLines and orderInfo are reset, so the reset cannot wipe out an answer.
  requestOrderDetail();
}

void GoodsOrderDetailViewController::showRightBarButtonItem(bool show) {
  if (!show) {
    navigationItem().setRightBarButtonItem(nullptr);
    return;
  }
  // The button belongs to this screen's navigation item. A strong pointer in its handler would
  // make screen and button keep each other alive; with the weak one, a tap after the screen is
  // gone does nothing.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
      "操作", ui::BarButtonItemStyle::Plain, "rightAction", [weak](ui::BarButtonItem&) {
        if (auto self = std::static_pointer_cast<GoodsOrderDetailViewController>(weak.lock()))
          self->rightAction();
      }));
}

void GoodsOrderDetailViewController::rightAction() {
  auto sheet = std::make_shared<ui::ActionSheet>(
      "", std::static_pointer_cast<GoodsOrderDetailViewController>(shared_from_this()), "取消", "",
      std::vector<std::string>{kPayNowTitle, kCancelOrderTitle});
  auto nav = navigationController();
  // Without a navigation controller the sheet falls back to the screen's own view.
  sheet->showInView(nav ? nav->view() : view());
}

void GoodsOrderDetailViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet,
                                                                     int buttonIndex) {
  // The choice is made by the whole title, not by the index. "取消" equals neither constant, so
  // closing the sheet does nothing, although "取消订单" begins with the same characters.
  const std::string title = sheet.buttonTitleAtIndex(buttonIndex);
  if (title == kPayNowTitle) {
    requestOrderPay();
  } else if (title == kCancelOrderTitle) {
    requestOrderCancel();
  }
}

void GoodsOrderDetailViewController::requestOrderDetail() {
  sendShopRequest(std::static_pointer_cast<OrinViewController>(shared_from_this()),
                  {{"application", kOrderDetailAction},
                   {"orderId", orderId},
                   {"obj_loading", "加载中,请稍候..."}});
}

void GoodsOrderDetailViewController::requestOrderCancel() {
  sendShopRequest(std::static_pointer_cast<OrinViewController>(shared_from_this()),
                  {{"application", kOrderCancelAction},
                   {"orderId", orderId},
                   {"obj_loading", "加载中,请稍候..."}});
}

// Works from the orderInfo of the last accepted detail answer. The payment order is filled before
// goOrderView, because the checkout works on that current order.
void GoodsOrderDetailViewController::requestOrderPay() {
  // The amount is read whole, as 64 bits.
  fillGoodsPaymentOrder(
      platform::text::longLongValue(platform::stringOf(orderInfo, "commoditypriceamount")),
      platform::stringOf(orderInfo, "sellerno"), orderId);
  goOrderView();
}

void GoodsOrderDetailViewController::initHeaderView() {
  // The label names the opposite party: a seller sees the buyer's number, a buyer the seller's.
  sellerPhoneLabel->setText(
      isSeller ? platform::format("买家：%@", platform::stringOf(orderInfo, "buyersno"))
               : platform::format("卖家：%@", platform::stringOf(orderInfo, "sellerno")));
  // The record holds fen as text: "1250" becomes 1250 and is shown as "￥12.50".
  orderMoneyLabel->setText(yuanTextWithoutUnit(
      platform::text::longLongValue(platform::stringOf(orderInfo, "commoditypriceamount"))));
  orderState(platform::text::intValue(platform::stringOf(orderInfo, "orderstatus")));
  orderDateLabel->setText("下单时间：" +
                          goodsOrderMoment(platform::stringOf(orderInfo, "orderdate"),
                                           platform::stringOf(orderInfo, "ordertime")));
}

void GoodsOrderDetailViewController::orderState(int status) {
  const std::string picture = goodsOrderStatusPicture(status);
  // An unknown status gives an empty name, and the null image then clears a picture left from an
  // earlier status.
  stateLabel->setImage(picture.empty() ? nullptr : imageName(picture));
  // Written for every status, so that an order that is not paid shows an empty text instead of an
  // old payment time.
  payDateLabel->setText(status == kGoodsOrderPaid
                            ? "支付时间：" +
                                  goodsOrderMoment(platform::stringOf(orderInfo, "paydate"),
                                                   platform::stringOf(orderInfo, "paytime"))
                            : std::string());
}

int GoodsOrderDetailViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(goodsLines.size());
}

std::shared_ptr<ui::TableViewCell> GoodsOrderDetailViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  auto cell = GoodsCell::load();
  // The index is not checked here; it relies on the row count coming from the same goodsLines.
  // Whoever replaces goodsLines must reload the table.
  const platform::Value& line = goodsLines[static_cast<std::size_t>(indexPath.row)];
  // An order line carries the goods' number as `commodityid`, whereas a goods record has it as
  // `id`, so it is passed separately.
  cell->setElements(line, platform::stringOf(line, "commodityid"));
  cell->countLabel->setText(platform::format("%@件", platform::stringOf(line, "commoditycount")));
  return cell;
}

std::optional<double> GoodsOrderDetailViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return GoodsCell::kHeight;
}

std::optional<double> GoodsOrderDetailViewController::tableViewHeightForHeaderInSection(
    ui::TableView&, int) {
  return kHeaderHeight;
}

std::shared_ptr<ui::View> GoodsOrderDetailViewController::tableViewViewForHeaderInSection(
    ui::TableView&, int) {
  return headView;
}

void GoodsOrderDetailViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  const std::string action = platform::stringOf(*answer, "application");
  const bool accepted = platform::stringOf(*answer, "respCode") == "0000";
  if (action == kOrderDetailAction) {
    if (accepted) {
      const auto* data = platform::member(*answer, "data");
      // A copy is kept because the answer ends with this call. Missing `data`, or `data` that is
      // not an array, gives an empty table.
      goodsLines = data && data->is_array() ? *data : platform::Value::array();
      // Without `orderinfo` the header stays empty and no button is offered.
      const auto* info = platform::member(*answer, "orderinfo");
      if (info && info->is_array() && !info->empty() && (*info)[0].is_object()) {
        // `orderinfo` is an array of which the first element is used. It is stored before
        // initHeaderView, which reads the member.
        orderInfo = (*info)[0];
        // Status 2 shows the button and any other status removes it, so a reloaded order that has
        // been paid no longer offers payment. A seller is never offered it.
        if (!isSeller)
          showRightBarButtonItem(platform::text::intValue(platform::stringOf(
                                     orderInfo, "orderstatus")) == kGoodsOrderWaiting);
        initHeaderView();
      }
    } else {
      showErrorMsg(platform::stringOf(*answer, "respDesc"));
    }
    tableView->reloadData();
  } else if (action == kOrderCancelAction) {
    if (accepted) {
      // When the order list lies below, it appears again and its viewWillAppear queries the orders
      // anew, so the cancelled order is not shown from old data.
      if (auto nav = navigationController()) nav->popViewController(true);
      showErrorMsg("取消成功");
    } else {
      showErrorMsg(platform::stringOf(*answer, "respDesc"));
    }
    tableView->reloadData();
  } else {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}
