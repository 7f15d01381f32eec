// The book of Alipay trades. Safe to call from the request threads at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/payserver/book.h"

namespace payserver {

// The Alipay trade of an order: made by the QR pre-order ("TivoxAlipay2")
// or the payer-code payment ("TivoxAlipay1"), with the order's state as the
// Alipay side reports it.
enum class AlipayState {
  New = 1,
  PreOrdered = 2,
  PreOrderFailed = 3,
  Paid = 4,
  PayFailed = 5,
  Revoked = 6
};

struct AlipayTrade {
  std::string orderId;
  AlipayState state = AlipayState::New;
  std::string payCode;    // what the trade's QR picture encodes; empty without a pre-order
  std::string tradeDate;  // yyyyMMdd of the request that made or last changed the trade
  std::string tradeTime;  // HHmmss
  std::string price;      // whole yuan, as the request gave it
};

class AlipayBook : protected Book {
 public:
  static void createTables(const Schema& schema);

  explicit AlipayBook(StateFiles& files) : Book(files) {}

  // The Alipay trade of an order, or of a pay code.
  std::optional<AlipayTrade> alipayTrade(const std::string& orderId) const;
  std::optional<AlipayTrade> alipayTradeByCode(const std::string& payCode) const;
  // Every trade, oldest first.
  std::vector<AlipayTrade> alipayTrades() const;
  // Adds the trade or replaces the order's trade.
  void putAlipayTrade(const AlipayTrade& trade);
};

}  // namespace payserver
