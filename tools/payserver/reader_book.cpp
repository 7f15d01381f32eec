/*
 * Keeps three tables with one row per mobile number: the bound readers as JSON text, the card
 * balance, and the card of the senior certification. Card numbers are sealed on their way into a
 * row and opened on their way out, while balances are stored as they are. Sealing and opening are
 * both given the number's place (member, table, position), so the two sides must work out the same
 * place. The kept... functions turn the clear text of a row into its sealed form, and leave alone
 * what holds nothing to seal.
 */
#include "tools/payserver/reader_book.h"

#include "tools/payserver/sealed_numbers.h"

namespace payserver {

void ReaderBook::createTables(const Schema& schema) {
  // IF NOT EXISTS lets this run on a state that already has the tables without touching their
  // rows. The primary key on mobileNo is what makes the setters' INSERT OR REPLACE overwrite a
  // user's row instead of adding a second.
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
    // A reader without cards is allowed: bindCards may be missing, but if present it must be a
    // list.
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

// Where the number of the reader's card is sealed: the member's row of
// readers, the reader's and the card's place in it.
sealed_numbers::Place readerCardPlace(const std::string& mobileNo, std::size_t reader, std::size_t card) {
  return {mobileNo, "bound_readers", std::to_string(reader) + ".bindCards." + std::to_string(card) + ".cardNo"};
}

// Calls `f(card, place)` for each card object of each reader.
template <class F>
void eachReaderCard(platform::Value& readers, const std::string& mobileNo, F f) {
  // Parts of another shape are skipped, not reported, because keptBoundReaders passes in stored
  // text that has not gone through boundReadersProblem. `f` may replace the card it is given, as
  // the loops go by index and the list keeps its size.
  if (!readers.is_array()) return;
  for (std::size_t r = 0; r < readers.size(); ++r) {
    if (!readers[r].is_object() || !readers[r].contains("bindCards") || !readers[r]["bindCards"].is_array()) continue;
    platform::Value& cards = readers[r]["bindCards"];
    for (std::size_t c = 0; c < cards.size(); ++c) {
      if (cards[c].is_object()) f(cards[c], readerCardPlace(mobileNo, r, c));
    }
  }
}

// The readers with each card's number in clear sealed (`changed`: whether
// one was).
platform::Value sealedReaders(const Book& db, const std::string& mobileNo, platform::Value readers, bool* changed) {
  std::string stateId;
  eachReaderCard(readers, mobileNo, [&](platform::Value& card, const sealed_numbers::Place& place) {
    // A card whose number is already sealed has no cardNo and is left as it is, so a second run
    // over the same readers changes nothing.
    if (!card.contains("cardNo") || !card["cardNo"].is_string()) return;
    // The state's id is fetched at the first number to seal and reused for the rest; readers
    // without a clear number never ask for it.
    if (stateId.empty()) stateId = sealed_numbers::stateId(db);
    // The card is built anew because the member changes its name as well as its value. It is
    // assigned only after the loop, since replacing it earlier would destroy the members being
    // walked.
    platform::Value kept = platform::Value::object();
    for (auto& [name, item] : card.items()) {
      if (name == "cardNo")
        kept["cardNoSealed"] = sealed_numbers::sealed(db.stateFiles().key(), stateId, place, item.get<std::string>());
      else
        kept[name] = std::move(item);
    }
    card = std::move(kept);
    *changed = true;
  });
  return readers;
}

}  // namespace

std::optional<std::string> keptBoundReaders(const Book& db, const std::string& mobileNo, const std::string& readers) {
  auto parsed = platform::parseJson(readers);
  // Text that does not parse gives nothing, the same answer as text without a clear number, so the
  // caller has no new text to write in either case.
  if (!parsed) return std::nullopt;
  bool changed = false;
  platform::Value kept = sealedReaders(db, mobileNo, std::move(*parsed), &changed);
  if (!changed) return std::nullopt;
  return kept.dump();
}

platform::Value ReaderBook::boundReaders(const std::string& mobileNo) const {
  PAYSERVER_BOOK;
  auto q = db.query("SELECT readers FROM bound_readers WHERE mobileNo = ?");
  q.text(mobileNo);
  if (!q.step()) return platform::Value::array();
  auto readers = platform::parseJson(q.textAt(0));
  // A missing row, unreadable text and a value that is not a list all read as no readers.
  if (!readers || !readers->is_array()) return platform::Value::array();
  const std::string stateId = sealed_numbers::stateId(db);
  for (std::size_t r = 0; r < readers->size(); ++r) {
    platform::Value& reader = (*readers)[r];
    if (!reader.is_object() || !reader.contains("bindCards") || !reader["bindCards"].is_array()) continue;
    // The cards to show go into a second list so that `c` stays the stored position. If card 1 of
    // 0, 1 and 2 no longer opens, the result holds two cards, yet the last one is still opened
    // with the place of card 2.
    platform::Value shown = platform::Value::array();
    for (std::size_t c = 0; c < reader["bindCards"].size(); ++c) {
      platform::Value card = reader["bindCards"][c];
      // A card stored with its number in clear passes through unchanged, so rows written before
      // sealing still read correctly.
      if (card.is_object() && card.contains("cardNoSealed")) {
        auto number = sealed_numbers::opened(files().key(), stateId, readerCardPlace(mobileNo, r, c),
                                             platform::stringOf(card, "cardNoSealed"));
        if (!number) continue;  // no longer opens: not listed
        card.erase("cardNoSealed");
        card["cardNo"] = std::move(*number);
      }
      shown.push_back(std::move(card));
    }
    reader["bindCards"] = std::move(shown);
  }
  return *readers;
}

bool ReaderBook::setBoundReaders(const std::string& mobileNo, const platform::Value& readers,
                                 std::string* problem) {
  std::string why = boundReadersProblem(readers);
  // The user is looked up only once the form is right, so a malformed list is reported first. On
  // either problem the stored row stays as it was, and `problem` may be null.
  if (why.empty() && !users_.user(mobileNo)) why = "no user " + mobileNo;
  if (!why.empty()) {
    if (problem) *problem = why;
    return false;
  }
  PAYSERVER_BOOK;
  bool sealed = false;
  auto q = db.query("INSERT OR REPLACE INTO bound_readers (mobileNo, readers) VALUES (?, ?)");
  // Replaces the whole row: readers left out of the new list are gone. The `sealed` flag is needed
  // only for the call, as the row is written whether or not a number was sealed.
  q.text(mobileNo).text(sealedReaders(db, mobileNo, readers, &sealed).dump());
  q.step();
  return true;
}

CardBalance ReaderBook::cardBalance(const std::string& mobileNo) const {
  PAYSERVER_BOOK;
  auto q = db.query("SELECT balance, refusal FROM card_balances WHERE mobileNo = ?");
  q.text(mobileNo);
  // No row gives a default balance of 0 with an empty refusal, which means an answer and not a
  // refusal.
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
  // A sealed text is passed through, so sealing twice cannot happen and the function may be run
  // over rows of either form. An empty account stays empty and reads back just like a missing row.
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
  // A number kept in clear is returned as it stands; only a sealed one needs the key.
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
