// One tap, one order. goOrderView registers the order with the payment
// server and shows the shared progress indicator until the answer comes
// or the transfer fails; a second tap meanwhile (a double tap on a row)
// would register a second order, left unpaid. Screens that order from a
// row hand their orders off through this and take no tap while it says
// the last order is being registered.
#pragma once

#include <memory>

class OrinViewController;
namespace ui {
class ProgressHUD;
}

class OrderRegistration {
 public:
  // The order last handed off is still being registered.
  bool registering() const;
  // The screen's goOrderView, keeping the indicator its registration
  // shows (none when the registration's switch is off).
  void goOrderView(OrinViewController& screen);

 private:
  std::weak_ptr<ui::ProgressHUD> indicator_;
};
