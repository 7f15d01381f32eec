// The book of orders: the orders registered for payments, numbered by the
// server, and their payment. Safe to call from the request threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tools/payserver/book.h"

namespace payserver {

struct Order {
  std::string orderId;
  std::string mobileNo;
  std::string merchantId;
  std::string productId;
  std::int64_t orderAmt = 0;  // fen
  std::int64_t realAmt = 0;   // fen
  std::string orderDesc;
  std::string orderRemark;
  std::string payTool;
  std::string status = "created";
  std::string payTransLogNo;  // the transaction log number of the payment
};

// Why a payment of an order is refused (None: it was accepted). The order
// may be the one registered for the payment or one the payment names (a
// booking, a goods order, a fine, a bill): MerchantMismatch when the
// payment's merchant does not pay orders of that kind, Cancelled when the
// named order was cancelled. A gift pack nobody could open is refused by
// its recipient: not a mobile number, or a number without an account.
enum class PayRefusal {
  None,
  UnknownOrder,
  NotTheUsersOrder,
  AlreadyPaid,
  Cancelled,
  AmountMismatch,
  MerchantMismatch,
  InsufficientBalance,
  GiftRecipientNotMobile,
  GiftRecipientUnknown
};

// An order's row, and the number the next order gets, written by a book
// of the state (the orders' own, or the conversion's). A description that
// is a card number (the card a repayment or transfer pays) is kept sealed
// in the order's row (sealed_numbers.h), and read opened ("" when it no
// longer opens).
void insertOrderRow(const Book& db, const Order& order);
std::string keptOrderDescription(const Book& db, const Order& order);
void setNextOrderNumber(const Book& db, std::uint64_t next);

class OrderBook : protected Book {
 public:
  // The orders' table (the number the next order gets is kept in the
  // state's meta table, the model's).
  static void createTables(const Schema& schema);

  explicit OrderBook(StateFiles& files) : Book(files) {}

  Order addOrder(Order order, const std::string& transDate);
  // Every order, oldest first.
  std::vector<Order> all() const;
  // The order with the number, if any.
  std::optional<Order> order(const std::string& orderId) const;
  // Pays the user's unpaid order of `orderAmt` fen in one step: by card, or
  // from the balance, whose total then goes down by the order's real amount
  // and whose withdrawable part never stays above what is left. The order's
  // status becomes "paid", its pay tool `payTool` and its payment's log
  // number `transLogNo`; a refused payment changes nothing.
  PayRefusal payOrder(const std::string& mobileNo, const std::string& orderId,
                      std::int64_t orderAmt, bool fromBalance, const std::string& payTool,
                      const std::string& transLogNo = {});
  // Adds `count` paid card orders of 1 fen for the user at once (for
  // measuring the server with a large state); answers how many were added.
  int seedOrders(const std::string& mobileNo, int count);
};

// The order as the operator's control interface shows it.
platform::Value toJson(const Order& order);

}  // namespace payserver
