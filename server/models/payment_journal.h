// The journal of payments in doubt: one file per payment in a folder of
// its own under Library/, apart from the user defaults, so that a damaged
// or torn defaults file cannot reach it.
//
// An entry's name is what names the payment at the bank, in every version
// of the journal: "<action>_<payer>_<merchant>_<order>_<log number>_<first
// sent>.payment" (kPaymentName), each part percent-encoded but for letters
// and digits. A name too long to rely on, or a second entry of a payment
// whose name was taken, is "h<digest of its key>[-n].payment", and only
// its content tells the payment. Entries that name one payment (a copy of
// an entry, a name spelt with another escape) are one payment.
// Its content is one header line, "ORIN-PAYMENT-IN-DOUBT <version>
// <SHA-256 of the body in hex>", and the body, a JSON object of the
// payment's fields (the fields a repeat and the user's notice need, and
// nothing else: no secrets) and, once the bank has answered, its outcome
// until the user has seen it.
//
// Every write goes to a temporary file that is renamed over the entry, so
// an entry is the old content or the new one, never a part; a new entry
// is put in place only where nothing is, so that no write of a payment
// ever replaces another file of the folder. An entry that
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
  // 2: the body keeps what else the request asked ("asked"). Entries of
  // version 1, which lack it, are read as whole.
  static constexpr int kVersion = 2;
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

  // What a load found.
  struct Contents {
    std::vector<Entry> entries;
    // Why the folder could not be read whole (something else in its place,
    // a folder that cannot be listed); empty when it could. What was found
    // is in `entries`.
    std::string unreadable;
  };

  // The journal of the app: Library/PaymentsInDoubt under the data root.
  static std::string defaultFolder();

  explicit PaymentJournal(std::string folder);
  const std::string& folder() const { return folder_; }

  // Every entry, in the order of their names' first sending and log
  // numbers. Temporary files of writes that never finished are removed:
  // the entry they were to replace is intact, and a payment is written
  // down before it is sent. A folder that is not there holds nothing.
  Contents load() const;

  // Writes a new entry of the payment, never over anything in the folder:
  // under its own name, or, where something has that name already (a copy
  // of an entry, another version's entry of the same payment), under a
  // name of its own that only its content tells. Answers the entry's file;
  // nothing when it could not be written.
  std::optional<std::string> add(const PaymentInDoubt& payment,
                                 const std::optional<PaymentOutcome>& outcome = std::nullopt) const;
  // Writes one of the payment's own entries anew (with its outcome, once
  // it is settled); false when it could not be written.
  bool write(const std::string& file, const PaymentInDoubt& payment,
             const std::optional<PaymentOutcome>& outcome) const;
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
