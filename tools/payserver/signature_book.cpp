#include "tools/payserver/signature_book.h"

#include "platform/foundation/value.h"

namespace payserver {

// ---- Signatures and requests seen ----

void SignatureBook::putSignature(Signature signature) {
  PAYSERVER_BOOK_OR(void());
  auto q = db.query(
      "INSERT OR REPLACE INTO signatures (orderId, mobileNo, picSign, pngBytes) VALUES (?, ?, ?, "
      "?)");
  q.text(signature.orderId).text(signature.mobileNo).text(signature.picSign);
  q.integer(static_cast<std::int64_t>(signature.pngBytes));
  q.step();
}

std::optional<Signature> SignatureBook::signature(const std::string& orderId) const {
  PAYSERVER_BOOK_OR(std::nullopt);
  auto q =
      db.query("SELECT orderId, mobileNo, picSign, pngBytes FROM signatures WHERE orderId = ?");
  q.text(orderId);
  if (!q.step()) return std::nullopt;
  return Signature{q.textAt(0), q.textAt(1), q.textAt(2), static_cast<std::size_t>(q.integerAt(3))};
}

std::optional<SeenRequest> SignatureBook::seenRequest(const std::string& sign, double since) const {
  PAYSERVER_BOOK_OR(std::nullopt);
  auto q = db.query("SELECT action, seenAt FROM seen_requests WHERE sign = ? AND seenAt >= ?");
  q.text(sign).real(since);
  if (!q.step()) return std::nullopt;
  return SeenRequest{q.textAt(0), q.realAt(1)};
}

void SignatureBook::rememberRequest(const std::string& sign, const std::string& action,
                                    double forgetBefore) {
  double seenAt = keeper_.now();
  PAYSERVER_BOOK_OR(void());
  Step step(db);
  {
    auto q = db.query("DELETE FROM seen_requests WHERE seenAt < ?");
    q.real(forgetBefore);
    q.step();
  }
  auto q = db.query("INSERT OR REPLACE INTO seen_requests (sign, action, seenAt) VALUES (?, ?, ?)");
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

std::optional<KeptAnswer> SignatureBook::paymentAnswer(const PaymentAttempt& attempt) const {
  PAYSERVER_BOOK_OR(std::nullopt);
  auto q = db.query(
      "SELECT answer, material, material IS NULL FROM payment_answers WHERE mobileNo = ? AND "
      "orderId = ?"
      " AND transLogNo = ? AND action = ?");
  q.text(attempt.mobileNo).text(attempt.orderId).text(attempt.transLogNo).text(attempt.action);
  if (!q.step()) return std::nullopt;
  return KeptAnswer{q.textAt(0), readMaterial(q.textAt(1), q.integerAt(2) != 0)};
}

void SignatureBook::rememberPaymentAnswer(const PaymentAttempt& attempt, const std::string& answer,
                                          const std::optional<MaterialDigests>& material) {
  PAYSERVER_BOOK_OR(void());
  auto q = db.query(
      "INSERT OR REPLACE INTO payment_answers (mobileNo, orderId, transLogNo, action, answer, "
      "material)"
      " VALUES (?, ?, ?, ?, ?, ?)");
  q.text(attempt.mobileNo).text(attempt.orderId).text(attempt.transLogNo).text(attempt.action);
  q.text(answer);
  if (material) {
    q.text(materialText(*material));
  } else {
    q.null();
  }
  q.step();
}

std::optional<KeptAnswer> SignatureBook::withdrawalAnswer(const WithdrawalAttempt& attempt) const {
  PAYSERVER_BOOK_OR(std::nullopt);
  auto q = db.query(
      "SELECT answer, material, material IS NULL FROM withdrawal_answers WHERE mobileNo = ?"
      " AND transLogNo = ? AND firstSentAt = ?");
  q.text(attempt.mobileNo).text(attempt.transLogNo).text(attempt.firstSentAt);
  if (!q.step()) return std::nullopt;
  return KeptAnswer{q.textAt(0), readMaterial(q.textAt(1), q.integerAt(2) != 0)};
}

void SignatureBook::rememberWithdrawalAnswer(const WithdrawalAttempt& attempt,
                                             const std::string& answer,
                                             const std::optional<MaterialDigests>& material) {
  PAYSERVER_BOOK_OR(void());
  auto q = db.query(
      "INSERT OR IGNORE INTO withdrawal_answers (mobileNo, transLogNo, firstSentAt, answer, "
      "material)"
      " VALUES (?, ?, ?, ?, ?)");
  q.text(attempt.mobileNo).text(attempt.transLogNo).text(attempt.firstSentAt).text(answer);
  if (material) {
    q.text(materialText(*material));
  } else {
    q.null();
  }
  q.step();
}

}  // namespace payserver
