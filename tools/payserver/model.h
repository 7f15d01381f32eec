// The server's small world, made of books over one owner of the state's
// files (state_files.h), each a book.h in a file pair of its own and a
// member of the model named where it is used: the one counter of wrong
// tries of passwords, codes and cards (tries(): try_book.h, over tries.h),
// the users with their sessions and balances (users(): user_book.h), the
// orders (orders(): order_book.h), the signatures, requests seen and first
// answers (signatures(): signature_book.h), the log of decoded requests
// (requestLog(): request_log.h), the notices (notices(): notice_book.h),
// the text-message codes (codes(): code_book.h), the Alipay trades
// (alipay(): alipay_book.h), the gift packs (giftPacks():
// gift_pack_book.h), the paid services' records (records():
// service_record_book.h), the bound readers and card balances (readers():
// reader_book.h) and the bank's settings, kept in memory (settings():
// settings_book.h). Each book declares its own tables and the upgrades of
// a state of an earlier version beside its statements; the model runs
// them, in its order, as it opens the state. The model itself keeps the
// server's clock, the keyed digests under the state's key and the sealing
// of the card and identity numbers it keeps (sealed_numbers.h); it
// converts the earlier JSON state in model_json_state.cpp. The state is a SQLite database (in memory
// without a state file). (The tests' fault switches are the service's:
// faults.h.) Every member is safe to call from the request threads at
// once.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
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
#include "tools/payserver/settings_book.h"
#include "tools/payserver/signature_book.h"
#include "tools/payserver/state_files.h"
#include "tools/payserver/try_book.h"
#include "tools/payserver/user_book.h"

namespace payserver {

// The books of the state over its files, each a member named where it is
// used (model.orders().payOrder(...)).
class Model final : private Keeper {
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
  // is refused. The log keeps the last `logSize` entries. A state that
  // cannot be opened or converted (one kept under another key than the
  // key file's, or whose key file is missing, say) makes no model: the
  // constructor throws OpenFailure, which tells why.
  struct OpenFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  explicit Model(StatePlace place = {}, std::size_t logSize = RequestLog::kDefaultLogSize);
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
  using Keeper::isKeptDigest;

  // What the state keeps of a number it shows its owner again (a bound
  // bank card's, a repayment's or transfer's card, an identity number):
  // sealed_numbers.h, bound to this state and to the place given. The
  // books seal and open their own rows' numbers; these serve the rest.
  std::string sealedCardNumber(const sealed_numbers::Place& place, std::string_view number) const;
  // The number sealed; nothing when the text is not sealed under this
  // state's key, for this state and place, or was changed.
  std::optional<std::string> openedCardNumber(const sealed_numbers::Place& place, std::string_view sealed) const;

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

  // The books, each named where it is used: model.orders().payOrder(...).
  TryBook& tries() { return tries_; }
  const TryBook& tries() const { return tries_; }
  UserBook& users() { return users_; }
  const UserBook& users() const { return users_; }
  OrderBook& orders() { return orders_; }
  const OrderBook& orders() const { return orders_; }
  SignatureBook& signatures() { return signatures_; }
  const SignatureBook& signatures() const { return signatures_; }
  RequestLog& requestLog() { return requestLog_; }
  const RequestLog& requestLog() const { return requestLog_; }
  const NoticeBook& notices() const { return notices_; }
  CodeBook& codes() { return codes_; }
  const CodeBook& codes() const { return codes_; }
  AlipayBook& alipay() { return alipay_; }
  const AlipayBook& alipay() const { return alipay_; }
  GiftPackBook& giftPacks() { return giftPacks_; }
  const GiftPackBook& giftPacks() const { return giftPacks_; }
  ServiceRecordBook& records() { return records_; }
  const ServiceRecordBook& records() const { return records_; }
  ReaderBook& readers() { return readers_; }
  const ReaderBook& readers() const { return readers_; }
  SettingsBook& settings() { return settings_; }
  const SettingsBook& settings() const { return settings_; }

 private:
  // The books' tables on the state files' connection, and the
  // checkpoints of its log (model.cpp).
  class Database;

  // Each false with the reason in `error`.
  bool open(const StatePlace& place, std::string* error);
  // Opens the books on the connection of the state's files.
  bool openDatabase(std::string* error);
  // Brings the state on the schema's connection (made when new) up to
  // date, a state of an earlier version too, its secrets kept under the
  // model's key: each book's tables, then the check of the key
  // (keptUnderKey), then the books' upgrades, in this order. Tells whether
  // the counter holds card tries of an earlier version
  // (TryBook::moveEarlierTries).
  bool bringUpToDate(const Schema& schema, bool* oldCardTries, std::string* error) const;
  // Whether the state was kept under the model's key. Under another key no
  // session, code or try it keeps would be recognised: such a state is not
  // opened.
  bool keptUnderKey(const Schema& schema) const;
  // The card and identity numbers earlier versions kept in clear or sealed
  // bound to nothing, each sealed in its place (model.cpp).
  void sealKeptNumbers(const Schema& schema) const;

  // The state file of the earlier JSON form, turned into a database
  // (model_json_state.cpp).
  bool migrateJsonState(const std::string& stateFile, const std::string& text, std::string* error);
  // FILE.json-before-sqlite of an earlier conversion, rewritten with its
  // passwords and tokens in their kept forms when it held them in clear.
  bool scrubKeptJson(const std::string& stateFile, std::string* error);

  // The state's files: made before the books over them and gone after
  // them.
  StateFiles files_;

  mutable std::mutex mutex_;
  double clockOffset_ = 0;

  TryBook tries_;
  UserBook users_;
  OrderBook orders_;
  SignatureBook signatures_;
  RequestLog requestLog_;
  NoticeBook notices_;
  CodeBook codes_;
  AlipayBook alipay_;
  GiftPackBook giftPacks_;
  ServiceRecordBook records_;
  ReaderBook readers_;
  SettingsBook settings_;

  // The tables on the state files' connection and the checkpoints of its
  // log (destroyed first: the checkpoints stop before the books and the
  // files go).
  std::unique_ptr<Database> db_;
};

}  // namespace payserver
