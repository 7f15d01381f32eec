/*
 * Shows a fixed set of orders in a table of its own, laid over the hidden table of the base list.
 * Both tables can call the same data source methods, so each of these compares the table with
 * _tableView first. The page request and the order request both answer in requestFinished, which
 * tells them apart by "application": the first only ends the loading state, the second opens
 * OrderDetailVC.
 */
#include "checkout/order_list_vc.h"

#include "checkout/alipay_pay_request.h"
#include "checkout/order_detail_vc.h"
#include "checkout/order_lines.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "server/models/model_qk_order.h"

using platform::Value;

OrderListVC::OrderListVC() = default;

void OrderListVC::setReponseData(const Value& rows) {
  reponseData = rows.is_array() ? rows : Value::array();
}

void OrderListVC::viewDidLoad() {
  setTitle("订单列表");
  BaseListViewController::viewDidLoad();
  // The rows are shown in the list's own table.
  if (tableView_) tableView_->setHidden(true);
  auto self = std::static_pointer_cast<OrderListVC>(shared_from_this());
  _tableView = addOrderTable(*view(), self, self);
}

void OrderListVC::requestData(const Value&) {
  // With 3 pages, a currentPage of 4 goes back to 3 and nothing is sent, so the counter does not
  // run on with repeated pulls.
  if (currentPage > pageCount) {
    --currentPage;
    // A weak pointer, so the delayed call does not keep a closed screen alive; if it is gone,
    // nothing happens.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::RunLoop::main()->performAfter(kLastPageDelay, [weak] {
      if (auto self = std::static_pointer_cast<OrderListVC>(weak.lock())) self->isLastPage();
    });
    return;
  }
  // Stays set until requestFinished gets the page's answer or no readable answer.
  isLoading = true;
  sendAlipayRequest(std::static_pointer_cast<OrderListVC>(shared_from_this()),
                    {{"application", "HomeLifeHL0006"},
                     {"cmobile", ModelQKOrder::shareModelOrder()->orderDesc()},
                     {"flag", "0"},
                     {"page", std::to_string(currentPage)},
                     {"obj_loading", kAlipayLoadingText}});
}

void OrderListVC::requestFinished(const std::shared_ptr<net::Request>& request) {
  auto answer = parseRequest(request);
  const std::string action = answer ? platform::stringOf(*answer, "application") : std::string();
  // A missing answer cannot be matched to a request, so it ends loading too. The answer for a
  // tapped order leaves the loading state alone.
  if (!answer || action == "HomeLifeHL0006") {
    isLoading = false;
    loadingDidEnd();
  }
  if (!answer) {
    showErrorMsg("网络错误，请稍后重试");
    return;
  }
  const bool accepted = platform::stringOf(*answer, "respCode") == "0000";
  if (accepted && action == "HomeLifeHL0007") {
    auto detail = std::make_shared<OrderDetailVC>();
    // If "order" is not an array, setReponseData stores an empty one and the detail opens with
    // blank values.
    detail->setReponseData(answerMember(answerMember(*answer, "resultBean"), "order"));
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
  } else if (accepted && action == "HomeLifeHL0006") {
    // The rows stay as they were given.
  } else {
    // Reached by refused answers and by accepted ones with any other application name. The empty
    // branch above keeps an accepted page from being shown as an error.
    showErrorMsg(platform::stringOf(*answer, "respDesc"));
  }
}

int OrderListVC::tableViewNumberOfRowsInSection(ui::TableView& table, int section) {
  if (&table != _tableView.get())
    return BaseListViewController::tableViewNumberOfRowsInSection(table, section);
  return static_cast<int>(reponseData.size());
}

std::shared_ptr<ui::TableViewCell> OrderListVC::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  if (&table != _tableView.get())
    return BaseListViewController::tableViewCellForRowAtIndexPath(table, indexPath);
  // The row index is valid because the row count comes from this same array.
  return orderLinesCell(table,
                        orderLineValuesOf(reponseData.at(static_cast<std::size_t>(indexPath.row))));
}

void OrderListVC::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                   const ui::IndexPath& indexPath) {
  if (&table != _tableView.get()) return;
  // The number is read from the label on screen, not from reponseData, so the tag must stay that
  // of the order number. Without a cell or label nothing is sent.
  auto cell = table.cellForRowAtIndexPath(indexPath);
  auto number =
      cell
          ? std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kOrderIdValueTag))
          : nullptr;
  if (!number) return;
  sendAlipayRequest(std::static_pointer_cast<OrderListVC>(shared_from_this()),
                    {{"application", "HomeLifeHL0007"},
                     {"outTradeNo", number->text()},
                     {"flag", "1"},
                     {"obj_loading", kAlipayLoadingText}});
}
