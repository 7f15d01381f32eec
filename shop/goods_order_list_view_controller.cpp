/*
 * Queries the user's goods orders and lists them, opening the detail of a tapped row. The segment
 * is the one switch: through showsSales it decides which orders are asked for, which party a row
 * names, and whether the detail opens in the seller's role. Each accepted answer replaces
 * orderList as a whole, and the table is drawn from it.
 */
#include "shop/goods_order_list_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shop/goods_order_cell.h"
#include "shop/goods_order_detail_view_controller.h"
#include "shop/shop_request.h"

namespace {

constexpr const char* kOrderQueryAction = "QKOrderQuery";

}  // namespace

GoodsOrderListViewController::GoodsOrderListViewController()
    : OrinViewController("GoodsOrderListViewController") {
  declareOutlet("tableView", tableView);
  declareOutlet("segBtn", segBtn);
  declareAction("changeAction:", &GoodsOrderListViewController::changeAction);
}

bool GoodsOrderListViewController::showsSales() const {
  // Without a segmented control the answer is false, which means purchases.
  return segBtn && segBtn->selectedSegmentIndex() == 1;
}

void GoodsOrderListViewController::viewDidLoad() {
  setTitle("订单列表");
  OrinViewController::viewDidLoad();
  // The control is taken out of the loaded view before it becomes the title view; segBtn keeps it
  // alive meanwhile.
  segBtn->removeFromSuperview();
  navigationItem().setTitleView(segBtn);
  initBackTitle(*this, "back");
  orderList = platform::Value::array();
  tableView->setTableFooterView(std::make_shared<ui::View>());
}

void GoodsOrderListViewController::viewWillAppear(bool animated) {
  OrinViewController::viewWillAppear(animated);
  // This is also the first query, since viewDidLoad sends none. Repeating it on each appearance
  // picks up a status changed in the detail, such as a cancellation.
  requestOrderList();
}

void GoodsOrderListViewController::changeAction(ui::Control&) { requestOrderList(); }

void GoodsOrderListViewController::requestOrderList() {
  // `ordertype` is one more than the segment index: segment 0 sends "1" for purchases, segment 1
  // sends "2" for sales.
  sendShopRequest(std::static_pointer_cast<OrinViewController>(shared_from_this()),
                  {{"application", kOrderQueryAction},
                   {"mobileNo", shopSessionValue("mobileNo")},
                   {"ordertype", showsSales() ? "2" : "1"},
                   {"obj_loading", "查询中,请稍候..."}});
}

int GoodsOrderListViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(orderList.size());
}

std::shared_ptr<ui::TableViewCell> GoodsOrderListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath& indexPath) {
  auto cell = GoodsOrderCell::load();
  const platform::Value& order = orderList[static_cast<std::size_t>(indexPath.row)];
  cell->setElements(order);
  // As in the detail, a sale names the buyer and a purchase the seller.
  cell->sellerLabel->setText(
      showsSales() ? platform::format("买家：%@", platform::stringOf(order, "buyersno"))
                   : platform::format("卖家：%@", platform::stringOf(order, "sellerno")));
  return cell;
}

std::optional<double> GoodsOrderListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return GoodsOrderCell::kHeight;
}

void GoodsOrderListViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  // Checked before the row is used as an unsigned index, where a negative row would become a huge
  // one.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(orderList.size())) return;
  auto detail = std::make_shared<GoodsOrderDetailViewController>();
  // Filled in before the push, because the detail sends its query with orderId as soon as its view
  // loads.
  detail->orderId =
      platform::stringOf(orderList[static_cast<std::size_t>(indexPath.row)], "orderno");
  detail->isSeller = showsSales();
  if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void GoodsOrderListViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  // An answer to another action or a refused query shows its message and leaves the old rows in
  // place.
  if (platform::stringOf(*answer, "application") != kOrderQueryAction ||
      platform::stringOf(*answer, "respCode") != "0000") {
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
    return;
  }
  // `code` is not consulted.
  const auto* data = platform::member(*answer, "data");
  // The records are copied out of the answer, which lives only during this call. Anything but an
  // array empties the list.
  orderList = data && data->is_array() ? *data : platform::Value::array();
  tableView->reloadData();
}
