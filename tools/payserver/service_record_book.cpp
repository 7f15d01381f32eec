/*
 * Keeps the paid services' records as rows of one SQLite table, each value as JSON text. Values
 * that hold numbers pass through bank_cards on their way in and every value read passes through it
 * on the way out, so the text in the table and the value a caller handles can differ. Both
 * directions hand over the same kind, id and owner, which is why a new record needs its id before
 * its numbers can be sealed. The masking of older card payments stands apart: it works on the
 * schema and rewrites rows in place.
 */
#include "tools/payserver/service_record_book.h"

#include <utility>
#include <vector>

#include "tools/payserver/bank_card_numbers.h"
#include "tools/payserver/cards/card_record.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

void ServiceRecordBook::createTables(const Schema& schema) {
  schema.exec(
      "CREATE TABLE IF NOT EXISTS service_records (id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " kind TEXT NOT NULL, owner TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS service_records_by_owner ON service_records (kind, owner, key);");
}


// ---- The paid services' records ----

namespace {

// The state's id, which the records' sealed numbers are bound to; read
// only for a kind whose records seal numbers.
std::string stateIdFor(const Book& db, const std::string& kind) {
  return bank_cards::sealsNumbers(kind) ? sealed_numbers::stateId(db) : std::string();
}

// Expects the columns in the order id, kind, owner, key, value, so a SELECT that feeds it must
// list them so. A value that does not parse, or is not a JSON object, is read as an empty object
// instead of failing the whole list.
ServiceRecord readServiceRecordRow(const Book& db, const std::string& stateId, const Book::Query& q) {
  ServiceRecord record;
  record.id = q.integerAt(0);
  record.kind = q.textAt(1);
  record.owner = q.textAt(2);
  record.key = q.textAt(3);
  auto value = platform::parseJson(q.textAt(4));
  record.value = bank_cards::shownRecordValue(db.stateFiles().key(), stateId, {record.kind, record.id, record.owner},
                                              value && value->is_object() ? *value : platform::Value::object());
  return record;
}

// The value of the record as the state keeps it.
std::string keptValue(const Book& db, const ServiceRecord& record) {
  return bank_cards::keptRecordValue(db.stateFiles().key(), stateIdFor(db, record.kind),
                                     {record.kind, record.id, record.owner}, record.value)
      .dump();
}

}  // namespace

// Inserts the row, asks for its number and, when the value holds numbers to seal, writes the value
// in a second statement. Such a row starts as "{}", so the unsealed numbers are never part of the
// INSERT. The record returned carries the value as the caller gave it, not the stored form.
ServiceRecord ServiceRecordBook::addServiceRecord(const std::string& kind, const std::string& owner,
                                                  const std::string& key,
                                                  const platform::Value& value) {
  ServiceRecord record{0, kind, owner, key, value};
  PAYSERVER_BOOK;
  Step step(db);
  // A record whose numbers are sealed is bound to its number: written
  // once it has one.
  const bool sealsNumbers = bank_cards::holdsNumbers(kind, value);
  {
    auto q = db.query("INSERT INTO service_records (kind, owner, key, value) VALUES (?, ?, ?, ?)");
    q.text(kind).text(owner).text(key).text(sealsNumbers ? std::string("{}") : value.dump());
    q.step();
  }
  {
    // SQLite answers the rowid of the connection's latest insert, so this has to come before any
    // other insert on it.
    auto q = db.query("SELECT last_insert_rowid()");
    if (q.step()) record.id = q.integerAt(0);
  }
  if (sealsNumbers) {
    auto q = db.query("UPDATE service_records SET value = ? WHERE id = ?");
    q.text(keptValue(db, record)).integer(record.id);
    q.step();
  }
  // Comes after both writes, so that the "{}" row and its sealed value belong to one step.
  step.keep();
  return record;
}

// An empty owner or key switches its condition off, so records stored with an empty owner cannot
// be singled out by passing one. AUTOINCREMENT ids only grow, which makes the order by id the
// order of adding.
std::vector<ServiceRecord> ServiceRecordBook::serviceRecords(const std::string& kind,
                                                             const std::string& owner,
                                                             const std::string& key) const {
  PAYSERVER_BOOK;
  auto q = db.query(
      "SELECT id, kind, owner, key, value FROM service_records WHERE kind = ?"
      " AND (? = '' OR owner = ?) AND (? = '' OR key = ?) ORDER BY id");
  // Owner and key are each bound twice: once for the test against the empty text, once for the
  // comparison.
  q.text(kind).text(owner).text(owner).text(key).text(key);
  const std::string stateId = stateIdFor(db, kind);
  std::vector<ServiceRecord> out;
  while (q.step()) out.push_back(readServiceRecordRow(db, stateId, q));
  return out;
}

std::optional<ServiceRecord> ServiceRecordBook::serviceRecord(const std::string& kind,
                                                              std::int64_t id) const {
  PAYSERVER_BOOK;
  auto q =
      db.query("SELECT id, kind, owner, key, value FROM service_records WHERE kind = ? AND id = ?");
  q.text(kind).integer(id);
  // The id is unique across kinds, yet the kind must match too: an id of another kind counts as
  // not found.
  if (!q.step()) return std::nullopt;
  return readServiceRecordRow(db, stateIdFor(db, kind), q);
}

// Reads the record first because sealing needs its owner as well as its kind and id. Only the
// value is replaced, as a whole and not merged; owner and key stay as they were.
bool ServiceRecordBook::updateServiceRecord(const std::string& kind, std::int64_t id,
                                            const platform::Value& value) {
  PAYSERVER_BOOK;
  auto found = serviceRecord(kind, id);
  if (!found) return false;
  found->value = value;
  auto q = db.query("UPDATE service_records SET value = ? WHERE kind = ? AND id = ?");
  q.text(keptValue(db, *found)).text(kind).integer(id);
  q.step();
  return true;
}

bool ServiceRecordBook::removeServiceRecord(const std::string& kind, std::int64_t id,
                                            const std::string& owner) {
  PAYSERVER_BOOK;
  auto found = serviceRecord(kind, id);
  // The owner must match exactly. An empty owner is no wildcard here, unlike in serviceRecords.
  if (!found || found->owner != owner) return false;
  auto q = db.query("DELETE FROM service_records WHERE kind = ? AND id = ?");
  q.text(kind).integer(id);
  q.step();
  return true;
}

// ---- Card data of earlier versions ----

void ServiceRecordBook::maskKeptCardData(const Schema& schema) {
  struct Kept {
    std::int64_t id;
    platform::Value value;
  };
  // The new values are gathered first and written after the query has ended, so the rows being
  // read are not changed under it.
  std::vector<Kept> changed;
  {
    // The LEFT JOIN keeps payments whose order is gone; they still have to lose their card data,
    // even if the log number needed for reading it is missing.
    auto q = schema.query(
        "SELECT r.id, r.key, r.value, o.payTransLogNo FROM service_records r"
        " LEFT JOIN orders o ON o.orderId = r.key"
        " WHERE r.kind = 'cardPayment' AND instr(r.value, '\"cardInfo\"') > 0");
    while (q.step()) {
      const std::string orderId = q.textAt(1);
      auto value = platform::parseJson(q.textAt(2));
      if (!value || !value->is_object()) {
        // Text that is not a JSON object has no members to pick from, so the marker replaces all
        // of it.
        changed.push_back({q.integerAt(0), platform::Value{{"cardData", "removed: unreadable"}}});
        continue;
      }
      // Copied out before the erase, since both the reading and the kind below still need it.
      const std::string cardInfo = platform::stringOf(*value, "cardInfo");
      value->erase("cardInfo");
      const cards::CardReading reading = cards::readCardRecord(cardInfo, {q.textAt(3), orderId});
      (*value)["cardKind"] = std::string(cards::cardRecordKind(cardInfo));
      if (reading.card)
        (*value)["cardNumber"] = cards::maskedCardNumber(reading.card->cardNumber);
      else
        (*value)["cardData"] = "removed: unreadable";
      changed.push_back({q.integerAt(0), std::move(*value)});
    }
  }
  if (changed.empty()) return;
  schema.inOneTransaction(
      [&] {
        for (const auto& kept : changed) {
          auto q = schema.query("UPDATE service_records SET value = ? WHERE id = ?");
          q.text(kept.value.dump()).integer(kept.id);
          q.step();
        }
      },
      true);
}

}  // namespace payserver
