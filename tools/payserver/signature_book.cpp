#include "tools/payserver/signature_book.h"

#include "platform/foundation/value.h"

namespace payserver {

// The requests seen (seen_signs) are kept by their signatures alone, with
// one index by the time they were seen: each request writes a row and
// forgets the old ones, into two trees rather than three. The answers of
// the payments made and of the withdrawals, each by its numbering (numberingFields, actions/actions.h, whose names are the
// columns that key the rows), each with the digests of what its request
// asked for (`material`, a JSON object of field names and digests; NULL in
// rows kept before there were digests, and in the answers of enquiries
// about a payment or withdrawal never received, which answer every later
// sending as they are).
void SignatureBook::createTables(const Schema& schema) {
  schema.exec(
      "CREATE TABLE IF NOT EXISTS signatures (orderId TEXT PRIMARY KEY, mobileNo TEXT,"
      " picSign TEXT, pngBytes INTEGER);"
      "CREATE TABLE IF NOT EXISTS seen_signs (sign TEXT PRIMARY KEY, action TEXT, seenAt REAL)"
      " WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS seen_signs_by_time ON seen_signs (seenAt);"
      "CREATE TABLE IF NOT EXISTS payment_answers (mobileNo TEXT NOT NULL, orderId TEXT NOT NULL,"
      " transLogNo TEXT NOT NULL, action TEXT NOT NULL, answer TEXT NOT NULL, material TEXT,"
      " PRIMARY KEY (mobileNo, orderId, transLogNo, action));"
      "CREATE TABLE IF NOT EXISTS withdrawal_answers (mobileNo TEXT NOT NULL,"
      " transLogNo TEXT NOT NULL, firstSentAt TEXT NOT NULL, answer TEXT NOT NULL, material TEXT,"
      " PRIMARY KEY (mobileNo, transLogNo, firstSentAt));");
  schema.addLaterColumn("payment_answers", "material", "TEXT");
  schema.addLaterColumn("withdrawal_answers", "material", "TEXT");
}

// An earlier version kept the requests seen in seen_requests, a table of
// rows with an index by signature besides: they move as they are (a row
// without a signature matched no request).
void SignatureBook::moveEarlierSeenRequests(const Schema& schema) {
  if (!schema.hasTable("seen_requests")) return;
  schema.inOneTransaction(
      [&] {
        schema.exec(
            "INSERT OR REPLACE INTO seen_signs (sign, action, seenAt)"
            " SELECT sign, action, seenAt FROM seen_requests WHERE sign IS NOT NULL;"
            "DROP TABLE seen_requests;");
      },
      false);
}


// ---- Signatures and requests seen ----

void SignatureBook::putSignature(Signature signature) {
  PAYSERVER_BOOK;
  auto q = db.query(
      "INSERT OR REPLACE INTO signatures (orderId, mobileNo, picSign, pngBytes) VALUES (?, ?, ?, "
      "?)");
  q.text(signature.orderId).text(signature.mobileNo).text(signature.picSign);
  q.integer(static_cast<std::int64_t>(signature.pngBytes));
  q.step();
}

std::optional<Signature> SignatureBook::signature(const std::string& orderId) const {
  PAYSERVER_BOOK;
  auto q =
      db.query("SELECT orderId, mobileNo, picSign, pngBytes FROM signatures WHERE orderId = ?");
  q.text(orderId);
  if (!q.step()) return std::nullopt;
  return Signature{q.textAt(0), q.textAt(1), q.textAt(2), static_cast<std::size_t>(q.integerAt(3))};
}

std::optional<SeenRequest> SignatureBook::seenRequest(const std::string& sign, double since) const {
  PAYSERVER_BOOK;
  auto q = db.query("SELECT action, seenAt FROM seen_signs WHERE sign = ? AND seenAt >= ?");
  q.text(sign).real(since);
  if (!q.step()) return std::nullopt;
  return SeenRequest{q.textAt(0), q.realAt(1)};
}

void SignatureBook::rememberRequest(const std::string& sign, const std::string& action,
                                    double forgetBefore) {
  double seenAt = keeper_.now();
  PAYSERVER_BOOK;
  Step step(db);
  {
    auto q = db.query("DELETE FROM seen_signs WHERE seenAt < ?");
    q.real(forgetBefore);
    q.step();
  }
  auto q = db.query("INSERT OR REPLACE INTO seen_signs (sign, action, seenAt) VALUES (?, ?, ?)");
  q.text(sign).text(action).real(seenAt);
  q.step();
  step.keep();
}

namespace {

// The material digests as the answers' tables keep them, and back.
std::string materialText(const MaterialDigests& material) {
  platform::Value object = platform::Value::object();
  for (const auto& [name, digest] : material) object[name] = digest;
  return object.dump();
}

// Nothing for a row kept without digests (or with a text that is not an
// object of texts, which no version wrote).
std::optional<MaterialDigests> readMaterial(const std::string& text, bool null) {
  if (null) return std::nullopt;
  auto object = platform::parseJson(text);
  if (!object || !object->is_object()) return std::nullopt;
  MaterialDigests material;
  for (const auto& [name, digest] : object->items()) {
    if (!digest.is_string()) return std::nullopt;
    material[name] = digest.get<std::string>();
  }
  return material;
}

}  // namespace

namespace {

// The numbering's names (or `instead` of each), each followed by `each`,
// with `between` between them: its columns, or their values' places, as a
// statement names them.
std::string numberingColumns(const Attempt& attempt, std::string_view each, std::string_view between,
                             std::string_view instead = {}) {
  std::string text;
  for (const auto& [name, value] : attempt.numbering) {
    if (!text.empty()) text += between;
    text.append(instead.empty() ? name : instead).append(each);
  }
  return text;
}

}  // namespace

std::optional<KeptAnswer> SignatureBook::keptAnswer(std::string_view table, const Attempt& attempt) const {
  PAYSERVER_BOOK;
  auto q = db.query("SELECT answer, material, material IS NULL FROM " + std::string(table) + " WHERE " +
                    numberingColumns(attempt, " = ?", " AND "));
  for (const auto& [name, value] : attempt.numbering) q.text(value);
  if (!q.step()) return std::nullopt;
  return KeptAnswer{q.textAt(0), readMaterial(q.textAt(1), q.integerAt(2) != 0)};
}

void SignatureBook::keepAnswer(std::string_view onConflict, std::string_view table, const Attempt& attempt,
                               const std::string& answer, const std::optional<MaterialDigests>& material) {
  PAYSERVER_BOOK;
  auto q = db.query("INSERT OR " + std::string(onConflict) + " INTO " + std::string(table) + " (" +
                    numberingColumns(attempt, "", ", ") + ", answer, material) VALUES (" +
                    numberingColumns(attempt, "", ", ", "?") + ", ?, ?)");
  for (const auto& [name, value] : attempt.numbering) q.text(value);
  q.text(answer);
  if (material) {
    q.text(materialText(*material));
  } else {
    q.null();
  }
  q.step();
}

std::optional<KeptAnswer> SignatureBook::paymentAnswer(const Attempt& attempt) const {
  return keptAnswer("payment_answers", attempt);
}

void SignatureBook::rememberPaymentAnswer(const Attempt& attempt, const std::string& answer,
                                          const std::optional<MaterialDigests>& material) {
  keepAnswer("REPLACE", "payment_answers", attempt, answer, material);
}

std::optional<KeptAnswer> SignatureBook::withdrawalAnswer(const Attempt& attempt) const {
  return keptAnswer("withdrawal_answers", attempt);
}

void SignatureBook::rememberWithdrawalAnswer(const Attempt& attempt, const std::string& answer,
                                             const std::optional<MaterialDigests>& material) {
  keepAnswer("IGNORE", "withdrawal_answers", attempt, answer, material);
}

}  // namespace payserver
