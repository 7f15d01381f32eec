// The server's small world, made of books over one owner of the state's
// files (state_files.h), each a book.h in a file pair of its own: the one
// counter of wrong tries of passwords, codes and cards (try_book.h, over
// tries.h), the users with their sessions and balances (user_book.h), the
// orders (order_book.h), the signatures, requests seen and first answers
// (signature_book.h), the log of decoded requests (request_log.h), the
// notices (notice_book.h), the text-message codes (code_book.h), the Alipay
// trades (alipay_book.h), the gift packs (gift_pack_book.h), the paid
// services' records (service_record_book.h) and the bound readers and card
// balances (reader_book.h). The model itself keeps the schema and its
// upgrades, the conversion of the earlier JSON state, the server's clock,
// the keyed digests under the state's key and the sealing of the card and
// identity numbers it keeps (sealed_numbers.h). The state is a SQLite
// database (in memory without a state file). (The tests' fault switches are the service's: faults.h.)
// Every member is safe to call from the request threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tools/payserver/alipay_book.h"
#include "tools/payserver/book.h"
#include "tools/payserver/code_book.h"
#include "tools/payserver/gift_pack_book.h"
#include "tools/payserver/notice_book.h"
#include "tools/payserver/order_book.h"
#include "tools/payserver/reader_book.h"
#include "tools/payserver/request_log.h"
#include "tools/payserver/sealed_numbers.h"
#include "tools/payserver/service_record_book.h"
#include "tools/payserver/signature_book.h"
#include "tools/payserver/state_files.h"
#include "tools/payserver/try_book.h"
#include "tools/payserver/user_book.h"

namespace payserver {

// The state's files, the first part of the model: made before the books
// over them and gone after them.
struct ModelFiles {
  StateFiles files_;
};

// The books of the state over its files (the books' members are the
// model's).
class Model : private ModelFiles,
              private Keeper,
              public TryBook,
              public UserBook,
              public OrderBook,
              public SignatureBook,
              public RequestLog,
              public NoticeBook,
              public CodeBook,
              public AlipayBook,
              public GiftPackBook,
              public ServiceRecordBook,
              public ReaderBook {
 public:
  // Where the state is kept: the state file (a SQLite database; none: in
  // memory, for this process only) and the file of the secret key the
  // state's digests are kept under (state_files.h).
  struct StatePlace {
    std::string stateFile;
    std::string keyFile;
  };

  // With a state file, the world survives restarts; a state file of the
  // earlier JSON form is turned into a database once (what the JSON text
  // held is kept beside it as FILE.json-before-sqlite, its passwords and
  // session tokens in their kept forms only). Every file of the state is
  // its owner's alone, mode 0600: a link or a file of another user in
  // place of one is refused (owner_files.h); a state another bank serves
  // is refused. The log keeps the last `logSize`
  // entries. A state kept under another key than the key file's, or whose
  // key file is missing, is not opened (openError).
  explicit Model(StatePlace place = {}, std::size_t logSize = kDefaultLogSize);
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // A keyed digest (HMAC-SHA256 under the bank's secret key, as hex) of
  // `text` for `purpose`: what the state keeps in place of a secret it
  // must recognise but never give back. A copy of the state alone cannot
  // be searched for the text behind it.
  std::string keyedDigest(std::string_view purpose, std::string_view text) const override;

  // What the state keeps of a session token and of a text-message code
  // of a number's template: "hmac-sha256$" and the keyed digest of it
  // (keyedDigest), which a copy of the state alone cannot be searched for
  // the token or the code behind it. isKeptDigest tells that form from
  // what earlier versions kept (clear tokens and codes, PBKDF2 hashes of
  // codes).
  std::string keptToken(std::string_view token) const override;
  std::string keptCode(std::string_view mobileNo, std::string_view appType,
                       std::string_view code) const override;
  static bool isKeptDigest(std::string_view kept);

  // What the state keeps of a number it shows its owner again (a bound
  // bank card's, a repayment's or transfer's card, an identity number):
  // sealed_numbers.h, bound to this state and to the place given. The
  // books seal and open their own rows' numbers; these serve the rest.
  std::string sealedCardNumber(const sealed_numbers::Place& place, std::string_view number) const;
  // The number sealed; nothing when the text is not sealed under this
  // state's key, for this state and place, or was changed.
  std::optional<std::string> openedCardNumber(const sealed_numbers::Place& place, std::string_view sealed) const;

  // Why the state could not be opened or converted; empty when it was.
  const std::string& openError() const override { return openError_; }

  // One request's changes as one database transaction. While it lives, the
  // calling thread holds the world alone (other threads wait); commit()
  // keeps the changes, the end of the scope without it drops them.
  class Transaction {
   public:
    explicit Transaction(Model& model);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    StateFiles::Transaction transaction_;
  };

  // The server's clock: seconds since the epoch, real time moved by the
  // offset setNow() gave.
  double now() const override;
  void setNow(double secondsSinceEpoch);

  using UserBook::toJson;
  using OrderBook::toJson;
  using GiftPackBook::toJson;

  // The schema, its upgrades and the checkpoints on the state files'
  // connection (model.cpp).
  class Database;

 private:
  bool open(const StatePlace& place);
  // Opens the books on the connection of the state's files.
  bool openDatabase();

  // The counter's work inside a book's work on the state: the books'
  // (TryBook), not the callers'.
  using TryBook::clearTriesIn;
  using TryBook::countIn;
  using TryBook::countWrongIn;
  using TryBook::liveTries;

  bool migrateJsonState(const std::string& stateFile, const std::string& text);
  // FILE.json-before-sqlite of an earlier conversion, rewritten with its
  // passwords and tokens in their kept forms when it held them in clear.
  bool scrubKeptJson(const std::string& stateFile);

  // The schema and upgrades on the state files' connection (destroyed
  // first).
  std::unique_ptr<Database> db_;
  std::string openError_;
  // Held by a transaction and around every database call: the files' lock.
  std::recursive_mutex& dbMutex_;

  mutable std::mutex mutex_;
  double clockOffset_ = 0;
};

}  // namespace payserver
