#include "tools/payserver/model.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include <openssl/crypto.h>

#include "tools/payserver/bank_card_numbers.h"
#include "tools/payserver/owner_files.h"
#include "tools/payserver/passwords.h"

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
    CodeBook::upgradeOneCodePerNumber(schema);
    UserBook::hashClearPasswords(schema);
    UserBook::hashClearTokens(schema, *this);
    CodeBook::keyCodes(schema, *this);
    *oldCardTries = TryBook::moveEarlierTries(schema);
    ServiceRecordBook::maskKeptCardData(schema);
    ServiceRecordBook::sealBoundCardNumbers(schema);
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

// ---- The state file of the earlier form ----

namespace {

// The JSON text with each user's password and session token in the forms
// the database keeps (`kept`: the hash of each password as written), so
// that nothing in it gives either back; everything else as it was.
platform::Value withoutSecrets(platform::Value state, const Model& model,
                               const std::map<std::string, std::string>& keptPasswords) {
  if (state.is_object() && state.contains("users") && state["users"].is_array()) {
    for (auto& u : state["users"]) {
      if (!u.is_object()) continue;
      const std::string password = platform::stringOf(u, "password");
      if (!password.empty() && !isPasswordHash(password)) {
        auto kept = keptPasswords.find(platform::stringOf(u, "mobileNo"));
        u["password"] = kept != keptPasswords.end() ? kept->second : hashPassword(password);
      }
      const std::string token = platform::stringOf(u, "token");
      if (!token.empty() && !Model::isKeptDigest(token)) u["token"] = model.keptToken(token);
    }
  }
  return state;
}

// Whether the JSON text holds a password or a session token in clear.
bool holdsSecrets(const platform::Value& state) {
  const auto* users = platform::member(state, "users");
  if (!users || !users->is_array()) return false;
  for (const auto& u : *users) {
    const std::string password = platform::stringOf(u, "password");
    const std::string token = platform::stringOf(u, "token");
    if ((!password.empty() && !isPasswordHash(password)) || (!token.empty() && !Model::isKeptDigest(token)))
      return true;
  }
  return false;
}

// Writes the text kept of the earlier form (mode 0600, put in place whole).
bool writeKeptJson(const std::string& kept, const platform::Value& state, std::string* error) {
  std::string why;
  if (!checkOwnerOnlyPath(kept, false, &why)) {
    *error = "cannot keep the earlier state file: " + why;
    return false;
  }
  if (!platform::writeFileAtomically(kept, state.dump(2) + "\n")) {
    *error = "cannot write the earlier state file " + kept;
    return false;
  }
  return true;
}

}  // namespace

// The JSON text is turned into a database beside the state (FILE.migrating,
// taken and locked as the state is), which is read back and put in place
// of the text only once it holds what the text held. The text is kept
// beside it as FILE.json-before-sqlite, as a bank keeps the record it
// converted: whatever the conversion did not carry is still there. Its
// passwords and session tokens are kept as the database keeps them
// (hashed; the digest under the key), so that it gives none back; the
// file it was is overwritten with zeros.
bool Model::migrateJsonState(const std::string& stateFile, const std::string& text,
                             std::string* error) {
  auto state = platform::parseJson(text);
  if (!state || !state->is_object()) {
    *error = stateFile + " is neither a state database nor a JSON state file";
    return false;
  }
  const std::string building = stateFile + ".migrating";
  const std::string kept = stateFile + ".json-before-sqlite";
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(building + suffix, ignored);
  StateFiles built(files_.key());
  if (!built.take(building, error) || !built.connect(error)) return false;
  std::map<std::string, std::string> keptPasswords;
  std::size_t userCount = 0;
  std::size_t orderCount = 0;
  {
    Schema fresh(built);
    bool oldCardTries = false;
    if (!bringUpToDate(fresh, &oldCardTries, error)) return false;
    try {
      fresh.exec("BEGIN IMMEDIATE;");
      if (const auto* users = platform::member(*state, "users"); users && users->is_array()) {
        for (const auto& u : *users) {
          User user;
          for (const auto& field : kUserTextFields)
            user.*field.member = platform::stringOf(u, field.name);
          if (!user.passwordHash.empty() && !isPasswordHash(user.passwordHash))
            user.passwordHash = hashPassword(user.passwordHash);
          if (!user.token.empty() && !isKeptDigest(user.token)) user.token = keptToken(user.token);
          user.balance = platform::int64Of(u, "balance");
          user.cashBalance = platform::int64Of(u, "cashBalance");
          if (user.mobileNo.empty()) continue;
          keptPasswords[user.mobileNo] = user.passwordHash;
          writeUserRow(fresh, user);
          ++userCount;
        }
      }
      if (const auto* orders = platform::member(*state, "orders"); orders && orders->is_array()) {
        for (const auto& o : *orders) {
          Order order;
          order.orderId = platform::stringOf(o, "orderId");
          order.mobileNo = platform::stringOf(o, "mobileNo");
          order.merchantId = platform::stringOf(o, "merchantId");
          order.productId = platform::stringOf(o, "productId");
          order.orderAmt = platform::int64Of(o, "orderAmt");
          order.realAmt = platform::int64Of(o, "realAmt");
          order.orderDesc = platform::stringOf(o, "orderDesc");
          order.orderRemark = platform::stringOf(o, "orderRemark");
          order.payTool = platform::stringOf(o, "payTool");
          order.status = platform::stringOf(o, "status", "created");
          if (order.orderId.empty()) continue;
          insertOrderRow(fresh, order);
          ++orderCount;
        }
      }
      std::int64_t next = platform::int64Of(*state, "nextOrder", 1);
      setNextOrderNumber(fresh, static_cast<std::uint64_t>(next < 1 ? 1 : next));
      fresh.exec("COMMIT;");
      // Everything in the main file: the database stands alone.
      fresh.exec("PRAGMA wal_checkpoint(TRUNCATE);");
      // Read back: it holds what the text held.
      auto users = fresh.query("SELECT count(*) FROM users");
      auto orders = fresh.query("SELECT count(*) FROM orders");
      if (!users.step() || !orders.step() || users.integerAt(0) != static_cast<std::int64_t>(userCount) ||
          orders.integerAt(0) != static_cast<std::int64_t>(orderCount))
        throw std::runtime_error("the converted state does not hold what the text held");
    } catch (const std::exception& e) {
      *error = std::string("cannot convert ") + stateFile + ": " + e.what();
      return false;
    }
  }
  if (!writeKeptJson(kept, withoutSecrets(*state, *this, keptPasswords), error)) return false;
  if (!files_.replaceWith(built, error)) return false;
  return files_.connect(error) && openDatabase(error);
}

bool Model::scrubKeptJson(const std::string& stateFile, std::string* error) {
  const std::string kept = stateFile + ".json-before-sqlite";
  std::string why;
  if (!checkOwnerOnlyPath(kept, false, &why)) {
    *error = "cannot keep the earlier state file: " + why;
    return false;
  }
  auto text = platform::readFile(kept);
  if (!text) return true;
  auto state = platform::parseJson(*text);
  if (!state || !holdsSecrets(*state)) return true;
  std::map<std::string, std::string> keptPasswords;
  return writeKeptJson(kept, withoutSecrets(*state, *this, keptPasswords), error);
}

// ---- Bound bank cards ----

std::string Model::sealedCardNumber(std::string_view number) const {
  return bank_cards::sealedNumber(files_.key(), number);
}

std::optional<std::string> Model::openedCardNumber(std::string_view sealed) const {
  return bank_cards::openedNumber(files_.key(), sealed);
}

}  // namespace payserver
