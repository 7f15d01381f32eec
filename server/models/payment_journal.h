// The journal of payments in doubt: one file per payment in a folder of
// its own under Library/, apart from the user defaults, so that a damaged
// or torn defaults file cannot reach it.
//
// An entry's name is what names the payment at the bank, in every version
// of the journal: "<action>_<payer>_<merchant>_<order>_<log number>_<first
// sent>.payment", each part percent-encoded but for letters and digits.
// Its content is one header line, "ORIN-PAYMENT-IN-DOUBT <version>
// <SHA-256 of the body in hex>", and the body, a JSON object of the
// payment's fields (the fields a repeat and the user's notice need, and
// nothing else: no secrets) and, once the bank has answered, its outcome
// until the user has been told.
//
// Every write goes to a temporary file that is renamed over the entry, so
// an entry is the old content or the new one, never a part. An entry that
// cannot be read whole (damaged, cut short, of a later version) is never
// written over while the payment is in doubt: what its name tells is
// enough to ask the bank about it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "server/models/payment_in_doubt.h"

class PaymentJournal {
 public:
  static constexpr int kVersion = 1;
  static constexpr const char* kHeaderTag = "ORIN-PAYMENT-IN-DOUBT";
  static constexpr const char* kSuffix = ".payment";

  // One entry as read.
  struct Entry {
    // Its file name in the folder.
    std::string file;
    // As far as it is known: the whole record, or what the name tells
    // (`payment.unreadable` then says why not more).
    PaymentInDoubt payment;
    // The bank's answer about it, when the payment was settled but its
    // outcome not yet told.
    std::optional<PaymentOutcome> outcome;
  };

  // The journal of the app: Library/PaymentsInDoubt under the data root.
  static std::string defaultFolder();

  explicit PaymentJournal(std::string folder);
  const std::string& folder() const { return folder_; }

  // Every entry, in the order of their names' first sending and log
  // numbers. Temporary files of writes that never finished are removed:
  // the entry they were to replace is intact, and a payment is written
  // down before it is sent.
  std::vector<Entry> load() const;

  // Writes the payment's entry (with its outcome once it is settled) as
  // `file`, or under its own name when `file` is empty; false when it
  // could not be written.
  bool write(const PaymentInDoubt& payment, const std::optional<PaymentOutcome>& outcome = std::nullopt,
             const std::string& file = {}) const;
  bool remove(const std::string& file) const;

  // The file name of a payment's entry, and the payment a name tells of
  // (nothing for a name that is not an entry's).
  static std::string fileName(const PaymentInDoubt& payment);
  static std::optional<PaymentInDoubt> fromFileName(const std::string& name);

  // The content of an entry, and the entry read from a content (used by
  // load; public for the tests of damaged entries).
  static std::string contentOf(const PaymentInDoubt& payment, const std::optional<PaymentOutcome>& outcome);
  static Entry read(const std::string& file, const std::optional<std::string>& content);

  // Whether an entry of the folder names the log number. By the names
  // only: safe from any thread.
  static bool holdsLogNumber(const std::string& folder, const std::string& number);

 private:
  std::string folder_;
};
