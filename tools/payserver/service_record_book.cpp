#include "tools/payserver/service_record_book.h"

#include "tools/payserver/bank_card_numbers.h"

namespace payserver {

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

}  // namespace payserver
