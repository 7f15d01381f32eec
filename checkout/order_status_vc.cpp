/*
 * Shows a single order as a one-row table. The row joins the stored query answer, which gives the
 * time and the result text, with the shared current order, which gives the number and the amount.
 */
#include "checkout/order_status_vc.h"

#include "checkout/alipay_pay_request.h"
#include "checkout/order_lines.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_qk_order.h"

OrderStatusVC::OrderStatusVC() = default;

void OrderStatusVC::viewDidLoad() {
  setTitle("订单状态");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  auto self = std::static_pointer_cast<OrderStatusVC>(shared_from_this());
  _tableView = addOrderTable(*view(), self, self);
}

void OrderStatusVC::leftAction() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

int OrderStatusVC::tableViewNumberOfRowsInSection(ui::TableView&, int) { return 1; }

std::shared_ptr<ui::TableViewCell> OrderStatusVC::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath&) {
  // Both sources are read each time the table asks for the cell, so the answer has to be set
  // before the first draw; until then the lookups run on an empty object.
  auto order = ModelQKOrder::shareModelOrder();
  const std::string yuan = orderWholeYuanText(order->realAmount());
  return orderLinesCell(table,
                        {orderDateText(platform::stringOf(reponseData, "transDate"),
                                       platform::stringOf(reponseData, "transTime")),
                         platform::stringOf(answerMember(reponseData, "resultBean"), "RESULT_MSG"),
                         order->orderId(), yuan, yuan});
}
