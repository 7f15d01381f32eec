// The page orders a web screen handed to the checkout, each with the
// hand-off that carried it (ModelQKOrder::handOffNumber) and the document
// that made it (NVWebViewController::shownDocument when its page handed it
// over). A payment's outcome is told to that document only, and only for
// the latest order of its page order number: once another document has
// replaced the page (a new page, a reload, a history step that loads), the
// document shown did not make the order and is told nothing of it (nor of
// any other earlier order); once the page has ordered under the same number
// again (its cart changed), the outcome of the earlier order would read as
// the later one's, so the page is told only the later one's.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/web/order_pay_receiver.h"

class ModelQKOrder;
class NVWebViewController;

class OrderDocuments {
 public:
  // The document `screen` shows made `order` (the current order, which the
  // screen has just handed over) under the order's description, the page's
  // own order number.
  void remember(const NVWebViewController& screen, const ModelQKOrder& order);
  // Whether the page `screen` shows awaits the outcome: it is of the latest
  // order that screen handed over under its description, made by the
  // document shown now.
  bool pageAwaits(const NVWebViewController& screen, const OrderOutcome& outcome) const;

 private:
  struct Made {
    std::uint64_t handOff = 0;
    std::uint64_t document = 0;
  };
  // Order description -> its latest hand-off and the document that made it.
  std::map<std::string, Made> made_;
};
