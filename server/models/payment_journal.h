// The journal of payments in doubt: one file per payment in a folder of
// its own under Library/, apart from the user defaults, so that a damaged
// or torn defaults file cannot reach it.
//
// An entry's name is what names the payment at the bank, in every version
// of the journal: "<action>_<payer>_<merchant>_<order>_<log number>_<first
// sent>.payment" (kPaymentName), each part percent-encoded but for letters
// and digits. A name too long to rely on, or a second entry of a payment
// whose name was taken, is "h<digest of its key>[-n].payment". A name
// only finds an entry: its body, sealed by its digest, says what the
// payment is, whatever the name says (a tool that folds case or changes
// an escape may have renamed it); only an entry whose body cannot be read
// is known by its name. Entries that name one payment (a copy of an
// entry, a name spelt with another escape) are one payment.
// Its content is one header line, "ORIN-PAYMENT-IN-DOUBT <version>
// <SHA-256 of the body in hex>", and the body, a JSON object of the
// payment's fields (the fields a repeat and the user's notice need, and
// nothing else: no secrets) and, once the bank has answered, its outcome
// until the user has seen it. An entry whose outcome was seen but which
// could not be removed says so ("seen"), and is removed, never told, at
// the next launch.
//
// Every write goes to a temporary file that is renamed over the entry, so
// an entry is the old content or the new one, never a part; a new entry
// is put in place only where nothing is, so that no write of a payment
// ever replaces another file of the folder. An entry that
// cannot be read whole (damaged, cut short, of a later version) is never
// written over while the payment is in doubt: what its name tells is
// enough to ask the bank about it.
//
// The journal writes, renames over and removes only the regular files it
// wrote: never a folder, never a link nor through one, never anything
// else. Whatever else has an entry's name is an entry all the same, of
// another's ("foreign"), and is kept exactly as it is: a link (left where
// a file tool moved the entry aside) that leads to a file is read
// through; anything else (a folder, a link to a folder or to nothing) is
// an entry that cannot be read, known by its name. What becomes of its
// payment is written to an entry of the journal's own beside it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value.h"
#include "server/models/payment_in_doubt.h"

class PaymentJournal {
 public:
  // 2: the body keeps what else the request asked ("asked"). Entries of
  // version 1, which lack it, are read as whole. The members "referred"
  // and "seen" are read when they are there; an earlier reader of version
  // 2 passes over them.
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
    // Its outcome was seen, but the entry could not be removed then (or
    // it is kept while a foreign entry of the payment stays).
    bool seen = false;
    // Not a regular file of the journal's own, but a link or anything else
    // in an entry's place: read (through a link that leads to a file),
    // never written, renamed over or removed.
    bool foreign = false;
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

  // Every entry, foreign ones included, in the order of their first
  // sending and log numbers. Temporary files of writes that never
  // finished are removed (only regular files): the entry they were to
  // replace is intact, and a payment is written down before it is sent. A
  // folder that is not there holds nothing.
  Contents load() const;

  // Writes a new entry of the payment, never over anything in the folder:
  // under its own name, or, where something has that name already (a copy
  // of an entry, another version's entry of the same payment), under a
  // name of its own that only its content tells. Answers the entry's file;
  // nothing when it could not be written.
  std::optional<std::string> add(const PaymentInDoubt& payment,
                                 const std::optional<PaymentOutcome>& outcome = std::nullopt) const;
  // The same, for an entry that says the payment's outcome was seen.
  std::optional<std::string> addSeen(const PaymentInDoubt& payment) const;
  // Writes one of the payment's own entries anew (with its outcome, once
  // it is settled); false when it could not be written, or when what has
  // its name is not a regular file (a link, a folder): that is never
  // written or renamed over.
  bool write(const std::string& file, const PaymentInDoubt& payment,
             const std::optional<PaymentOutcome>& outcome) const;
  // Removes one of the payment's own entries, when it is a regular file;
  // true when it is gone.
  bool remove(const std::string& file) const;
  // Writes the entry anew as one whose outcome was seen (when it could not
  // be removed, or is kept); false as for write.
  bool markSeen(const std::string& file, const PaymentInDoubt& payment) const;

  // The file name of a payment's entry, and the payment a name tells of
  // (nothing for a name that is not an entry's).
  static std::string fileName(const PaymentInDoubt& payment);
  static std::optional<PaymentInDoubt> fromFileName(const std::string& name);

  // The content of an entry, and the entry read from a content (used by
  // load; public for the tests of damaged entries).
  static std::string contentOf(const PaymentInDoubt& payment, const std::optional<PaymentOutcome>& outcome,
                               bool seen = false);
  static Entry read(const std::string& file, const std::optional<std::string>& content);

  // Whether an entry of the folder holds the log number: its body says so
  // (read through a link), or its name does (whatever its body says, and
  // for an entry that cannot be read whole). Reads only, without the
  // tests' gate, and removes nothing: safe from any thread.
  static bool holdsLogNumber(const std::string& folder, const std::string& number);

  // For the tests of a journal whose files fail: asked before every
  // operation on the folder ("list", "read", "add", "write", "remove") with
  // the file it is about (empty for the folder); false fails the
  // operation without touching anything. Main thread; empty: none.
  using FileGate = std::function<bool(std::string_view operation, const std::string& file)>;
  static void setFileGateForTests(FileGate gate);

 private:
  bool rewrite(const std::string& file, const std::string& content) const;
  std::optional<std::string> addContent(const PaymentInDoubt& payment, const std::string& content) const;

  std::string folder_;
};
