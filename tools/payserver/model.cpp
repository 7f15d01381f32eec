#include "tools/payserver/model.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "tools/payserver/bank_card_numbers.h"
#include "tools/payserver/passwords.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

namespace {

// The state's own table: the number the next order gets (order_book.h),
// the check of the key it is kept under (keptUnderKey), the key of the
// card tries of an earlier version (try_book.h).
constexpr const char* kMetaSchema = "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);";

double realNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- The database ----

// The state's tables on the state files' connection (Schema), and the
// checkpoints of its log.
class Model::Database : public Schema {
 public:
  explicit Database(StateFiles& files) : Schema(files), db_(files.connection()) {}

  ~Database() {
    stopCheckpoints();
    // The statements go with the book; the connection is the state
    // files' own: they close it.
  }

  // From now on the write-ahead log is copied into the database file (a
  // checkpoint) by a thread of its own on a connection of its own, once a
  // commit leaves kCheckpointFrames pages or more in the log; no request
  // does it. A checkpoint makes the log and the file durable (two syncs of
  // the disk, some milliseconds) and copies some megabytes: done by the
  // request whose commit filled the log, as SQLite does by default, it held
  // the state's lock all that time, and every request waited. Copied from
  // aside, it holds no lock and no request waits for it: commits append to
  // the log meanwhile, each written to the log, as before, by the time its
  // request is answered. The log starts again from its beginning only once
  // a checkpoint has copied all of it before a transaction begins, which
  // requests that follow each other without a pause never leave time for:
  // once it holds kCatchUpFrames, the checkpointing thread copies the last
  // commits holding `stateLock` (the lock of the model's transactions),
  // which costs the requests a sync of the disk that much more seldom.
  // Without a connection of its own (the file cannot be opened twice) the
  // requests checkpoint, as before.
  void checkpointInBackground(const std::string& path, std::recursive_mutex& stateLock) {
    sqlite3* own = nullptr;
    if (sqlite3_open_v2(path.c_str(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK ||
        sqlite3_exec(own, "PRAGMA synchronous = NORMAL;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(own);
      return;
    }
    checkpointer_ = std::thread([this, own, &stateLock] { checkpointWhenDue(own, stateLock); });
    // Replaces SQLite's own checkpoint after commits.
    sqlite3_wal_hook(db_, &Database::afterCommit, this);
  }

  // How many pages in the write-ahead log call for a checkpoint (SQLite's
  // own default).
  static constexpr int kCheckpointFrames = 1000;
  static constexpr int kCatchUpFrames = 10 * kCheckpointFrames;

 private:
  // After each commit, with the pages in the log: a checkpoint is due
  // once kCheckpointFrames of them were not copied by the last one (all
  // of them, when the log started again since).
  static int afterCommit(void* self, sqlite3*, const char*, int frames) {
    auto* database = static_cast<Database*>(self);
    int copied = database->copiedFrames_.load(std::memory_order_relaxed);
    if (copied > frames) copied = 0;
    if (frames - copied >= kCheckpointFrames) {
      {
        std::lock_guard lock(database->checkpointMutex_);
        database->checkpointDue_ = true;
      }
      database->checkpointWanted_.notify_one();
    }
    return SQLITE_OK;
  }

  // The checkpointing thread: a passive checkpoint (it waits for no reader
  // or writer, and copies what is committed) whenever one is due.
  void checkpointWhenDue(sqlite3* own, std::recursive_mutex& stateLock) {
    std::unique_lock lock(checkpointMutex_);
    for (;;) {
      checkpointWanted_.wait(lock, [&] { return checkpointDue_ || stopping_; });
      if (stopping_) break;
      checkpointDue_ = false;
      lock.unlock();
      int logFrames = 0;
      int copied = 0;
      sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
      if (logFrames >= kCatchUpFrames) {
        std::lock_guard state(stateLock);
        sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
      }
      copiedFrames_.store(copied, std::memory_order_relaxed);
      lock.lock();
    }
    lock.unlock();
    sqlite3_close_v2(own);
  }

  void stopCheckpoints() {
    if (!checkpointer_.joinable()) return;
    {
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointWanted_.notify_one();
    checkpointer_.join();
    sqlite3_wal_hook(db_, nullptr, nullptr);
  }

  sqlite3* db_ = nullptr;
  std::thread checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWanted_;
  bool checkpointDue_ = false;
  bool stopping_ = false;
  // The pages of the log the last checkpoint had copied.
  std::atomic<int> copiedFrames_{0};
};

Model::Model(StatePlace place, std::size_t logSize)
    : tries_(files_, *this),
      users_(files_, *this, tries_),
      orders_(files_),
      signatures_(files_, *this),
      requestLog_(logSize),
      codes_(files_, *this, tries_),
      alipay_(files_),
      giftPacks_(files_),
      records_(files_),
      readers_(files_, users_) {
  std::string error;
  if (!open(place, &error)) throw OpenFailure(error);
  // Made now, so that the first check of a number without an account
  // costs what every other check costs.
  standInPasswordHash();
}

Model::~Model() = default;

std::string Model::keyedDigest(std::string_view purpose, std::string_view text) const {
  std::string message(purpose);
  message += '\0';
  message += text;
  return files_.keyed().hex(message);
}

namespace {

constexpr const char* kKeptDigestPrefix = "hmac-sha256$";

}  // namespace

bool Keeper::isKeptDigest(std::string_view kept) {
  const std::string_view prefix(kKeptDigestPrefix);
  return kept.size() == prefix.size() + 64 && kept.starts_with(prefix) &&
         kept.find_first_not_of("0123456789abcdef", prefix.size()) == std::string_view::npos;
}

std::string Model::keptToken(std::string_view token) const {
  return kKeptDigestPrefix + keyedDigest("session token", token);
}

std::string Model::keptCode(std::string_view mobileNo, std::string_view appType, std::string_view code) const {
  std::string context(mobileNo);
  context += '\0';
  context += appType;
  context += '\0';
  context += code;
  return kKeptDigestPrefix + keyedDigest("text-message code", context);
}

bool Model::open(const StatePlace& place, std::string* error) {
  if (place.stateFile.empty()) {
    // In memory, under a key of this process.
    return files_.loadKey({}, error) && files_.connect(error) && openDatabase(error);
  }
  if (!files_.take(place.stateFile, error)) return false;
  // A state file of the earlier form is JSON text: turned into a database
  // once. It was kept under no key.
  if (auto text = files_.jsonText())
    return files_.loadKey(place.keyFile, error) && migrateJsonState(place.stateFile, *text, error);
  return files_.connect(error) && files_.loadKey(place.keyFile, error) && openDatabase(error) &&
         scrubKeptJson(place.stateFile, error);
}

bool Model::bringUpToDate(const Schema& schema, bool* oldCardTries, std::string* error) const {
  try {
    schema.exec(kMetaSchema);
    TryBook::createTables(schema);
    UserBook::createTables(schema);
    OrderBook::createTables(schema);
    SignatureBook::createTables(schema);
    CodeBook::createTables(schema);
    AlipayBook::createTables(schema);
    GiftPackBook::createTables(schema);
    ServiceRecordBook::createTables(schema);
    ReaderBook::createTables(schema);
  } catch (const std::exception&) {
    *error = "cannot use the state database " + schema.path() + ": " + schema.lastError();
    return false;
  }
  try {
    if (!keptUnderKey(schema)) {
      *error = "the state database " + schema.path() +
               " was kept under another secret key (its key file is not the one given)";
      return false;
    }
    sealed_numbers::makeStateId(schema);
    CodeBook::upgradeOneCodePerNumber(schema);
    SignatureBook::moveEarlierSeenRequests(schema);
    UserBook::hashClearPasswords(schema);
    UserBook::hashClearTokens(schema, *this);
    CodeBook::keyCodes(schema, *this);
    *oldCardTries = TryBook::moveEarlierTries(schema);
    ServiceRecordBook::maskKeptCardData(schema);
    sealKeptNumbers(schema);
  } catch (const std::exception& e) {
    *error = "cannot upgrade the state database " + schema.path() + ": " + e.what();
    return false;
  }
  return true;
}

// A state keeps a digest of the key's own (which tells nothing of it) from
// its first opening on.
bool Model::keptUnderKey(const Schema& schema) const {
  const std::string check = keyedDigest("the key of this state", "");
  {
    auto q = schema.query("SELECT value FROM meta WHERE key = 'secretKeyCheck'");
    if (q.step()) return q.textAt(0) == check;
  }
  auto q = schema.query("INSERT INTO meta (key, value) VALUES ('secretKeyCheck', ?)");
  q.text(check);
  q.step();
  return true;
}

bool Model::openDatabase(std::string* error) {
  db_ = std::make_unique<Database>(files_);
  bool oldCardTries = false;
  if (!bringUpToDate(*db_, &oldCardTries, error)) return false;
  tries_.setOldCardTries(oldCardTries);
  if (!files_.inMemory()) db_->checkpointInBackground(files_.path(), files_.lock());
  return true;
}

Model::Transaction::Transaction(Model& model) : transaction_(model.files_) {}

Model::Transaction::~Transaction() = default;

void Model::Transaction::commit() { transaction_.commit(); }

double Model::now() const {
  std::lock_guard lock(mutex_);
  return realNow() + clockOffset_;
}

void Model::setNow(double secondsSinceEpoch) {
  std::lock_guard lock(mutex_);
  clockOffset_ = secondsSinceEpoch - realNow();
}

// ---- Card and identity numbers ----

std::string Model::sealedCardNumber(const sealed_numbers::Place& place, std::string_view number) const {
  std::lock_guard lock(files_.lock());
  return sealed_numbers::sealed(files_.key(), sealed_numbers::stateId(*db_), place, number);
}

std::optional<std::string> Model::openedCardNumber(const sealed_numbers::Place& place,
                                                   std::string_view sealed) const {
  std::lock_guard lock(files_.lock());
  return sealed_numbers::opened(files_.key(), sealed_numbers::stateId(*db_), place, sealed);
}

// Earlier versions kept in clear each bound card's number, the card of
// each repayment or transfer (in its order's description and its paid
// effect), the member's identity number, each frequent passenger's and
// traveller's, the card of a senior certification, each credit card told
// to be repaid in real time, the number and password of each voucher and
// shopping card bought, each prepaid card's number (the key of its record
// too) and each card bound to a reader; and each withdrawal's card number
// in the withdrawal and in the member's transactions, and each prepaid
// card merged in the member's transactions. Later versions sealed the
// bound cards' numbers bound to nothing. Each number is now sealed in its
// place (sealed_numbers.h), a record looked up by a number (a credit card
// told of, a prepaid card) keyed by its digest, and a withdrawal and a
// merge keep the number masked, as a statement shows it; a prepaid card's
// password an earlier version kept in clear is hashed. Space freed is
// overwritten (secure_delete), and the write-ahead log is emptied into the
// file.
void Model::sealKeptNumbers(const Schema& schema) const {
  const std::string& key = schema.secretKey();
  const std::string state = sealed_numbers::stateId(schema);
  // A statement with its texts, and the number of its record when it
  // changes one.
  struct Change {
    const char* sql;
    std::vector<std::string> texts;
    std::optional<std::int64_t> id;
  };
  std::vector<Change> changes;
  auto changedRecord = [&](std::int64_t id, const platform::Value& value) {
    changes.push_back({"UPDATE service_records SET value = ? WHERE id = ?", {value.dump()}, id});
  };
  std::vector<std::string> kinds;
  {
    auto q = schema.query("SELECT DISTINCT kind FROM service_records");
    while (q.step()) kinds.push_back(q.textAt(0));
  }
  for (const std::string& kind : kinds) {
    const bool seals = bank_cards::sealsNumbers(kind);
    const bool masks = kind == bank_cards::kWithdrawalKind || kind == bank_cards::kTradeRecordKind;
    const bool digests = sealed_numbers::keyedByNumber(kind);
    if (!seals && !masks && !digests) continue;
    auto q = schema.query("SELECT id, owner, key, value FROM service_records WHERE kind = ?");
    q.text(kind);
    while (q.step()) {
      const std::int64_t id = q.integerAt(0);
      if (digests && !sealed_numbers::isNumberDigest(q.textAt(2)))
        changes.push_back({"UPDATE service_records SET key = ? WHERE id = ?",
                           {*sealed_numbers::recordKeyDigest(*this, kind, q.textAt(2))}, id});
      if (!seals && !masks) continue;
      auto value = platform::parseJson(q.textAt(3));
      if (!value || !value->is_object()) continue;
      if (seals) {
        bool changed = false;
        const std::string owner = q.textAt(1);
        platform::Value upgraded = bank_cards::upgradedRecordValue(key, state, {kind, id, owner}, *value, &changed);
        // A prepaid card's password is kept hashed, as a login password is.
        const std::string password = platform::stringOf(upgraded, "cardPassword");
        if (kind == bank_cards::kPrepaidCardKind && !password.empty() && !isPasswordHash(password)) {
          upgraded["cardPassword"] = hashPassword(password);
          changed = true;
        }
        if (changed) changedRecord(id, upgraded);
        continue;
      }
      const char* field = kind == bank_cards::kTradeRecordKind ? "account2" : "accountNo";
      const std::string number = platform::stringOf(*value, field);
      bool masked = false;
      if (bank_cards::isClearNumber(number)) {
        (*value)[field] = cards::maskedCardNumber(number);
        masked = true;
      }
      // A prepaid card's merge names the card merged.
      const std::string merged = platform::stringOf(*value, "account");
      if (kind == bank_cards::kTradeRecordKind &&
          platform::stringOf(*value, "payType") == bank_cards::kPrepaidCardMergePayType && !merged.empty() &&
          merged.find_first_not_of("0123456789") == std::string::npos) {
        (*value)["account"] = cards::maskedCardNumber(merged);
        masked = true;
      }
      if (masked) changedRecord(id, *value);
    }
  }
  {
    auto q = schema.query("SELECT mobileNo, certPid FROM users WHERE certPid IS NOT NULL AND certPid <> ''");
    while (q.step()) {
      const std::string mobileNo = q.textAt(0);
      const std::string certPid = q.textAt(1);
      if (!sealed_numbers::isSealed(certPid))
        changes.push_back({"UPDATE users SET certPid = ? WHERE mobileNo = ?",
                           {keptIdentityNumber(schema, mobileNo, certPid), mobileNo},
                           std::nullopt});
    }
  }
  {
    auto q = schema.query("SELECT orderId, mobileNo, orderDesc FROM orders WHERE length(orderDesc) BETWEEN 12 AND 19"
                   " AND orderDesc NOT GLOB '*[^0-9]*'");
    while (q.step()) {
      Order order;
      order.orderId = q.textAt(0);
      order.mobileNo = q.textAt(1);
      order.orderDesc = q.textAt(2);
      changes.push_back(
          {"UPDATE orders SET orderDesc = ? WHERE orderId = ?", {keptOrderDescription(schema, order), order.orderId},
           std::nullopt});
    }
  }
  {
    auto q = schema.query("SELECT mobileNo, readers FROM bound_readers");
    while (q.step()) {
      const std::string mobileNo = q.textAt(0);
      if (auto readers = keptBoundReaders(schema, mobileNo, q.textAt(1)))
        changes.push_back({"UPDATE bound_readers SET readers = ? WHERE mobileNo = ?", {*readers, mobileNo},
                           std::nullopt});
    }
  }
  {
    auto q = schema.query("SELECT mobileNo, account FROM senior_cards WHERE account <> ''");
    while (q.step()) {
      const std::string mobileNo = q.textAt(0);
      const std::string account = q.textAt(1);
      if (!sealed_numbers::isSealed(account))
        changes.push_back({"UPDATE senior_cards SET account = ? WHERE mobileNo = ?",
                           {keptSeniorCard(schema, mobileNo, account), mobileNo},
                           std::nullopt});
    }
  }
  if (changes.empty()) return;
  schema.inOneTransaction(
      [&] {
        for (const auto& change : changes) {
          auto q = schema.query(change.sql);
          for (const auto& text : change.texts) q.text(text);
          if (change.id) q.integer(*change.id);
          q.step();
        }
      },
      true);
}

}  // namespace payserver
