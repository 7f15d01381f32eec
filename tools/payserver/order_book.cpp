/*
 * Keeps the orders as rows of one table and takes them from creation to payment. New orders draw
 * their numbers from a counter in the meta table, which is moved on in the same step as the
 * insert. A description that is a card number is sealed on its way into the table and opened again
 * on its way out, so callers see only the plain form. Payment checks everything first and then
 * changes the user's balance and the order together.
 */
#include "tools/payserver/order_book.h"

#include <cstdio>

#include "tools/payserver/sealed_numbers.h"
#include "tools/payserver/user_book.h"

namespace payserver {

void OrderBook::createTables(const Schema& schema) {
  // A table already there is left as it is, so a column added here does not reach an existing
  // state. The seq column numbers the rows as they are inserted, which gives all() its order.
  schema.exec(
      "CREATE TABLE IF NOT EXISTS orders (seq INTEGER PRIMARY KEY, orderId TEXT NOT NULL UNIQUE,"
      " mobileNo TEXT, merchantId TEXT, productId TEXT, orderAmt INTEGER, realAmt INTEGER,"
      " orderDesc TEXT, orderRemark TEXT, payTool TEXT, status TEXT, payTransLogNo TEXT);");
}


namespace {

// The order of these names is a contract: readOrderRow reads by position and insertOrderRow binds
// by position, so a change here must be made in both.
constexpr const char* kOrderColumns =
    "orderId, mobileNo, merchantId, productId, orderAmt, realAmt, orderDesc, orderRemark,"
    " payTool, status, payTransLogNo";

}  // namespace

platform::Value toJson(const Order& order) {
  return platform::Value{{"orderId", order.orderId},
                         {"mobileNo", order.mobileNo},
                         {"merchantId", order.merchantId},
                         {"productId", order.productId},
                         {"orderAmt", order.orderAmt},
                         {"realAmt", order.realAmt},
                         {"orderDesc", order.orderDesc},
                         {"orderRemark", order.orderRemark},
                         {"payTool", order.payTool},
                         {"status", order.status},
                         {"payTransLogNo", order.payTransLogNo}};
}

namespace {

// Where an order's description is sealed when it is a card number (the
// card a repayment or transfer pays): the order's own row.
sealed_numbers::Place descriptionPlace(const std::string& mobileNo, const std::string& orderId) {
  // Sealing and opening must build the same place, so a row whose mobileNo or orderId is changed
  // later no longer opens its sealed description.
  return {mobileNo, "order " + orderId, "orderDesc"};
}

Order readOrderRow(const Book& db, const Book::Query& q) {
  Order order;
  order.orderId = q.textAt(0);
  order.mobileNo = q.textAt(1);
  order.merchantId = q.textAt(2);
  order.productId = q.textAt(3);
  order.orderAmt = q.integerAt(4);
  order.realAmt = q.integerAt(5);
  order.orderDesc = q.textAt(6);
  order.orderRemark = q.textAt(7);
  order.payTool = q.textAt(8);
  order.status = q.textAt(9);
  order.payTransLogNo = q.textAt(10);
  // Comes after mobileNo and orderId are read, since the place is made of them. A number that
  // cannot be opened reads as an empty description and the rest of the order is still returned.
  if (sealed_numbers::isSealed(order.orderDesc))
    order.orderDesc = sealed_numbers::opened(db.stateFiles().key(), sealed_numbers::stateId(db),
                                             descriptionPlace(order.mobileNo, order.orderId), order.orderDesc)
                          .value_or(std::string());
  return order;
}

}  // namespace

// The order needs its final orderId and mobileNo before this is called, because the seal is bound
// to both. Text that is not a card number is kept as written.
std::string keptOrderDescription(const Book& db, const Order& order) {
  if (!sealed_numbers::isCardNumber(order.orderDesc)) return order.orderDesc;
  return sealed_numbers::sealed(db.stateFiles().key(), sealed_numbers::stateId(db),
                                descriptionPlace(order.mobileNo, order.orderId), order.orderDesc);
}

void insertOrderRow(const Book& db, const Order& order) {
  const std::string description = keptOrderDescription(db, order);
  auto q = db.query(std::string("INSERT INTO orders (") + kOrderColumns +
                    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  q.text(order.orderId).text(order.mobileNo).text(order.merchantId).text(order.productId);
  q.integer(order.orderAmt).integer(order.realAmt).text(description).text(order.orderRemark);
  q.text(order.payTool).text(order.status).text(order.payTransLogNo);
  q.step();
}

namespace {

// A missing, unreadable or zero counter counts as 1, so numbering starts at 1 in a new state.
std::uint64_t nextOrderNumber(const Book& db) {
  auto q = db.query("SELECT value FROM meta WHERE key = 'nextOrder'");
  std::uint64_t next = 1;
  if (q.step()) {
    try {
      next = std::stoull(q.textAt(0));
    } catch (...) {
      next = 1;
    }
  }
  return next < 1 ? 1 : next;
}

}  // namespace

void setNextOrderNumber(const Book& db, std::uint64_t next) {
  auto q = db.query("INSERT OR REPLACE INTO meta (key, value) VALUES ('nextOrder', ?)");
  q.text(std::to_string(next));
  q.step();
}

// The id is the date followed by the counter padded to eight digits: "20240510" and 42 give
// "2024051000000042", and the counter becomes 43. The counter does not start again with a new
// date. An orderId the caller set is overwritten.
Order OrderBook::addOrder(Order order, const std::string& transDate) {
  PAYSERVER_BOOK;
  Step step(db);
  std::uint64_t number = nextOrderNumber(db);
  char id[32];
  std::snprintf(id, sizeof id, "%s%08llu", transDate.c_str(),
                static_cast<unsigned long long>(number));
  order.orderId = id;
  // Only now is the id set, which the seal of the description depends on.
  insertOrderRow(db, order);
  setNextOrderNumber(db, number + 1);
  step.keep();
  return order;
}

std::vector<Order> OrderBook::all() const {
  PAYSERVER_BOOK;
  std::vector<Order> out;
  auto q = db.query(std::string("SELECT ") + kOrderColumns + " FROM orders ORDER BY seq");
  while (q.step()) out.push_back(readOrderRow(db, q));
  return out;
}

std::optional<Order> OrderBook::order(const std::string& orderId) const {
  PAYSERVER_BOOK;
  auto q = db.query(std::string("SELECT ") + kOrderColumns + " FROM orders WHERE orderId = ?");
  q.text(orderId);
  if (!q.step()) return std::nullopt;
  return readOrderRow(db, q);
}

// Every refusal returns before the first write, so a refused payment changes neither the order nor
// the balance. The caller's amount is matched against orderAmt, while the balance is charged
// realAmt, which may differ.
PayRefusal OrderBook::payOrder(const std::string& mobileNo, const std::string& orderId,
                               std::int64_t orderAmt, bool fromBalance, const std::string& payTool,
                               const std::string& transLogNo) {
  PAYSERVER_BOOK;
  Step step(db);
  auto found = order(orderId);
  if (!found) return PayRefusal::UnknownOrder;
  if (found->mobileNo != mobileNo) return PayRefusal::NotTheUsersOrder;
  if (found->status == "paid") return PayRefusal::AlreadyPaid;
  if (found->orderAmt != orderAmt) return PayRefusal::AmountMismatch;
  if (fromBalance) {
    auto payer = readUser(db, mobileNo);
    if (!payer || payer->balance < found->realAmt) return PayRefusal::InsufficientBalance;
    payer->balance -= found->realAmt;
    // The cash part can never exceed the whole balance: with balance 1000, cashBalance 800 and
    // realAmt 300, both end at 700; a cashBalance of 500 would stay 500.
    if (payer->cashBalance > payer->balance) payer->cashBalance = payer->balance;
    auto q = db.query("UPDATE users SET balance = ?, cashBalance = ? WHERE mobileNo = ?");
    q.integer(payer->balance).integer(payer->cashBalance).text(mobileNo);
    q.step();
  }
  auto q = db.query(
      "UPDATE orders SET status = 'paid', payTool = ?, payTransLogNo = ? WHERE orderId = ?");
  q.text(payTool).text(transLogNo).text(orderId);
  q.step();
  step.keep();
  return PayRefusal::None;
}

// Makes orders that are already paid, so no balance is touched. They draw on the same counter as
// addOrder: from 5, a count of 3 uses 5, 6 and 7 and leaves 8.
int OrderBook::seedOrders(const std::string& mobileNo, int count) {
  PAYSERVER_BOOK;
  Step step(db);
  std::uint64_t number = nextOrderNumber(db);
  for (int i = 0; i < count; ++i) {
    Order order;
    char id[32];
    std::snprintf(id, sizeof id, "00000000%08llu", static_cast<unsigned long long>(number++));
    order.orderId = id;
    order.mobileNo = mobileNo;
    order.merchantId = "0001000001";
    order.productId = "0000000000";
    order.orderAmt = order.realAmt = 1;
    order.payTool = "card";
    order.status = "paid";
    insertOrderRow(db, order);
  }
  // Written once after the loop, since number already stands one past the last id used.
  setNextOrderNumber(db, number);
  step.keep();
  return count;
}

}  // namespace payserver
