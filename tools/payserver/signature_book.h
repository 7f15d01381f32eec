// The book of signatures and of the requests seen: the cardholders'
// signatures of orders, the requests handled lately by their signatures,
// and the first answers of payments and withdrawals. Safe to call from the
// request threads at once.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// One payment or withdrawal as the client numbers it: the texts of what
// numbers it (numberingFields, actions/actions.h), each by its name, in
// that list's order. Each name is a column of the table of its kind's
// answers, where its answer is kept and found by all of them together. A
// client that lost the answer sends it again under the same numbering
// (signed anew).
struct Attempt {
  std::vector<std::pair<std::string_view, std::string>> numbering;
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
  // The tables of the signatures, of the requests seen, and of the first
  // answers of payments and withdrawals (columns added since: their
  // `material`).
  static void createTables(const Schema& schema);
  // The requests seen of an earlier state moved into this version's table.
  static void moveEarlierSeenRequests(const Schema& schema);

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
  std::optional<KeptAnswer> paymentAnswer(const Attempt& attempt) const;
  void rememberPaymentAnswer(const Attempt& attempt, const std::string& answer,
                             const std::optional<MaterialDigests>& material);
  // Likewise the answer document of a withdrawal; only the first answer is
  // kept.
  std::optional<KeptAnswer> withdrawalAnswer(const Attempt& attempt) const;
  void rememberWithdrawalAnswer(const Attempt& attempt, const std::string& answer,
                                const std::optional<MaterialDigests>& material);

 private:
  // The answer kept in the table for the attempt's numbering.
  std::optional<KeptAnswer> keptAnswer(std::string_view table, const Attempt& attempt) const;
  // Keeps the answer in the table for the attempt's numbering, "INSERT OR
  // `onConflict`" where one is kept already.
  void keepAnswer(std::string_view onConflict, std::string_view table, const Attempt& attempt,
                  const std::string& answer, const std::optional<MaterialDigests>& material);

  Keeper& keeper_;
};

}  // namespace payserver
