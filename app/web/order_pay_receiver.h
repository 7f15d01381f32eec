// A screen that started a payment and wants its outcome: the checkout
// calls it on the current order's starting screen when it answers this.
#pragma once

class OrderPayReceiver {
 public:
  virtual ~OrderPayReceiver() = default;
  // The payment ended: succeeded or not (failed or cancelled).
  virtual void orderPaySucceed(bool succeeded) = 0;
};
