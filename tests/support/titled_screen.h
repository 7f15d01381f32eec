#pragma once

#include <string>
#include <utility>

#include "platform/ui/view_controller.h"

// A bare screen with a title: the screen a test starts from.
class TitledScreen : public ui::ViewController {
 public:
  explicit TitledScreen(std::string title) { setTitle(std::move(title)); }
};

// Stands in for the checkout where a test registers it under the
// checkout's class name: a bare screen titled "订单支付".
class CheckoutStandIn : public TitledScreen {
 public:
  CheckoutStandIn() : TitledScreen("订单支付") {}
};
