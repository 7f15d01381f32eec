// The detail of an Alipay order (titled "订单列表"): the first order of the
// answer in the order lines, laid on the view; without one the values stay
// empty.
#pragma once

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"

class OrderDetailVC : public OrinViewController {
 public:
  OrderDetailVC();

  // The orders of the answer; the first is shown.
  platform::Value reponseData = platform::Value::array();

  void setReponseData(const platform::Value& orders);
  void viewDidLoad() override;
};
