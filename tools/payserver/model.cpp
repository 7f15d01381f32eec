#include "tools/payserver/model.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include <openssl/crypto.h>

#include "tools/payserver/bank_card_numbers.h"
#include "tools/payserver/cards/card_record.h"
#include "tools/payserver/owner_files.h"
#include "tools/payserver/passwords.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

namespace {

constexpr const char* kStateSchema =
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS users (mobileNo TEXT PRIMARY KEY, password TEXT, userName TEXT,"
    " realName TEXT, certType TEXT, certPid TEXT, email TEXT, userType TEXT, authenFlag TEXT,"
    " remark TEXT, vipCert TEXT, userIdentify TEXT, token TEXT, acctStatus TEXT,"
    " balance INTEGER NOT NULL DEFAULT 0, cashBalance INTEGER NOT NULL DEFAULT 0,"
    " referrerMobileNo TEXT);"
    "CREATE TABLE IF NOT EXISTS orders (seq INTEGER PRIMARY KEY, orderId TEXT NOT NULL UNIQUE,"
    " mobileNo TEXT, merchantId TEXT, productId TEXT, orderAmt INTEGER, realAmt INTEGER,"
    " orderDesc TEXT, orderRemark TEXT, payTool TEXT, status TEXT, payTransLogNo TEXT);"
    "CREATE TABLE IF NOT EXISTS signatures (orderId TEXT PRIMARY KEY, mobileNo TEXT,"
    " picSign TEXT, pngBytes INTEGER);"
    "CREATE TABLE IF NOT EXISTS mobile_codes (mobileNo TEXT NOT NULL, appType TEXT NOT NULL,"
    " code TEXT NOT NULL, sentAt REAL NOT NULL, expiresAt REAL NOT NULL,"
    " spent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (mobileNo, appType));"
    // (States of earlier versions may also hold a table code_answers: the
    // answers of withdrawals, then known again by their text-message code.
    // Nothing reads it now; it is kept, its codes hashed.)
    "CREATE TABLE IF NOT EXISTS mobile_code_sends (mobileNo TEXT NOT NULL, appType TEXT NOT NULL,"
    " sentAt REAL NOT NULL);"
    "CREATE INDEX IF NOT EXISTS mobile_code_sends_by_number ON mobile_code_sends (mobileNo, sentAt);"
    "CREATE INDEX IF NOT EXISTS mobile_code_sends_by_time ON mobile_code_sends (sentAt);"
    // The one counter of wrong tries (tries.h): a row per kind and subject
    // with wrong tries lately.
    "CREATE TABLE IF NOT EXISTS tries (kind TEXT NOT NULL, subject TEXT NOT NULL,"
    " tries INTEGER NOT NULL, lastWrongAt REAL NOT NULL, PRIMARY KEY (kind, subject));"
    "CREATE INDEX IF NOT EXISTS tries_by_time ON tries (kind, lastWrongAt);"
    "CREATE TABLE IF NOT EXISTS seen_requests (sign TEXT PRIMARY KEY, action TEXT, seenAt REAL);"
    "CREATE INDEX IF NOT EXISTS seen_requests_by_time ON seen_requests (seenAt);"
    "CREATE TABLE IF NOT EXISTS alipay_trades (seq INTEGER PRIMARY KEY, orderId TEXT NOT NULL UNIQUE,"
    " state INTEGER, payCode TEXT, tradeDate TEXT, tradeTime TEXT, price TEXT);"
    "CREATE TABLE IF NOT EXISTS bound_readers (mobileNo TEXT PRIMARY KEY, readers TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS card_balances (mobileNo TEXT PRIMARY KEY, balance INTEGER NOT NULL,"
    " refusal TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS senior_cards (mobileNo TEXT PRIMARY KEY, account TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS gift_packs (seq INTEGER PRIMARY KEY, bagid TEXT NOT NULL UNIQUE,"
    " orderId TEXT, sender TEXT, recever TEXT, amount INTEGER NOT NULL DEFAULT 0, giftpicid TEXT,"
    " sendworid TEXT, status TEXT, sendbagdate TEXT, sendbagtime TEXT, openbagdate TEXT,"
    " openbagtime TEXT, planonintoaccountdate TEXT);"
    "CREATE INDEX IF NOT EXISTS gift_packs_by_status ON gift_packs (status);";

// Columns added after their tables were first written: a state of an
// earlier version gains them when opened (a table it lacks is left out).
struct LaterColumn {
  const char* table;
  const char* column;
  const char* definition;
};
constexpr LaterColumn kLaterColumns[] = {
    {"users", "referrerMobileNo", "TEXT"},
    {"mobile_macs", "wrongTries", "INTEGER NOT NULL DEFAULT 0"},
    {"mobile_macs", "spent", "INTEGER NOT NULL DEFAULT 0"},
    {"payment_answers", "material", "TEXT"},
    {"withdrawal_answers", "material", "TEXT"},
};

// The answers of the payments made and of the withdrawals, each by its
// numbering (numberingFields, actions/actions.h, whose names are the
// columns that key the rows; signature_book.h), each with the
// digests of what its request asked for (`material`, a JSON object of
// field names and digests; NULL in rows kept before there were digests,
// and in the answers of enquiries about a payment or withdrawal never
// received, which answer every later sending as they are).
constexpr const char* kPaymentAnswerSchema =
    "CREATE TABLE IF NOT EXISTS payment_answers (mobileNo TEXT NOT NULL, orderId TEXT NOT NULL,"
    " transLogNo TEXT NOT NULL, action TEXT NOT NULL, answer TEXT NOT NULL, material TEXT,"
    " PRIMARY KEY (mobileNo, orderId, transLogNo, action));"
    "CREATE TABLE IF NOT EXISTS withdrawal_answers (mobileNo TEXT NOT NULL,"
    " transLogNo TEXT NOT NULL, firstSentAt TEXT NOT NULL, answer TEXT NOT NULL, material TEXT,"
    " PRIMARY KEY (mobileNo, transLogNo, firstSentAt));";

// The paid services' records, after the tables above.
constexpr const char* kServiceRecordSchema =
    "CREATE TABLE IF NOT EXISTS service_records (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " kind TEXT NOT NULL, owner TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS service_records_by_owner ON service_records (kind, owner, key);";

double realNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- The database ----

// The state's tables on the state files' connection, their upgrades from
// earlier versions, and the checkpoints of its log.
class Model::Database : public payserver::Book {
 public:
  explicit Database(StateFiles& files) : payserver::Book(files) {}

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

  // Brings the state on the files' connection (made when new) up to
  // date, a state of an earlier version too, its secrets kept under the
  // model's key.
  bool open(StateFiles& files, const Model& model, std::string* error) {
    db_ = files.connection();
    const std::string& path = files.path();
    if (!db_) {
      *error = "the state database " + path + " is not open";
      return false;
    }
    for (const char* sql : {kStateSchema, kServiceRecordSchema, kPaymentAnswerSchema}) {
      if (!exec(sql, nullptr)) {
        *error = "cannot use the state database " + path + ": " + sqlite3_errmsg(db_);
        return false;
      }
    }
    for (const auto& later : kLaterColumns) {
      const std::string add = std::string("ALTER TABLE ") + later.table + " ADD COLUMN " + later.column +
                              " " + later.definition + ";";
      if (hasTable(later.table) && !hasColumn(later.table, later.column) && !exec(add.c_str(), nullptr)) {
        *error = "cannot use the state database " + path + ": " + sqlite3_errmsg(db_);
        return false;
      }
    }
    try {
      if (!keptUnderKey(model)) {
        *error = "the state database " + path +
                 " was kept under another secret key (its key file is not the one given)";
        return false;
      }
      sealed_numbers::makeStateId(*this);
      upgradeCodes();
      hashClearPasswords();
      hashClearTokens(model);
      keyCodes(model);
      moveTriesIntoOneCounter();
      maskKeptCardData();
      sealKeptNumbers(model);
    } catch (const std::exception& e) {
      *error = "cannot upgrade the state database " + path + ": " + e.what();
      return false;
    }
    return true;
  }

  bool hasTable(const std::string& table) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1,
                           &statement, nullptr) != SQLITE_OK)
      return false;
    sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
  }

  // An earlier version kept one code per number, with its wrong tries: it
  // becomes the number's code of its template, its wrong tries those of
  // the template (counted from the code's sending).
  void upgradeCodes() {
    if (!hasTable("mobile_macs")) return;
    const std::string sentAt = "expiresAt - " + std::to_string(static_cast<int>(Model::kMobileMacSeconds));
    inOneTransaction(
        [&] {
          execOrThrow(("INSERT OR REPLACE INTO mobile_codes (mobileNo, appType, code, sentAt, expiresAt, spent)"
                       " SELECT mobileNo, appType, code, " + sentAt + ", expiresAt, spent FROM mobile_macs"
                       " WHERE mobileNo IS NOT NULL AND appType IS NOT NULL AND code IS NOT NULL;").c_str());
          execOrThrow(("INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt)"
                       " SELECT 'mobileMac', mobileNo || ' ' || appType, wrongTries, " + sentAt +
                       " FROM mobile_macs WHERE wrongTries > 0 AND mobileNo IS NOT NULL AND appType IS NOT NULL;")
                          .c_str());
          execOrThrow("DROP TABLE mobile_macs;");
        },
        false);
  }

  // An earlier version kept the login passwords in clear: they are hashed,
  // and the file is rewritten without them.
  void hashClearPasswords() {
    std::vector<std::pair<std::string, std::string>> clear;
    {
      auto q = query("SELECT mobileNo, password FROM users WHERE password IS NOT NULL AND password <> ''");
      while (q.step()) {
        std::string password = q.textAt(1);
        if (!isPasswordHash(password)) clear.emplace_back(q.textAt(0), std::move(password));
      }
    }
    if (clear.empty()) return;
    inOneTransaction(
        [&] {
          for (const auto& [mobileNo, password] : clear) {
            auto q = query("UPDATE users SET password = ? WHERE mobileNo = ?");
            q.text(hashPassword(password)).text(mobileNo);
            q.step();
          }
        },
        true);
  }

  // Whether the state was kept under the model's key: a state keeps a
  // digest of the key's own (which tells nothing of it) from its first
  // opening on. Under another key no session, code or try it keeps would
  // be recognised: such a state is not opened.
  bool keptUnderKey(const Model& model) {
    const std::string check = model.keyedDigest("the key of this state", "");
    {
      auto q = query("SELECT value FROM meta WHERE key = 'secretKeyCheck'");
      if (q.step()) return q.textAt(0) == check;
    }
    auto q = query("INSERT INTO meta (key, value) VALUES ('secretKeyCheck', ?)");
    q.text(check);
    q.step();
    return true;
  }

  // Earlier versions kept the session tokens in clear: each is replaced by
  // its kept form (one way), and the session goes on with the token the
  // member holds. The file is rewritten without them.
  void hashClearTokens(const Model& model) {
    std::vector<std::pair<std::string, std::string>> clear;
    {
      auto q = query("SELECT mobileNo, token FROM users WHERE token IS NOT NULL AND token <> ''");
      while (q.step()) {
        std::string token = q.textAt(1);
        if (!Model::isKeptDigest(token)) clear.emplace_back(q.textAt(0), std::move(token));
      }
    }
    if (clear.empty()) return;
    inOneTransaction(
        [&] {
          for (const auto& [mobileNo, token] : clear) {
            auto q = query("UPDATE users SET token = ? WHERE mobileNo = ?");
            q.text(model.keptToken(token)).text(mobileNo);
            q.step();
          }
        },
        true);
  }

  // Earlier versions kept the text-message codes in clear, and later as
  // PBKDF2 hashes (passwords.h) with their salt, which a copy of the state
  // alone could be searched for all million codes in minutes. A live code
  // kept in clear is kept as codes are now, under the bank's key. A code
  // kept as a PBKDF2 hash cannot be: it is voided, told as expired (a
  // code holds five minutes; the member asks for another). The used codes
  // of withdrawals (code_answers, read by nothing) keep a digest under
  // the key of what was kept, one-way and still distinct. The file is
  // rewritten without the earlier forms.
  void keyCodes(const Model& model) {
    struct Earlier {
      std::string table;
      std::int64_t row = 0;
      std::string mobileNo;
      std::string appType;
      std::string code;
    };
    std::vector<Earlier> earlier;
    for (const char* table : {"mobile_codes", "code_answers"}) {
      if (!hasTable(table) || !hasColumn(table, "code")) continue;
      auto q = query(std::string("SELECT rowid, mobileNo, appType, code FROM ") + table +
                     " WHERE code IS NOT NULL AND code <> ''");
      while (q.step()) {
        std::string code = q.textAt(3);
        if (!Model::isKeptDigest(code)) earlier.push_back({table, q.integerAt(0), q.textAt(1), q.textAt(2), code});
      }
    }
    if (earlier.empty()) return;
    auto isClearCode = [](const std::string& code) {
      return code.size() == 6 && code.find_first_not_of("0123456789") == std::string::npos;
    };
    inOneTransaction(
        [&] {
          for (const auto& e : earlier) {
            if (e.table == "code_answers") {
              auto q = query("UPDATE code_answers SET code = ? WHERE rowid = ?");
              q.text(model.keptCode(e.mobileNo, e.appType, "used " + e.code)).integer(e.row);
              q.step();
            } else if (isClearCode(e.code)) {
              auto q = query("UPDATE mobile_codes SET code = ? WHERE rowid = ?");
              q.text(model.keptCode(e.mobileNo, e.appType, e.code)).integer(e.row);
              q.step();
            } else {
              auto q = query(
                  "UPDATE mobile_codes SET code = '', expiresAt = 0 WHERE rowid = ?");
              q.integer(e.row);
              q.step();
            }
          }
        },
        true);
  }

  // The tables of wrong tries earlier versions kept, and the card data
  // they kept (the section "Wrong tries and card data of earlier
  // versions" below).
  void moveTriesIntoOneCounter();
  void maskKeptCardData();
  // The card and identity numbers earlier versions kept in clear or
  // sealed bound to nothing (the section "Card and identity numbers"
  // below).
  void sealKeptNumbers(const Model& model);

  // Whether the counter holds card rows of an earlier version, kept by a
  // key of the state's own (try_book.cpp): the counter reads them while
  // they count.
  bool oldCardTries = false;

  // Runs `work` as a transaction of its own, dropped when it throws; with
  // `emptyLog`, the write-ahead log is then emptied into the file, so that
  // nothing the work replaced (a secret kept by an earlier version) stays
  // in it.
  void inOneTransaction(const std::function<void()>& work, bool emptyLog) {
    execOrThrow("BEGIN IMMEDIATE;");
    try {
      work();
      execOrThrow("COMMIT;");
    } catch (...) {
      exec("ROLLBACK;", nullptr);
      throw;
    }
    if (emptyLog) execOrThrow("PRAGMA wal_checkpoint(TRUNCATE);");
  }

  // Whether the table has a column of that name.
  bool hasColumn(const std::string& table, const std::string& column) {
    sqlite3_stmt* statement = nullptr;
    std::string sql = "PRAGMA table_info(" + table + ");";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
    bool found = false;
    while (!found && sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* name = sqlite3_column_text(statement, 1);  // cid, name, type ...
      found = name && column == reinterpret_cast<const char*>(name);
    }
    sqlite3_finalize(statement);
    return found;
  }

  bool exec(const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = std::string("database: ") + (message ? message : "failed");
    sqlite3_free(message);
    return false;
  }

  void execOrThrow(const char* sql) {
    std::string error;
    if (!exec(sql, &error)) throw std::runtime_error(error);
  }

  bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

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
    : TryBook(files_, *this),
      UserBook(files_, *this, *this),
      OrderBook(files_),
      SignatureBook(files_, *this),
      RequestLog(logSize),
      CodeBook(files_, *this, *this),
      AlipayBook(files_),
      GiftPackBook(files_),
      ServiceRecordBook(files_),
      ReaderBook(files_, *this),
      dbMutex_(files_.lock()) {
  if (!open(place)) {
    db_.reset();
    files_.disconnect();
  }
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

bool Model::isKeptDigest(std::string_view kept) {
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

bool Model::open(const StatePlace& place) {
  if (place.stateFile.empty()) {
    // In memory, under a key of this process.
    return files_.loadKey({}, &openError_) && files_.connect(&openError_) && openDatabase();
  }
  if (!files_.take(place.stateFile, &openError_)) return false;
  // A state file of the earlier form is JSON text: turned into a database
  // once. It was kept under no key.
  if (auto text = files_.jsonText())
    return files_.loadKey(place.keyFile, &openError_) && migrateJsonState(place.stateFile, *text);
  return files_.connect(&openError_) && files_.loadKey(place.keyFile, &openError_) && openDatabase() &&
         scrubKeptJson(place.stateFile);
}

bool Model::openDatabase() {
  db_ = std::make_unique<Database>(files_);
  if (!db_->open(files_, *this, &openError_)) return false;
  setOldCardTries(db_->oldCardTries);
  if (!files_.inMemory()) db_->checkpointInBackground(files_.path(), dbMutex_);
  return true;
}

namespace {

StateFiles::Transaction openTransaction(Model& model, StateFiles& files) {
  if (!files.connection()) throw std::runtime_error("the state is not open: " + model.openError());
  return StateFiles::Transaction(files);
}

}  // namespace

Model::Transaction::Transaction(Model& model) : transaction_(openTransaction(model, model.files_)) {}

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

// An identity number as the kept text shows it: its last four.
std::string maskedIdentity(const std::string& number) {
  return number.size() <= 4 ? std::string(number.size(), '*')
                            : std::string(number.size() - 4, '*') + number.substr(number.size() - 4);
}

// Whether a user's identity number or an order's card number is in clear.
bool clearIdentity(const platform::Value& user) {
  const std::string certPid = platform::stringOf(user, "certPid");
  return !certPid.empty() && certPid.find('*') == std::string::npos;
}
bool clearCard(const platform::Value& order) {
  return sealed_numbers::isCardNumber(platform::stringOf(order, "orderDesc"));
}

// The JSON text with each user's password and session token in the forms
// the database keeps (`kept`: the hash of each password as written), so
// that nothing in it gives either back, and each identity number and
// order's card number masked (the database keeps them sealed); everything
// else as it was.
platform::Value withoutSecrets(platform::Value state, const Model& model,
                               const std::map<std::string, std::string>& keptPasswords) {
  if (state.is_object() && state.contains("orders") && state["orders"].is_array()) {
    for (auto& o : state["orders"]) {
      if (o.is_object() && clearCard(o)) o["orderDesc"] = cards::maskedCardNumber(platform::stringOf(o, "orderDesc"));
    }
  }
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
      if (clearIdentity(u)) u["certPid"] = maskedIdentity(platform::stringOf(u, "certPid"));
    }
  }
  return state;
}

