/*
 * Adds the transaction request, the rows and the tap handling to the paging list base. requestData
 * turns the shared currentPage into one of three outcomes: a delayed last-page notice, a pull that
 * ends without a request, or a request to the payment server. The records shown and opened come
 * from the inherited listArray, and a tapped one is handed to a new detail screen.
 */
#include "account/centre/trade_record_view_controller.h"

#include "account/centre/trade_list_cell.h"
#include "account/centre/trade_record_detail_view_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

using platform::Value;

TradeRecordViewController::TradeRecordViewController()
    : BaseListViewController("TradeRecordViewController") {}

void TradeRecordViewController::viewDidLoad() {
  setTitle("交易记录");
  initBackTitle(*this, "back");
  BaseListViewController::viewDidLoad();
}

void TradeRecordViewController::requestData(const Value&) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // With pageCount 3, a pull that brought currentPage to 4 is set back to 3, so repeated pulls at
  // the end do not drive the number up. A currentPage equal to pageCount is still requested.
  if (currentPage > pageCount) {
    --currentPage;
    // The delayed task holds the screen weakly: if it was closed within the delay, lock() gives
    // null and nothing runs.
    platform::RunLoop::main()->performAfter(kLastPageDelay, [weak] {
      if (auto self = std::static_pointer_cast<TradeRecordViewController>(weak.lock()))
        self->isLastPage();
    });
    return;
  }
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor("getTivoxDetailNew", "1111111111", "1111111111"))) {
    // Nothing goes out: a next page gives its number back, so that the
    // next pull asks for it again, and the pull ends (after the load's own
    // start of the refresh indicator).
    if (!isRefresh) --currentPage;
    platform::RunLoop::main()->performAfter(0, [weak] {
      if (auto self = std::static_pointer_cast<TradeRecordViewController>(weak.lock()))
        self->loadingDidEnd();
    });
    return;
  }
  // Set only on the path that sends; both early returns above leave it untouched.
  isLoading = true;
  // The offset is the page number, not a count of records: page 2 sends "2".
  Value params = {{"application", "getTivoxDetailNew"},
                  {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("")},
                  {"offset", std::to_string(currentPage)},
                  {"obj_loading", "请稍等..."}};
  PyConn::AsyncRequest(std::static_pointer_cast<TradeRecordViewController>(shared_from_this()),
                       PyConn::baseUrl(), params);
}

std::shared_ptr<ui::TableViewCell> TradeRecordViewController::customTableView(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  // The cast gives null both when no cell is queued and when the queued one is of another type;
  // either way a new cell is built from the layout.
  auto cell = std::dynamic_pointer_cast<TradeListCell>(
      tableView.dequeueReusableCellWithIdentifier(TradeListCell::kReuseIdentifier));
  if (!cell) cell = LayoutCell::fromLayout<TradeListCell>("TradeListCell");
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setItemInfo(listArray[static_cast<std::size_t>(indexPath.row)]);
  return cell;
}

std::optional<double> TradeRecordViewController::tableViewHeightForRowAtIndexPath(
    ui::TableView&, const ui::IndexPath&) {
  return 70;
}

void TradeRecordViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&,
                                                                 const ui::IndexPath& indexPath) {
  // An empty list can still show its no-data row, so the index is checked before listArray is
  // read.
  if (listArray.empty() || indexPath.row >= static_cast<int>(listArray.size())) return;
  auto nav = navigationController();
  if (!nav) return;
  auto detail = std::make_shared<TradeRecordDetailViewController>();
  nav->pushViewController(detail, true);
  // Works whether or not the push has already loaded the detail's view: setDetailDic reloads the
  // table if there is one and otherwise just stores the rows.
  detail->setDetailDic(listArray[static_cast<std::size_t>(indexPath.row)]);
}
