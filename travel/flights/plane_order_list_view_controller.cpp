/*
 * Shows the orders of a date range as a paged list and opens the detail of a tapped one.
 * requestData asks for one page at a time, using the inherited currentPage and pageCount, and the
 * cells and taps read the inherited listArray. The range reaches it as args with the keys
 * startDate and endDate, which the query form fills in before it pushes this screen.
 */
#include "travel/flights/plane_order_list_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "travel/flights/flight_record.h"
#include "travel/flights/order_list_cell.h"
#include "travel/flights/plane_order_detail_view_controller.h"

namespace {

constexpr const char* kOrderQueryGate = "QKAriOrderQuery.Req_1111111111_1111111111";
constexpr double kOrderLastPageDelay = 0.8;

}  // namespace

PlaneOrderListViewController::PlaneOrderListViewController()
    : BaseListViewController("PlaneOrderListViewController") {}

void PlaneOrderListViewController::viewDidLoad() {
  BaseListViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("订单列表");
}

void PlaneOrderListViewController::requestData(const platform::Value& args) {
  // A skipped request returns before currentPage and isLoading are changed.
  if (ModelTradeControl::skipByRequest(kOrderQueryGate)) return;
  // Past the last page the step forward is taken back: with pageCount 3, a currentPage of 4
  // returns to 3 and no request is sent.
  if (currentPage > pageCount) {
    --currentPage;
    // The delayed call holds the screen weakly, so it does not keep a closed screen alive; if the
    // screen is gone by then, nothing runs.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(
        kOrderLastPageDelay,
        [weak] {
          if (auto self = std::static_pointer_cast<PlaneOrderListViewController>(weak.lock()))
            self->isLastPage();
        },
        this, "isLastPage");
    return;
  }
  isLoading = true;
  // The page sent is one above currentPage, so a currentPage of 0 asks for page "1".
  PyConn::AsyncRequest(
      std::static_pointer_cast<PlaneOrderListViewController>(shared_from_this()), PyConn::baseUrl(),
      flightRequestParameters({{"application", kAction},
                               {"c_mobile", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo")},
                               {"beginDate", platform::stringOf(args, "startDate")},
                               {"endDate", platform::stringOf(args, "endDate")},
                               {"page", platform::format("%d", currentPage + 1)},
                               {"obj_loading", "查询中,请稍等"}}));
}

std::shared_ptr<ui::TableViewCell> PlaneOrderListViewController::customTableView(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  static const std::string kCellId = "OrderListCell";
  // The cast gives null both when no cell is waiting for reuse and when it has another type;
  // either way a new one is loaded from the layout.
  auto cell = std::dynamic_pointer_cast<OrderListCell>(
      tableView.dequeueReusableCellWithIdentifier(kCellId));
  if (!cell) cell = LayoutCell::fromLayout<OrderListCell>("OrderListCell");
  if (!cell) return nullptr;
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  // A row outside the list still gets a cell, but no order is put into it.
  if (indexPath.row >= 0 && indexPath.row < static_cast<int>(listArray.size()))
    cell->setItemInfo(listArray[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> PlaneOrderListViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return kRowHeight;
}

void PlaneOrderListViewController::tableViewDidSelectRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  // Deselected before the checks, so the row does not stay highlighted when one of them returns
  // early.
  tableView.deselectRowAtIndexPath(indexPath, true);
  if (listArray.empty() || indexPath.row < 0 || indexPath.row >= static_cast<int>(listArray.size()))
    return;
  auto detail = std::dynamic_pointer_cast<PlaneOrderDetailViewController>(
      ui::createScreen("PlaneOrderDetailViewController"));
  auto nav = navigationController();
  if (!detail || !nav) return;
  // The number must be set before the push, because the detail screen sends its request as soon as
  // its view loads.
  detail->setOrderId(
      platform::stringOf(listArray[static_cast<std::size_t>(indexPath.row)], "ORDERID"));
  nav->pushViewController(detail, true);
}
