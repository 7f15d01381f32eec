// OrderPage: what a web screen adds when its pages hand it orders to pay
// through the checkout and are told how each payment ended. The screen
// hands a page's order over in one call (handOver); the checkout's outcome
// comes to orderPaySucceed, which tells the page (tellPage) only when the
// page shown awaits it (OrderDocuments). The documents also keep which
// orders were paid, so that the checkout does not pay the same page order
// for the same amount again (orderKnownPaid). A screen derives from its
// web screen base first and from this after it, and passes itself in.
#pragma once

#include "app/web/order_documents.h"
#include "app/web/order_pay_receiver.h"

class NVWebViewController;
struct OrderHandOff;

class OrderPage : public OrderPayReceiver {
 public:
  // `screen`: the web screen this belongs to; `names`: what its pages'
  // results name an order by.
  OrderPage(NVWebViewController& screen, OrderDocuments::ResultNames names);
  OrderPage(const OrderPage&) = delete;
  OrderPage& operator=(const OrderPage&) = delete;

  // Keeps a paid order as paid, and tells the page the outcome when the
  // page shown awaits it.
  void orderPaySucceed(const OrderOutcome& outcome) final;
  bool orderKnownPaid(const std::string& orderDesc, std::int64_t amount) const final;

 protected:
  // The shared order cleared and filled with the hand-off, with this
  // screen as the one to tell; the hand-off remembered as the shown
  // document's, and the order on to the checkout.
  void handOver(const OrderHandOff& handOff);
  // Tells the page shown the outcome of an order it awaits.
  virtual void tellPage(const OrderOutcome& outcome) = 0;

 private:
  NVWebViewController& screen_;
  OrderDocuments documents_;
};
