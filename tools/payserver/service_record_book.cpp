#include "tools/payserver/service_record_book.h"

#include <utility>
#include <vector>

#include "tools/payserver/bank_card_numbers.h"
#include "tools/payserver/cards/card_record.h"

namespace payserver {

void ServiceRecordBook::createTables(const Schema& schema) {
  schema.exec(
      "CREATE TABLE IF NOT EXISTS service_records (id INTEGER PRIMARY KEY AUTOINCREMENT,"
      " kind TEXT NOT NULL, owner TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS service_records_by_owner ON service_records (kind, owner, key);");
}


// ---- The paid services' records ----

namespace {

ServiceRecord readServiceRecordRow(std::string_view secretKey, const Book::Query& q) {
  ServiceRecord record;
  record.id = q.integerAt(0);
  record.kind = q.textAt(1);
  record.owner = q.textAt(2);
  record.key = q.textAt(3);
  auto value = platform::parseJson(q.textAt(4));
  record.value = bank_cards::shownRecordValue(secretKey, record.kind,
                                              value && value->is_object() ? *value : platform::Value::object());
  return record;
}

}  // namespace

ServiceRecord ServiceRecordBook::addServiceRecord(const std::string& kind, const std::string& owner,
                                                  const std::string& key,
                                                  const platform::Value& value) {
  ServiceRecord record{0, kind, owner, key, value};
  PAYSERVER_BOOK;
  Step step(db);
  {
    auto q = db.query("INSERT INTO service_records (kind, owner, key, value) VALUES (?, ?, ?, ?)");
    q.text(kind).text(owner).text(key).text(bank_cards::keptRecordValue(files().key(), kind, value).dump());
    q.step();
  }
  auto q = db.query("SELECT last_insert_rowid()");
  if (q.step()) record.id = q.integerAt(0);
  step.keep();
  return record;
}

std::vector<ServiceRecord> ServiceRecordBook::serviceRecords(const std::string& kind,
                                                             const std::string& owner,
                                                             const std::string& key) const {
  PAYSERVER_BOOK;
  auto q = db.query(
      "SELECT id, kind, owner, key, value FROM service_records WHERE kind = ?"
      " AND (? = '' OR owner = ?) AND (? = '' OR key = ?) ORDER BY id");
  q.text(kind).text(owner).text(owner).text(key).text(key);
  std::vector<ServiceRecord> out;
  while (q.step()) out.push_back(readServiceRecordRow(files().key(), q));
  return out;
}

std::optional<ServiceRecord> ServiceRecordBook::serviceRecord(const std::string& kind,
                                                              std::int64_t id) const {
  PAYSERVER_BOOK;
  auto q =
      db.query("SELECT id, kind, owner, key, value FROM service_records WHERE kind = ? AND id = ?");
  q.text(kind).integer(id);
  if (!q.step()) return std::nullopt;
  return readServiceRecordRow(files().key(), q);
}

bool ServiceRecordBook::updateServiceRecord(const std::string& kind, std::int64_t id,
                                            const platform::Value& value) {
  PAYSERVER_BOOK;
  if (!serviceRecord(kind, id)) return false;
  auto q = db.query("UPDATE service_records SET value = ? WHERE kind = ? AND id = ?");
  q.text(bank_cards::keptRecordValue(files().key(), kind, value).dump()).text(kind).integer(id);
  q.step();
  return true;
}

bool ServiceRecordBook::removeServiceRecord(const std::string& kind, std::int64_t id,
                                            const std::string& owner) {
  PAYSERVER_BOOK;
  auto found = serviceRecord(kind, id);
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
  std::vector<Kept> changed;
  {
    auto q = schema.query(
        "SELECT r.id, r.key, r.value, o.payTransLogNo FROM service_records r"
        " LEFT JOIN orders o ON o.orderId = r.key"
        " WHERE r.kind = 'cardPayment' AND instr(r.value, '\"cardInfo\"') > 0");
    while (q.step()) {
      const std::string orderId = q.textAt(1);
      auto value = platform::parseJson(q.textAt(2));
      if (!value || !value->is_object()) {
        changed.push_back({q.integerAt(0), platform::Value{{"cardData", "removed: unreadable"}}});
        continue;
      }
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

void ServiceRecordBook::sealBoundCardNumbers(const Schema& schema) {
  std::vector<std::pair<std::int64_t, platform::Value>> changed;
  {
    auto q = schema.query(
        "SELECT id, kind, value FROM service_records WHERE (kind = ? AND instr(value, '\"accountNo\"') > 0)"
        " OR (kind = ? AND instr(value, '\"accountNo\"') > 0) OR (kind = ? AND instr(value, '\"account2\"') > 0)");
    q.text(bank_cards::kBankCardKind).text(bank_cards::kWithdrawalKind).text(bank_cards::kTradeRecordKind);
    while (q.step()) {
      const std::string kind = q.textAt(1);
      auto value = platform::parseJson(q.textAt(2));
      if (!value || !value->is_object()) continue;
      const char* field = kind == bank_cards::kTradeRecordKind ? "account2" : "accountNo";
      const std::string number = platform::stringOf(*value, field);
      if (kind == bank_cards::kBankCardKind && value->contains("accountNo")) {
        changed.emplace_back(q.integerAt(0), bank_cards::keptRecordValue(schema.secretKey(), kind, *value));
      } else if (kind != bank_cards::kBankCardKind && bank_cards::isClearNumber(number)) {
        (*value)[field] = cards::maskedCardNumber(number);
        changed.emplace_back(q.integerAt(0), std::move(*value));
      }
    }
  }
  if (changed.empty()) return;
  schema.inOneTransaction(
      [&] {
        for (const auto& [id, value] : changed) {
          auto q = schema.query("UPDATE service_records SET value = ? WHERE id = ?");
          q.text(value.dump()).integer(id);
          q.step();
        }
      },
      true);
}

}  // namespace payserver