// Whether the JSON text holds a password, a session token, an identity
// number or an order's card number in clear.
bool holdsSecrets(const platform::Value& state) {
  if (const auto* orders = platform::member(state, "orders"); orders && orders->is_array()) {
    for (const auto& o : *orders) {
      if (clearCard(o)) return true;
    }
  }
  const auto* users = platform::member(state, "users");
  if (!users || !users->is_array()) return false;
  for (const auto& u : *users) {
    const std::string password = platform::stringOf(u, "password");
    const std::string token = platform::stringOf(u, "token");
    if ((!password.empty() && !isPasswordHash(password)) || (!token.empty() && !Model::isKeptDigest(token)) ||
        clearIdentity(u))
      return true;
  }
  return false;
}

// Writes the text kept of the earlier form (mode 0600, put in place whole).
bool writeKeptJson(const std::string& kept, const platform::Value& state, std::string* error) {
  // Replaced only when it is a JSON state the bank kept there before.
  const auto ofItsForm = [](std::string_view held) {
    auto parsed = platform::parseJson(std::string(held));
    return parsed && parsed->is_object();
  };
  std::string why;
  if (replaceOwnFile(kept, state.dump(2) + "\n", std::string::npos, "an earlier state the bank kept", ofItsForm,
                     &why))
    return true;
  *error = "cannot keep the earlier state file: " + why;
  return false;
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
bool Model::migrateJsonState(const std::string& stateFile, const std::string& text) {
  auto state = platform::parseJson(text);
  if (!state || !state->is_object()) {
    openError_ = stateFile + " is neither a state database nor a JSON state file";
    return false;
  }
  const std::string building = stateFile + ".migrating";
  const std::string kept = stateFile + ".json-before-sqlite";
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(building + suffix, ignored);
  StateFiles built(files_.key());
  if (!built.take(building, &openError_) || !built.connect(&openError_)) return false;
  std::map<std::string, std::string> keptPasswords;
  std::size_t userCount = 0;
  std::size_t orderCount = 0;
  {
    Database fresh(built);
    if (!fresh.open(built, *this, &openError_)) return false;
    try {
      fresh.execOrThrow("BEGIN IMMEDIATE;");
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
      fresh.execOrThrow("COMMIT;");
      // Everything in the main file: the database stands alone.
      fresh.execOrThrow("PRAGMA wal_checkpoint(TRUNCATE);");
      // Read back: it holds what the text held.
      auto users = fresh.query("SELECT count(*) FROM users");
      auto orders = fresh.query("SELECT count(*) FROM orders");
      if (!users.step() || !orders.step() || users.integerAt(0) != static_cast<std::int64_t>(userCount) ||
          orders.integerAt(0) != static_cast<std::int64_t>(orderCount))
        throw std::runtime_error("the converted state does not hold what the text held");
    } catch (const std::exception& e) {
      openError_ = std::string("cannot convert ") + stateFile + ": " + e.what();
      return false;
    }
  }
  if (!writeKeptJson(kept, withoutSecrets(*state, *this, keptPasswords), &openError_)) return false;
  if (!files_.replaceWith(built, &openError_)) return false;
  return files_.connect(&openError_) && openDatabase();
}

bool Model::scrubKeptJson(const std::string& stateFile) {
  const std::string kept = stateFile + ".json-before-sqlite";
  std::string why;
  if (!checkOwnerOnlyPath(kept, false, &why)) {
    openError_ = "cannot keep the earlier state file: " + why;
    return false;
  }
  auto text = platform::readFile(kept);
  if (!text) return true;
  auto state = platform::parseJson(*text);
  if (!state || !holdsSecrets(*state)) return true;
  std::map<std::string, std::string> keptPasswords;
  return writeKeptJson(kept, withoutSecrets(*state, *this, keptPasswords), &openError_);
}

// ---- Card and identity numbers ----

std::string Model::sealedCardNumber(const sealed_numbers::Place& place, std::string_view number) const {
  std::lock_guard lock(dbMutex_);
  if (!db_) throw std::runtime_error("the state is not open: " + openError_);
  return sealed_numbers::sealed(files_.key(), sealed_numbers::stateId(*db_), place, number);
}

std::optional<std::string> Model::openedCardNumber(const sealed_numbers::Place& place,
                                                   std::string_view sealed) const {
  std::lock_guard lock(dbMutex_);
  if (!db_) return std::nullopt;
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
// merge keep the number masked, as a statement shows it. Space freed is
// overwritten (secure_delete), and the write-ahead log is emptied into the
// file.
void Model::Database::sealKeptNumbers(const Model& model) {
  const std::string& key = model.files_.key();
  const std::string state = sealed_numbers::stateId(*this);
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
    auto q = query("SELECT DISTINCT kind FROM service_records");
    while (q.step()) kinds.push_back(q.textAt(0));
  }
  for (const std::string& kind : kinds) {
    const bool seals = bank_cards::sealsNumbers(kind);
    const bool masks = kind == bank_cards::kWithdrawalKind || kind == bank_cards::kTradeRecordKind;
    const bool digests = sealed_numbers::keyedByNumber(kind);
    if (!seals && !masks && !digests) continue;
    auto q = query("SELECT id, owner, key, value FROM service_records WHERE kind = ?");
    q.text(kind);
    while (q.step()) {
      const std::int64_t id = q.integerAt(0);
      if (digests && !sealed_numbers::isNumberDigest(q.textAt(2)))
        changes.push_back({"UPDATE service_records SET key = ? WHERE id = ?",
                           {*sealed_numbers::recordKeyDigest(model, kind, q.textAt(2))}, id});
      if (!seals && !masks) continue;
      auto value = platform::parseJson(q.textAt(3));
      if (!value || !value->is_object()) continue;
      if (seals) {
        bool changed = false;
        const std::string owner = q.textAt(1);
        platform::Value upgraded = bank_cards::upgradedRecordValue(key, state, {kind, id, owner}, *value, &changed);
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
    auto q = query("SELECT mobileNo, certPid FROM users WHERE certPid IS NOT NULL AND certPid <> ''");
    while (q.step()) {
      const std::string mobileNo = q.textAt(0);
      const std::string certPid = q.textAt(1);
      if (!sealed_numbers::isSealed(certPid))
        changes.push_back({"UPDATE users SET certPid = ? WHERE mobileNo = ?",
                           {keptIdentityNumber(*this, mobileNo, certPid), mobileNo},
                           std::nullopt});
    }
  }
  {
    auto q = query("SELECT orderId, mobileNo, orderDesc FROM orders WHERE length(orderDesc) BETWEEN 12 AND 19"
                   " AND orderDesc NOT GLOB '*[^0-9]*'");
    while (q.step()) {
      Order order;
      order.orderId = q.textAt(0);
      order.mobileNo = q.textAt(1);
      order.orderDesc = q.textAt(2);
      changes.push_back(
          {"UPDATE orders SET orderDesc = ? WHERE orderId = ?", {keptOrderDescription(*this, order), order.orderId},
           std::nullopt});
    }
  }
  {
    auto q = query("SELECT mobileNo, readers FROM bound_readers");
    while (q.step()) {
      const std::string mobileNo = q.textAt(0);
      if (auto readers = keptBoundReaders(*this, mobileNo, q.textAt(1)))
        changes.push_back({"UPDATE bound_readers SET readers = ? WHERE mobileNo = ?", {*readers, mobileNo},
                           std::nullopt});
    }
  }
  {
    auto q = query("SELECT mobileNo, account FROM senior_cards WHERE account <> ''");
    while (q.step()) {
      const std::string mobileNo = q.textAt(0);
      const std::string account = q.textAt(1);
      if (!sealed_numbers::isSealed(account))
        changes.push_back({"UPDATE senior_cards SET account = ? WHERE mobileNo = ?",
                           {keptSeniorCard(*this, mobileNo, account), mobileNo},
                           std::nullopt});
    }
  }
  if (changes.empty()) return;
  inOneTransaction(
      [&] {
        for (const auto& change : changes) {
          auto q = query(change.sql);
          for (const auto& text : change.texts) q.text(text);
          if (change.id) q.integer(*change.id);
          q.step();
        }
      },
      true);
}

// ---- Wrong tries and card data of earlier versions ----

void Model::Database::moveTriesIntoOneCounter() {
  // A number's password and codes: each row moves as it is.
  if (hasTable("wrong_tries")) {
    inOneTransaction(
        [&] {
          execOrThrow(
              "INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt)"
              " SELECT 'password', mobileNo, tries, lastWrongAt FROM wrong_tries WHERE secret = 'password';"
              "INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt)"
              " SELECT 'mobileMac', mobileNo || ' ' || substr(secret, 11), tries, lastWrongAt FROM wrong_tries"
              " WHERE secret LIKE 'mobileMac %';"
              "DROP TABLE wrong_tries;");
        },
        false);
  }
  // A card's (see kOldCardKind): moved as they are, the key kept while
  // they count.
  if (hasTable("card_tries")) {
    inOneTransaction(
        [&] {
          auto q = query("INSERT OR REPLACE INTO tries (kind, subject, tries, lastWrongAt)"
                         " SELECT ?, card, tries, lastWrongAt FROM card_tries");
          q.text(kOldCardKind);
          q.step();
          execOrThrow("DROP TABLE card_tries;");
        },
        false);
  }
  // While old rows are left they are read, and forgotten as they end (by
  // the server's clock, which is not known yet); without any, the key goes
  // now, and the log is emptied so that it is gone from the files.
  {
    auto q = query("SELECT 1 FROM tries WHERE kind = ? LIMIT 1");
    q.text(kOldCardKind);
    oldCardTries = q.step();
  }
  if (oldCardTries) return;
  bool key = false;
  {
    auto q = query("SELECT 1 FROM meta WHERE key = ?");
    q.text(kOldCardKeyEntry);
    key = q.step();
  }
  if (!key) return;
  inOneTransaction(
      [&] {
        auto q = query("DELETE FROM meta WHERE key = ?");
        q.text(kOldCardKeyEntry);
        q.step();
      },
      true);
}

// An earlier version kept each card payment's card-data string
// (`cardInfo`): the reader's record, which for several reader families
// holds the card number and expiry in clear or as hex. It is replaced by
// what a card payment keeps now (card_payments.h): the record's kind and
// the card number masked. A record that cannot be read (bound to a log
// number no longer known, say) keeps the rest, with the marker "cardData"
// instead of the card data. Space freed is overwritten (secure_delete),
// and the write-ahead log is emptied into the file.
void Model::Database::maskKeptCardData() {
  struct Kept {
    std::int64_t id;
    platform::Value value;
  };
  std::vector<Kept> changed;
  {
    auto q = query(
        "SELECT r.id, r.key, r.value, o.payTransLogNo FROM service_records r"
        " LEFT JOIN orders o ON o.orderId = r.key"
        " WHERE r.kind = 'cardPayment' AND instr(r.value, '\"cardInfo\"') > 0");
    while (q.step()) {
      const std::string orderId = q.textAt(1);
      auto value = platform::parseJson(q.textAt(2));
      if (!value || !value->is_object()) {
        changed.push_back({q.integerAt(0), platform::Value{{"cardData", "removed: unreadable"}}});
        continue;
      }
      const std::string cardInfo = platform::stringOf(*value, "cardInfo");
      value->erase("cardInfo");
      const cards::CardReading reading = cards::readCardRecord(cardInfo, {q.textAt(3), orderId});
      (*value)["cardKind"] = std::string(cards::cardRecordKind(cardInfo));
      if (reading.card)
        (*value)["cardNumber"] = cards::maskedCardNumber(reading.card->cardNumber);
      else
        (*value)["cardData"] = "removed: unreadable";
      changed.push_back({q.integerAt(0), std::move(*value)});
    }
  }
  if (changed.empty()) return;
  inOneTransaction(
      [&] {
        for (const auto& kept : changed) {
          auto q = query("UPDATE service_records SET value = ? WHERE id = ?");
          q.text(kept.value.dump()).integer(kept.id);
          q.step();
        }
      },
      true);
}

}  // namespace payserver
