/*
 * Shows one order as fixed lines built once in viewDidLoad, so setReponseData has to be called
 * before the view loads.
 */
#include "checkout/order_detail_vc.h"

#include "checkout/order_lines.h"
#include "platform/ui/view.h"

OrderDetailVC::OrderDetailVC() = default;

void OrderDetailVC::setReponseData(const platform::Value& orders) {
  reponseData = orders.is_array() ? orders : platform::Value::array();
}

void OrderDetailVC::viewDidLoad() {
  setTitle("订单列表");
  OrinViewController::viewDidLoad();
  addOrderLines(*view(),
                reponseData.empty() ? OrderLineValues{} : orderLineValuesOf(reponseData.at(0)));
}
