// The page orders a web screen handed to the checkout, each with the
// document that made it: the screen's count of started documents
// (NVWebViewController::startedDocuments) when its page handed it over.
// A payment's outcome is told to that document only: once the page has
// navigated, reloaded or been reloaded, the document shown did not make the
// order, and is told nothing of it (nor of any other order).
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
  // Whether the outcome is of an order `screen` started, made by the
  // document it shows now.
  bool shownDocumentMade(const NVWebViewController& screen, const OrderOutcome& outcome) const;

 private:
  // Order description -> number of the document that made it.
  std::map<std::string, std::uint64_t> documentOf_;
};
