/*
 * Keeps one row per order in the alipay_trades table and reads trades back by order, by pay code
 * or as a whole list. Lookups and the list share one column list and one row reader, and a single
 * upsert does all the writing, so a trade's later states overwrite its earlier ones.
 */
#include "tools/payserver/alipay_book.h"

#include <cstdint>

namespace payserver {

// The UNIQUE on orderId is what the ON CONFLICT clause in putAlipayTrade relies on; without it
// that statement fails.
void AlipayBook::createTables(const Schema& schema) {
  schema.exec(
      "CREATE TABLE IF NOT EXISTS alipay_trades (seq INTEGER PRIMARY KEY, orderId TEXT NOT NULL UNIQUE,"
      " state INTEGER, payCode TEXT, tradeDate TEXT, tradeTime TEXT, price TEXT);");
}


// ---- Alipay trades ----

namespace {

// The order matters: readAlipayTradeRow reads by position and putAlipayTrade binds in the same
// order.
constexpr const char* kAlipayTradeColumns = "orderId, state, payCode, tradeDate, tradeTime, price";

AlipayTrade readAlipayTradeRow(const Book::Query& q) {
  AlipayTrade trade;
  trade.orderId = q.textAt(0);
  // The state is stored as its enum number, so renumbering AlipayState would change the meaning of
  // rows already kept.
  trade.state = static_cast<AlipayState>(q.integerAt(1));
  trade.payCode = q.textAt(2);
  trade.tradeDate = q.textAt(3);
  trade.tradeTime = q.textAt(4);
  trade.price = q.textAt(5);
  return trade;
}

}  // namespace

std::optional<AlipayTrade> AlipayBook::alipayTrade(const std::string& orderId) const {
  PAYSERVER_BOOK;
  auto q = db.query(std::string("SELECT ") + kAlipayTradeColumns +
                    " FROM alipay_trades WHERE orderId = ?");
  q.text(orderId);
  if (!q.step()) return std::nullopt;
  return readAlipayTradeRow(q);
}

std::optional<AlipayTrade> AlipayBook::alipayTradeByCode(const std::string& payCode) const {
  // Trades without a pre-order keep an empty payCode, so an empty search would match one of them.
  if (payCode.empty()) return std::nullopt;
  PAYSERVER_BOOK;
  auto q = db.query(std::string("SELECT ") + kAlipayTradeColumns +
                    " FROM alipay_trades WHERE payCode = ?");
  q.text(payCode);
  if (!q.step()) return std::nullopt;
  return readAlipayTradeRow(q);
}

std::vector<AlipayTrade> AlipayBook::alipayTrades() const {
  PAYSERVER_BOOK;
  std::vector<AlipayTrade> out;
  auto q =
      db.query(std::string("SELECT ") + kAlipayTradeColumns + " FROM alipay_trades ORDER BY seq");
  while (q.step()) out.push_back(readAlipayTradeRow(q));
  return out;
}

void AlipayBook::putAlipayTrade(const AlipayTrade& trade) {
  PAYSERVER_BOOK;
  // A conflict updates the row in place and leaves seq alone, so a changed trade keeps its
  // position in alipayTrades.
  auto q = db.query(std::string("INSERT INTO alipay_trades (") + kAlipayTradeColumns +
                    ") VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (orderId) DO UPDATE SET"
                    " state = excluded.state, payCode = excluded.payCode,"
                    " tradeDate = excluded.tradeDate, tradeTime = excluded.tradeTime,"
                    " price = excluded.price");
  q.text(trade.orderId).integer(static_cast<std::int64_t>(trade.state)).text(trade.payCode);
  q.text(trade.tradeDate).text(trade.tradeTime).text(trade.price);
  q.step();
}

}  // namespace payserver
