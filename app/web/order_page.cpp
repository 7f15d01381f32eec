/*
 * Links a web screen's orders to the checkout and brings the outcomes back, with OrderDocuments
 * deciding whether the page is told.
 */
#include "app/web/order_page.h"

#include "app/web/nv_web_view_controller.h"
#include "server/models/model_qk_order.h"
#include "server/models/order_hand_off.h"

OrderPage::OrderPage(NVWebViewController& screen, OrderDocuments::ResultNames names)
    : screen_(screen), documents_(names) {}

void OrderPage::orderPaySucceed(const OrderOutcome& outcome) {
  documents_.heard(screen_, outcome);
  if (documents_.pageAwaits(screen_, outcome)) tellPage(outcome);
}

bool OrderPage::orderKnownPaid(const std::string& orderDesc, std::int64_t amount) const {
  return documents_.paid(orderDesc, amount);
}

void OrderPage::handOver(const OrderHandOff& handOff) {
  auto order = handOffOrder(handOff);
  order->setViewController(screen_.shared_from_this());
  // Must precede goOrderView, so that an outcome finds its hand-off recorded however soon it
  // comes.
  documents_.remember(screen_, *order);
  screen_.goOrderView();
}
