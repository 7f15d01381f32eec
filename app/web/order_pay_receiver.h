// A screen that started a payment and wants its outcome. An outcome names
// the order it is about, as that order was when its payment was sent: a
// receiver reports for that order, whatever order is current when the
// outcome comes (the user may have started another meanwhile), and tells
// its page nothing when it no longer shows the page that made the order,
// nor of an order the page could take for a later one of the same number
// (OrderDocuments).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

struct OrderOutcome {
  // The payment server's order number.
  std::string orderId;
  // The order amount, fen.
  std::int64_t amount = 0;
  // The order's description: the page's own order number for the pages
  // that order through the checkout.
  std::string orderDesc;
  // The screen that started the payment; gone when it was closed.
  std::weak_ptr<ui::ViewController> page;
  // That screen's hand-off of the order (ModelQKOrder::handOffNumber): a
  // screen that handed over the same order description again tells the
  // outcome of the earlier hand-off from the later one's by it.
  std::uint64_t handOffNumber = 0;
  bool succeeded = false;
};

class OrderPayReceiver {
 public:
  virtual ~OrderPayReceiver() = default;
  // The payment of `outcome`'s order ended: paid, or not (failed or
  // cancelled).
  virtual void orderPaySucceed(const OrderOutcome& outcome) = 0;
  // Whether an order this screen handed over under `orderDesc` (the page's
  // own order number) for `amount` fen is known to be paid: an order of
  // the same number and amount is then that purchase again, and the
  // checkout does not pay it. A screen that keeps no such record answers
  // false.
  virtual bool orderKnownPaid(const std::string& /*orderDesc*/, std::int64_t /*amount*/) const {
    return false;
  }
};
