// The page orders a web screen handed to the checkout, each with the
// hand-off that carried it (ModelQKOrder::handOffNumber), its amount and
// the document that made it (NVWebViewController::shownDocument when its
// page handed it over). A payment's outcome is told to that document only:
// once another document has replaced the page (a new page, a reload, a
// history step that loads), the document shown did not make the order and
// is told nothing of it, nor of any other earlier order.
//
// A page may order under the same page order number again, for instance
// when the answer of its first payment was lost and that payment is still
// in doubt; the first payment's outcome may come after the second order.
// Which earlier orders the page is still told of depends on what its
// result names:
// - the server's order number (signed): every order of the shown
//   document, since no result can be taken for another order's;
// - only the page's order number: an earlier order while no later order
//   of that number asks for another amount. The page ordered the same
//   again, so the first payment paid what it still wants to pay; once a
//   later order asks for another amount (the cart changed), the earlier
//   order's result would read as the later one's, and only the later
//   orders are told.
//
// It also keeps which of the screen's orders are known paid, by page order
// number and amount, for as long as the screen lives and whatever its page
// shows: every outcome of the screen's orders comes here, told to the page
// or not. A later order of a paid number and amount is that purchase
// again (a page that never heard of the first payment, or ordered before
// it did) and is not paid; an order of the number for another amount is
// another order (the cart changed). An order without a number is never
// taken for another.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/web/order_pay_receiver.h"

class ModelQKOrder;
class NVWebViewController;

class OrderDocuments {
 public:
  // What a page's result names its order by.
  enum class ResultNames { ServerOrder, PageNumber };

  explicit OrderDocuments(ResultNames names) : names_(names) {}

  // The document `screen` shows made `order` (the current order, which the
  // screen has just handed over) under the order's description, the page's
  // own order number.
  void remember(const NVWebViewController& screen, const ModelQKOrder& order);
  // Whether the page `screen` shows awaits the outcome: it is of an order
  // that screen handed over, made by the document shown now, and one the
  // page's result still tells apart (above).
  bool pageAwaits(const NVWebViewController& screen, const OrderOutcome& outcome) const;
  // The outcome of an order: one `screen` handed over that was paid is
  // kept as paid.
  void heard(const NVWebViewController& screen, const OrderOutcome& outcome);
  // An order of the screen's under the page order number for the amount
  // (fen) was paid.
  bool paid(const std::string& orderDesc, std::int64_t amount) const;

 private:
  struct HandOff {
    std::uint64_t number = 0;
    std::int64_t amount = 0;  // fen
  };
  ResultNames names_;
  // The document that made the orders kept.
  std::uint64_t document_ = 0;
  // Page order number -> its hand-offs by that document, the latest last.
  std::map<std::string, std::vector<HandOff>> made_;
  // The page order numbers and amounts paid, of every document.
  std::set<std::pair<std::string, std::int64_t>> paid_;
};
