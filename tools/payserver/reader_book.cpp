#include "tools/payserver/reader_book.h"

#include "tools/payserver/sealed_numbers.h"

namespace payserver {

void ReaderBook::createTables(const Schema& schema) {
  schema.exec(
      "CREATE TABLE IF NOT EXISTS bound_readers (mobileNo TEXT PRIMARY KEY, readers TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS card_balances (mobileNo TEXT PRIMARY KEY, balance INTEGER NOT NULL,"
      " refusal TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS senior_cards (mobileNo TEXT PRIMARY KEY, account TEXT NOT NULL);");
}


// ---- Bound readers and card balances ----

namespace {

// A list of {"terminalId", "bindCards": [{"bankId", "cardNo"}]} of texts.
std::string boundReadersProblem(const platform::Value& readers) {
  if (!readers.is_array()) return "readers must be a list";
  for (const auto& reader : readers) {
    const platform::Value* id = platform::member(reader, "terminalId");
    if (!id || !id->is_string()) return "every reader needs a terminalId text";
    const platform::Value* cards = platform::member(reader, "bindCards");
    if (!cards) continue;
    if (!cards->is_array()) return "bindCards must be a list";
    for (const auto& card : *cards) {
      for (const char* name : {"bankId", "cardNo"}) {
        const platform::Value* text = platform::member(card, name);
        if (!text || !text->is_string()) return std::string("every card needs a ") + name + " text";
      }
    }
  }
  return {};
}

}  // namespace

platform::Value ReaderBook::boundReaders(const std::string& mobileNo) const {
  PAYSERVER_BOOK;
  auto q = db.query("SELECT readers FROM bound_readers WHERE mobileNo = ?");
  q.text(mobileNo);
  if (!q.step()) return platform::Value::array();
  auto readers = platform::parseJson(q.textAt(0));
  return readers && readers->is_array() ? *readers : platform::Value::array();
}

bool ReaderBook::setBoundReaders(const std::string& mobileNo, const platform::Value& readers,
                                 std::string* problem) {
  std::string why = boundReadersProblem(readers);
  if (why.empty() && !users_.user(mobileNo)) why = "no user " + mobileNo;
  if (!why.empty()) {
    if (problem) *problem = why;
    return false;
  }
  PAYSERVER_BOOK;
  auto q = db.query("INSERT OR REPLACE INTO bound_readers (mobileNo, readers) VALUES (?, ?)");
  q.text(mobileNo).text(readers.dump());
  q.step();
  return true;
}

CardBalance ReaderBook::cardBalance(const std::string& mobileNo) const {
  PAYSERVER_BOOK;
  auto q = db.query("SELECT balance, refusal FROM card_balances WHERE mobileNo = ?");
  q.text(mobileNo);
  if (!q.step()) return CardBalance{};
  return CardBalance{q.integerAt(0), q.textAt(1)};
}

void ReaderBook::setCardBalance(const std::string& mobileNo, const CardBalance& balance) {
  PAYSERVER_BOOK;
  auto q = db.query(
      "INSERT OR REPLACE INTO card_balances (mobileNo, balance, refusal) VALUES (?, ?, ?)");
  q.text(mobileNo).integer(balance.balance).text(balance.refusal);
  q.step();
}

namespace {

sealed_numbers::Place seniorCardPlace(const std::string& mobileNo) { return {mobileNo, "senior_cards", "account"}; }

}  // namespace

std::string keptSeniorCard(const Book& db, const std::string& mobileNo, const std::string& account) {
  if (account.empty() || sealed_numbers::isSealed(account)) return account;
  return sealed_numbers::sealed(db.stateFiles().key(), sealed_numbers::stateId(db), seniorCardPlace(mobileNo),
                                account);
}

std::string ReaderBook::seniorCard(const std::string& mobileNo) const {
  PAYSERVER_BOOK;
  auto q = db.query("SELECT account FROM senior_cards WHERE mobileNo = ?");
  q.text(mobileNo);
  if (!q.step()) return std::string();
  const std::string kept = q.textAt(0);
  if (!sealed_numbers::isSealed(kept)) return kept;
  return sealed_numbers::opened(files().key(), sealed_numbers::stateId(db), seniorCardPlace(mobileNo), kept)
      .value_or(std::string());
}

void ReaderBook::setSeniorCard(const std::string& mobileNo, const std::string& account) {
  PAYSERVER_BOOK;
  auto q = db.query("INSERT OR REPLACE INTO senior_cards (mobileNo, account) VALUES (?, ?)");
  q.text(mobileNo).text(keptSeniorCard(db, mobileNo, account));
  q.step();
}

}  // namespace payserver
