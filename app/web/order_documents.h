// The page orders a web screen handed to the checkout, each with the
// document that made it: the screen's shown document
// (NVWebViewController::shownDocument) when its page handed it over.
// A payment's outcome is told to that document only: once another
// document has replaced the page (a new page, a reload, a history step
// that loads), the document shown did not make the order, and is told
// nothing of it (nor of any other earlier order).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "app/web/order_pay_receiver.h"

class NVWebViewController;

class OrderDocuments {
 public:
  // The document `screen` shows made the order described `orderDesc` (the
  // page's own order number) and handed it over.
  void remember(const NVWebViewController& screen, const std::string& orderDesc);
  // Whether the page `screen` shows awaits the outcome: it is of an order
  // that screen handed over, made by the document shown now.
  bool pageAwaits(const NVWebViewController& screen, const OrderOutcome& outcome) const;

 private:
  // Order description -> number of the document that made it.
  std::map<std::string, std::uint64_t> documentOf_;
};
