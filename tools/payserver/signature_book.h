// The book of signatures and of the requests seen: the cardholders'
// signatures of orders, the requests handled lately by their signatures,
// and the first answers of payments and withdrawals. Safe to call from the
// request threads at once.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "tools/payserver/book.h"

namespace payserver {

// A cardholder's signature uploaded for an order before its card payment.
struct Signature {
  std::string orderId;
  std::string mobileNo;
  std::string picSign;       // upper-case MD5 of the PNG bytes
  std::size_t pngBytes = 0;  // size of the PNG
};

// A request the server has handled lately, by its signature.
struct SeenRequest {
  std::string action;
  double seenAt = 0;  // server time
};

// One payment as the client numbers it: who pays which order with which
// transaction log number, by which pay action. A client that lost the
// answer sends the payment again under the same number (signed anew).
struct PaymentAttempt {
  std::string mobileNo;
  std::string orderId;
  std::string transLogNo;
  std::string action;
};

// One withdrawal as the client numbers it: who withdraws, under which
// transaction log number, first sent when ("yyyyMMddHHmmss", as the client
// wrote it). A client that lost the answer sends the withdrawal again
// under both, unchanged, whatever code and password it carries then. The
// log number alone does not tell one withdrawal: it is a counter of the
// phone's that starts again on a new install and wraps after 999999.
struct WithdrawalAttempt {
  std::string mobileNo;
  std::string transLogNo;
  std::string firstSentAt;
};

// What a payment's or withdrawal's request asked for: its material fields
// by name, each kept as a keyed digest of its text (Model::keyedDigest,
// purpose "repeat"), never the text; only the fields the request carried.
using MaterialDigests = std::map<std::string, std::string>;

// The first answer of a payment or withdrawal, and the digests of what its
// request asked for; nothing for an answer kept without them (before
// digests were, or for an enquiry that found nothing: service.cpp).
struct KeptAnswer {
  std::string answer;
  std::optional<MaterialDigests> material;
};

class SignatureBook : protected Book {
 public:
  SignatureBook(StateFiles& files, Keeper& keeper) : Book(files), keeper_(keeper) {}

  // Keeps the signature of an order (a later upload replaces it).
  void putSignature(Signature signature);
  std::optional<Signature> signature(const std::string& orderId) const;

  // The request seen with this signature at or after `since` (server time).
  std::optional<SeenRequest> seenRequest(const std::string& sign, double since) const;
  // Remembers a handled request by its signature (now, server time);
  // requests seen before `forgetBefore` are forgotten.
  void rememberRequest(const std::string& sign, const std::string& action, double forgetBefore);

  // The answer document the payment got the first time, if it was made,
  // with the digests of what it asked for. Kept as long as the state: a
  // payment has one outcome, however late it is asked for again. An answer
  // kept without digests (`material` nothing) answers every later sending
  // of the payment as it is, whatever that asks for.
  std::optional<KeptAnswer> paymentAnswer(const PaymentAttempt& attempt) const;
  void rememberPaymentAnswer(const PaymentAttempt& attempt, const std::string& answer,
                             const std::optional<MaterialDigests>& material);
  // Likewise the answer document of a withdrawal; only the first answer is
  // kept.
  std::optional<KeptAnswer> withdrawalAnswer(const WithdrawalAttempt& attempt) const;
  void rememberWithdrawalAnswer(const WithdrawalAttempt& attempt, const std::string& answer,
                                const std::optional<MaterialDigests>& material);

 private:
  Keeper& keeper_;
};

}  // namespace payserver
