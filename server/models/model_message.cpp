/*
 * Fetches notices and personal messages, stores them in an SQLite table per owner and hands them
 * to the screens. DataUtil works like an object context: query gives out shared items, edits and
 * queued insertions or deletions stay in memory, and saveContext writes them in one transaction.
 * ModelMessage sends the request with the highest code stored for the owner, and its answer runs
 * through requestFinished and store into DataUtil, after which the waiting callback gets the list.
 * DataUtil, ModelMessage and the highest codes each have their own lock.
 */
#include "server/models/model_message.h"

#include <sqlite3.h>

#include <cstdio>
#include <set>
#include <utility>

#include "platform/foundation/date_format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"

using platform::Value;

namespace {

constexpr const char* kMessageLogTag = "ModelMessage";
// Sent as the highest code when an owner has none stored yet.
constexpr const char* kNoCode = "00000000";
constexpr const char* kAction = "GetPublicNotice";
constexpr const char* kTradeKey = "GetPublicNotice.Req_1111111111_1111111111";
constexpr const char* kMaxMessage = "maxMessage";
constexpr const char* kMaxNotice = "maxNotice";
// Has to equal the user_version at the end of kSchema. If the two differ, a newly made store is
// refused the next time it is opened and is set aside.
constexpr int kSchemaVersion = 1;

// Items of one owner are unique by type and code; the two indexes serve the
// per-user list (sorted by code) and the per-user unread count.
constexpr const char* kSchema =
    "CREATE TABLE MessageList ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " type TEXT NOT NULL DEFAULT '',"
    " noticeCode TEXT NOT NULL DEFAULT '',"
    " noticeTitle TEXT NOT NULL DEFAULT '',"
    " noticeContent TEXT NOT NULL DEFAULT '',"
    " effectTime REAL,"
    " phone TEXT NOT NULL DEFAULT '',"
    " read INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE (phone, type, noticeCode));"
    "CREATE INDEX MessageList_phone_code ON MessageList (phone, noticeCode DESC, id DESC);"
    "CREATE INDEX MessageList_phone_read ON MessageList (phone, read);"
    "PRAGMA user_version = 1;";

std::mutex& maxCodeMutex() {
  static auto* m = new std::mutex();
  return *m;
}

// Decides whether an item needs writing, so a new stored field has to be added here or edits to it
// go unnoticed. The row id is left out because it is not content.
bool sameContent(const MessageList& a, const MessageList& b) {
  return a.type == b.type && a.noticeCode == b.noticeCode && a.noticeTitle == b.noticeTitle &&
         a.noticeContent == b.noticeContent && a.effectTime == b.effectTime && a.phone == b.phone &&
         a.read == b.read;
}

}  // namespace

// ---- DataUtil ----

struct DataUtil::Impl {
  sqlite3* db = nullptr;

  struct Tracked {
    // Weak, so the store does not keep items alive. An edit is written only if someone still holds
    // the item when saveContext runs.
    std::weak_ptr<MessageList> object;
    MessageList saved;  // the values last read or written
  };
  // Items given out, by row id. It makes repeated queries return the same object for the same row.
  std::map<std::int64_t, Tracked> registered;
  // New items waiting for saveContext. They are held strongly, so the caller may drop its own
  // pointer, and they do not appear in query or count before they are saved.
  std::vector<std::shared_ptr<MessageList>> inserted;
  // Row ids waiting to be deleted; query and count already leave them out.
  std::set<std::int64_t> deleted;

  ~Impl() { close(); }

  void close() {
    if (db) sqlite3_close_v2(db);
    // A null handle marks the store as closed, which lets close run repeatedly and lets isOpen
    // tell the state.
    db = nullptr;
  }

  bool exec(const char* sql) {
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      ORIN_LOG(Warning, kMessageLogTag,
               std::string("store: ") + (error ? error : sqlite3_errstr(rc)));
      // sqlite3_exec allocates this message and the caller has to free it; freeing null does
      // nothing.
      sqlite3_free(error);
      return false;
    }
    return true;
  }

  // An integer from a one-value query; nothing when it fails.
  std::optional<std::int64_t> scalar(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return std::nullopt;
    std::optional<std::int64_t> out;
    if (sqlite3_step(stmt) == SQLITE_ROW) out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return out;
  }

  // Opens the file and makes sure it holds this store; false when the file
  // is not a database or holds something else.
  bool open(const std::string& path) {
    close();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      ORIN_LOG(Warning, kMessageLogTag, "store: cannot open " + path);
      // SQLite usually returns a handle even when opening fails, and that handle has to be closed
      // too.
      close();
      return false;
    }
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // SQLite does not read the file when opening it, so a file that is not a database first shows
    // itself in these two queries.
    auto version = scalar("PRAGMA user_version");
    auto tables = scalar("SELECT count(*) FROM sqlite_master");
    if (!version || !tables) {
      close();
      return false;
    }
    if (*version == kSchemaVersion) {
      // The table must answer the columns this code reads.
      sqlite3_stmt* stmt = nullptr;
      // Preparing is enough to make SQLite check the table and column names; the statement is
      // never run.
      bool ok = sqlite3_prepare_v2(db,
                                   "SELECT id, type, noticeCode, noticeTitle, noticeContent,"
                                   " effectTime, phone, read FROM MessageList LIMIT 0",
                                   -1, &stmt, nullptr) == SQLITE_OK;
      sqlite3_finalize(stmt);
      if (!ok) close();
      return ok;
    }
    // Version 0 with no tables means a new or empty file. Version 0 with tables is someone else's
    // database and is refused below.
    if (*version == 0 && *tables == 0) {
      // Tables, indexes and version number are created in one transaction, so an interrupted start
      // leaves the file empty rather than half made. After a failed step, closing the handle drops
      // the open transaction.
      if (exec("BEGIN") && exec(kSchema) && exec("COMMIT")) return true;
      close();
      return false;
    }
    ORIN_LOG(Warning, kMessageLogTag, "store: " + path + " holds another data model");
    close();
    return false;
  }

  // Fields left unset in the query add no condition. A phone with personal true and read false
  // gives " WHERE phone = ?1 AND type = '2' AND read = 0".
  std::string whereClause(const MessageQuery& q) const {
    std::vector<std::string> parts;
    if (q.phone) parts.push_back("phone = ?1");
    if (q.personal) parts.push_back(*q.personal ? "type = '2'" : "type <> '2'");
    if (q.read) parts.push_back(*q.read ? "read <> 0" : "read = 0");
    if (parts.empty()) return {};
    return " WHERE " + platform::text::join(parts, " AND ");
  }

  sqlite3_stmt* prepare(const std::string& sql, const MessageQuery& q) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ORIN_LOG(Warning, kMessageLogTag, std::string("store: ") + sqlite3_errmsg(db));
      return nullptr;
    }
    // The phone is the one value from outside and is bound rather than put into the text. ?1
    // exists only when whereClause saw a phone, so both have to get the same query.
    if (q.phone) sqlite3_bind_text(stmt, 1, q.phone->c_str(), -1, SQLITE_TRANSIENT);
    return stmt;
  }

  static std::string text(sqlite3_stmt* stmt, int column) {
    const unsigned char* t = sqlite3_column_text(stmt, column);
    // sqlite3_column_text gives null for an SQL NULL, and a std::string must not be built from a
    // null pointer.
    return t ? reinterpret_cast<const char*>(t) : "";
  }

  // Positions 1 to 7 are shared by the insert and the update in saveContext, so both statements
  // have to list the columns in this order. The update adds the row id as number 8.
  static void bindItem(sqlite3_stmt* stmt, const MessageList& item) {
    sqlite3_bind_text(stmt, 1, item.type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, item.noticeCode.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, item.noticeTitle.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 4, item.noticeContent.c_str(), -1, SQLITE_TRANSIENT);
    if (item.effectTime)
      sqlite3_bind_double(stmt, 5, *item.effectTime);
    else
      sqlite3_bind_null(stmt, 5);
    sqlite3_bind_text(stmt, 6, item.phone.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 7, item.read ? 1 : 0);
  }

  // Runs a prepared write once; false on failure.
  bool step(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE)
      ORIN_LOG(Warning, kMessageLogTag, std::string("store: ") + sqlite3_errmsg(db));
    // Resetting makes the statement ready for the next item; its old bindings stay until they are
    // bound again.
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE;
  }

  void prune() {
    for (auto it = registered.begin(); it != registered.end();) {
      if (it->second.object.expired())
        it = registered.erase(it);
      else
        ++it;
    }
  }

  // Finds edits by comparing each live item with its saved copy, so holders simply change fields
  // and need not report it. Items marked for deletion are passed over. The pointers put in out
  // keep the items alive during the save.
  bool changedItems(std::vector<std::pair<std::int64_t, std::shared_ptr<MessageList>>>* out) {
    bool any = false;
    for (auto& [id, tracked] : registered) {
      auto object = tracked.object.lock();
      if (!object || deleted.count(id)) continue;
      if (sameContent(*object, tracked.saved)) continue;
      any = true;
      if (out) out->emplace_back(id, object);
    }
    return any;
  }
};

std::string DataUtil::defaultPath() {
  return platform::pathJoin(platform::documentsDirectory(), "Message.sqlite");
}

DataUtil::DataUtil(std::string path) : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
  if (impl_->open(path_)) return;
  // Not this store (damaged, or another data model): keep the file for a
  // look later and start afresh.
  if (platform::fileExists(path_)) {
    std::string aside = path_ + ".unreadable";
    // One set-aside file is kept, so an earlier one makes room for the new one.
    platform::removeItem(aside);
    // If the file cannot be renamed it is removed, because the second open below needs the path
    // free.
    if (std::rename(path_.c_str(), aside.c_str()) != 0) platform::removeItem(path_);
    // These side files belong to the old database; SQLite could otherwise try to apply them to the
    // new one of the same name.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) platform::removeItem(path_ + suffix);
    wasReset_ = true;
    ORIN_LOG(Warning, kMessageLogTag, "store: unreadable file moved to " + aside);
  }
  if (!impl_->open(path_)) ORIN_LOG(Error, kMessageLogTag, "store: cannot create " + path_);
}

DataUtil::~DataUtil() = default;

bool DataUtil::isOpen() const { return impl_->db != nullptr; }

std::vector<std::shared_ptr<MessageList>> DataUtil::query(const MessageQuery& predicate) {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<MessageList>> items;
  if (!impl_->db) return items;
  impl_->prune();
  // Codes are sorted as text, which matches their numeric order while they have equal length:
  // "00000100" comes before "00000099", but "100" would come after "99".
  sqlite3_stmt* stmt = impl_->prepare(
      "SELECT id, type, noticeCode, noticeTitle, noticeContent, effectTime, phone, read"
      " FROM MessageList" +
          impl_->whereClause(predicate) + " ORDER BY noticeCode DESC, id DESC",
      predicate);
  if (!stmt) return items;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::int64_t id = sqlite3_column_int64(stmt, 0);
    // The statement sees saved rows, so pending deletions have to be filtered out here.
    if (impl_->deleted.count(id)) continue;
    auto found = impl_->registered.find(id);
    if (found != impl_->registered.end()) {
      if (auto live = found->second.object.lock()) {
        // The live object is returned as it is, with its unsaved edits, instead of being
        // overwritten from the row. The filter ran on the saved values, so an item marked read but
        // not yet saved still matches a query for unread ones.
        items.push_back(live);
        continue;
      }
    }
    auto item = std::make_shared<MessageList>();
    item->id_ = id;
    item->type = Impl::text(stmt, 1);
    item->noticeCode = Impl::text(stmt, 2);
    item->noticeTitle = Impl::text(stmt, 3);
    item->noticeContent = Impl::text(stmt, 4);
    if (sqlite3_column_type(stmt, 5) != SQLITE_NULL)
      item->effectTime = sqlite3_column_double(stmt, 5);
    item->phone = Impl::text(stmt, 6);
    item->read = sqlite3_column_int(stmt, 7) != 0;
    // The second value is a copy taken now, the baseline that changedItems compares with later.
    impl_->registered[id] = Impl::Tracked{item, *item};
    items.push_back(std::move(item));
  }
  sqlite3_finalize(stmt);
  return items;
}

std::int64_t DataUtil::count(const MessageQuery& predicate) {
  std::lock_guard lock(mutex_);
  if (!impl_->db) return 0;
  // Deleted items not yet saved do not count.
  std::string sql = "SELECT id FROM MessageList" + impl_->whereClause(predicate);
  sqlite3_stmt* stmt = impl_->prepare(sql, predicate);
  if (!stmt) return 0;
  std::int64_t n = 0;
  // Rows are counted one by one because count(*) would include pending deletions.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (!impl_->deleted.count(sqlite3_column_int64(stmt, 0))) ++n;
  }
  sqlite3_finalize(stmt);
  return n;
}

void DataUtil::insertNewObject(std::shared_ptr<MessageList> item) {
  if (!item) return;
  std::lock_guard lock(mutex_);
  impl_->inserted.push_back(std::move(item));
}

// An item still waiting for insertion is just taken off the queue, since it has no row yet.
// Otherwise its row id is noted for saveContext; an id of 0 means no row, and the call does
// nothing.
void DataUtil::deleteNSManagedObject(const std::shared_ptr<MessageList>& item) {
  if (!item) return;
  std::lock_guard lock(mutex_);
  auto& inserted = impl_->inserted;
  for (auto it = inserted.begin(); it != inserted.end(); ++it) {
    if (*it == item) {
      inserted.erase(it);
      return;
    }
  }
  if (item->id_ != 0) impl_->deleted.insert(item->id_);
}

// Writes deletions, edits and insertions in one transaction, and brings the lists in memory up to
// date after the commit has succeeded. On failure it returns false with the queues untouched, so
// the next call tries the same work again. With nothing to write it returns true, even when the
// store is closed.
bool DataUtil::saveContext() {
  std::lock_guard lock(mutex_);
  Impl& s = *impl_;
  std::vector<std::pair<std::int64_t, std::shared_ptr<MessageList>>> changed;
  bool anyChange = s.changedItems(&changed);
  if (!anyChange && s.inserted.empty() && s.deleted.empty()) return true;
  if (!s.db) return false;

  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* remove = nullptr;
  auto finalize = [&] {
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_finalize(remove);
  };
  // What each insertion became: its row, and that row's read state.
  struct Stored {
    std::shared_ptr<MessageList> object;
    std::int64_t id;
    bool read;
  };
  std::vector<Stored> stored;
  // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
  // not halfway through the batch.
  bool ok = s.exec("BEGIN IMMEDIATE");
  if (ok) {
    // An item already stored (same owner, type and code) is delivered
    // again: the newer text replaces the stored one, its read state stays.
    ok = sqlite3_prepare_v2(s.db,
                            "INSERT INTO MessageList (type, noticeCode, noticeTitle,"
                            " noticeContent, effectTime, phone, read) VALUES (?, ?, ?, ?, ?, ?, ?)"
                            " ON CONFLICT (phone, type, noticeCode) DO UPDATE SET"
                            " noticeTitle = excluded.noticeTitle,"
                            " noticeContent = excluded.noticeContent,"
                            " effectTime = excluded.effectTime"
                            " RETURNING id, read",
                            -1, &insert, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(s.db,
                            "UPDATE OR IGNORE MessageList SET type = ?1, noticeCode = ?2,"
                            " noticeTitle = ?3, noticeContent = ?4, effectTime = ?5, phone = ?6,"
                            " read = ?7 WHERE id = ?8",
                            -1, &update, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(s.db, "DELETE FROM MessageList WHERE id = ?", -1, &remove, nullptr) ==
             SQLITE_OK;
  }
  // Deletions go first, so that an item with the same owner, type and code can take the place of a
  // deleted row in the same save.
  for (std::int64_t id : s.deleted) {
    if (!ok) break;
    sqlite3_bind_int64(remove, 1, id);
    ok = s.step(remove);
  }
  for (auto& [id, object] : changed) {
    if (!ok) break;
    Impl::bindItem(update, *object);
    sqlite3_bind_int64(update, 8, id);
    ok = s.step(update);
  }
  for (auto& object : s.inserted) {
    if (!ok) break;
    Impl::bindItem(insert, *object);
    // RETURNING makes the first step yield a row with the id and read state. The second step has
    // to reach the end of the statement before it is reset.
    ok = sqlite3_step(insert) == SQLITE_ROW;
    if (ok) {
      stored.push_back({object, sqlite3_column_int64(insert, 0), sqlite3_column_int(insert, 1) != 0});
      ok = sqlite3_step(insert) == SQLITE_DONE;
    }
    if (!ok) ORIN_LOG(Warning, kMessageLogTag, std::string("store: ") + sqlite3_errmsg(s.db));
    sqlite3_reset(insert);
  }
  // The statements are finished before COMMIT or ROLLBACK, so none is still open when the
  // transaction ends. Those never prepared are null, which sqlite3_finalize accepts.
  finalize();
  if (ok) ok = s.exec("COMMIT");
  if (!ok) {
    if (s.db) s.exec("ROLLBACK");
    return false;
  }
  for (std::int64_t id : s.deleted) {
    auto found = s.registered.find(id);
    if (found != s.registered.end()) {
      // A holder may still have the deleted item. With its id back at 0, deleting it again does
      // nothing.
      if (auto object = found->second.object.lock()) object->id_ = 0;
      s.registered.erase(found);
    }
  }
  s.deleted.clear();
  // The written values become the new baseline; without this the same items would be written again
  // at each save.
  for (auto& [id, object] : changed) s.registered[id].saved = *object;
  for (auto& [object, id, read] : stored) {
    // The insertion may have landed on an existing row that another object already stands for.
    // This also happens when one batch holds the same type and code twice: the first object is
    // registered, and the second finds it here.
    auto found = s.registered.find(id);
    std::shared_ptr<MessageList> live =
        found != s.registered.end() ? found->second.object.lock() : nullptr;
    if (live && live != object) {
      // Someone holds the stored item: it shows the newer text; what was
      // changed on it and not yet saved stays changed.
      for (MessageList* copy : {live.get(), &found->second.saved}) {
        copy->noticeTitle = object->noticeTitle;
        copy->noticeContent = object->noticeContent;
        copy->effectTime = object->effectTime;
      }
      continue;
    }
    object->id_ = id;
    // For a row that already existed this is its stored read state, so a message delivered again
    // does not turn unread.
    object->read = read;
    s.registered[id] = Impl::Tracked{object, *object};
  }
  s.inserted.clear();
  return true;
}

// ---- ModelMessage ----

ModelMessage::ModelMessage() : dataUtil_(std::make_shared<DataUtil>()) {
  // The highest codes say what the store already holds; a store that had
  // to start afresh asks for everything again.
  if (dataUtil_->wasReset()) clearMaxCodes();
}

ModelMessage::~ModelMessage() = default;

// The static methods and the screens share this one instance, and with it one DataUtil, so an item
// edited in one place is the same object in another.
std::shared_ptr<ModelMessage> ModelMessage::shareModelMessage() {
  static platform::Singleton<ModelMessage> s;
  return s.get([] { return std::make_shared<ModelMessage>(); });
}

// The owner under which messages and highest codes are kept; an empty string when no mobile number
// is known.
std::string ModelMessage::sessionMobile() {
  return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
}

// For the owner "A" this gives "A_maxMessage" for personal messages and "A_maxNotice" for notices.
// clearMaxCodes finds the keys by these endings, so both have to change together.
std::string ModelMessage::maxCodeKey(const std::string& owner, bool flag) {
  return owner + "_" + (flag ? kMaxMessage : kMaxNotice);
}

void ModelMessage::setMaxCode(const std::string& owner, const std::string& code, bool flag) {
  std::lock_guard lock(maxCodeMutex());
  auto defaults = platform::UserDefaults::standard();
  defaults->setString(maxCodeKey(owner, flag), code);
  defaults->synchronize();
}

std::string ModelMessage::maxCode(const std::string& owner, bool flag) {
  std::lock_guard lock(maxCodeMutex());
  Value v = platform::UserDefaults::standard()->objectForKey(maxCodeKey(owner, flag));
  if (v.is_null()) return kNoCode;
  return platform::asString(v);
}

void ModelMessage::clearMaxCodes() {
  std::lock_guard lock(maxCodeMutex());
  auto defaults = platform::UserDefaults::standard();
  Value all = defaults->dictionaryRepresentation();
  // Walks a separate copy of the defaults, so removing keys does not disturb the loop. The codes
  // of all owners are cleared, since the lost store held the messages of all of them.
  for (const auto& [key, value] : all.items()) {
    if (platform::text::hasSuffix(key, std::string("_") + kMaxMessage) ||
        platform::text::hasSuffix(key, std::string("_") + kMaxNotice))
      defaults->removeObject(key);
  }
  defaults->synchronize();
}

void ModelMessage::setMessageMaxCode(const std::string& code, bool flag) {
  setMaxCode(sessionMobile(), code, flag);
}

std::string ModelMessage::getMessageMaxCode(bool flag) { return maxCode(sessionMobile(), flag); }

void ModelMessage::oldMessage(bool personal, const MessageCallback& requestMessage) {
  if (!requestMessage) return;
  requestMessage(shareModelMessage()->getMessageList(personal));
}

// The callback can run twice: at once with the stored list, and again after the next stored batch.
// One callback can wait at a time, and a later call replaces it.
void ModelMessage::newMessage(bool personal, MessageCallback requestMessage) {
  oldMessage(personal, requestMessage);
  auto model = shareModelMessage();
  {
    std::lock_guard lock(model->mutex_);
    model->newMessage_ = std::move(requestMessage);
  }
  model->requestMessage(personal);
}

void ModelMessage::requestMessage(bool personal) {
  if (ModelTradeControl::skipByRequest(kTradeKey)) return;
  // The owner is read once and remembered with the request, because another user may have signed
  // in by the time the answer arrives.
  std::string owner = sessionMobile();
  Value params = {
      {"application", kAction},
      {"content_type", personal ? "2" : "1"},
      {"noticeCode", maxCode(owner, personal)},
      {"obj_loading", "正在查询,请稍候..."},
  };
  // shared_from_this needs the object to be held by a shared_ptr, which shareModelMessage
  // provides.
  auto request = PyConn::AsyncRequest(shared_from_this(), PyConn::baseUrl(), params);
  if (request) {
    std::lock_guard lock(mutex_);
    // The key is the request's address, and a later request may get the same one. Both
    // requestFinished and requestFailed therefore remove the entry.
    owners_[request.get()] = owner;
  }
}

void ModelMessage::requestFailed(const std::shared_ptr<net::Request>& request) {
  std::lock_guard lock(mutex_);
  owners_.erase(request.get());
}

void ModelMessage::requestFinished(const std::shared_ptr<net::Request>& request) {
  std::string owner;
  {
    std::lock_guard lock(mutex_);
    auto found = owners_.find(request.get());
    if (found != owners_.end()) {
      owner = found->second;
      owners_.erase(found);
    } else {
      // A request without an entry is credited to the user signed in now.
      owner = sessionMobile();
    }
  }
  ShellServices services = shellServices();
  if (services.stopHUDmessage) services.stopHUDmessage();
  auto answer = PyConn::parseRequest(request);
  if (!answer || platform::stringOf(*answer, "application") != kAction) return;
  if (platform::stringOf(*answer, "respCode") != "0000") {
    if (services.showHUDmessage) services.showHUDmessage(platform::stringOf(*answer, "respDesc"));
    return;
  }
  const Value* result = platform::member(*answer, "result");
  if (!result || platform::stringOf(*result, "resultCode") != "0000") return;
  const Value* bean = platform::member(*answer, "resultBean");
  // A missing resultBean becomes a null value, which store ignores.
  store(bean ? *bean : Value(), owner);
}

void ModelMessage::saveMsgList(const Value& items) { store(items, sessionMobile()); }

// Takes one batch of a single kind: the type of the first item decides which highest code is moved
// and which list the waiting callback gets. An empty batch changes nothing and leaves the callback
// waiting.
void ModelMessage::store(const Value& items, const std::string& owner) {
  if (!items.is_array() || items.empty()) return;
  const Value& first = items.front();
  bool personal = platform::stringOf(first, "type") == "2";
  // The server lists the newest item first: the next request asks for
  // codes after it.
  setMaxCode(owner, platform::stringOf(first, "noticeCode"), personal);
  for (const Value& entry : items) {
    auto item = std::make_shared<MessageList>();
    item->noticeTitle = platform::stringOf(entry, "noticeTitle");
    item->noticeContent = platform::stringOf(entry, "noticeContent");
    item->type = platform::stringOf(entry, "type");
    item->noticeCode = platform::stringOf(entry, "noticeCode");
    // Applies to rows that are new; saveContext puts back the stored state for one that already
    // exists.
    item->read = false;
    item->phone = owner;
    item->effectTime =
        platform::parseDate(platform::stringOf(entry, "effectTime"), "yyyyMMddHHmmss");
    dataUtil_->insertNewObject(std::move(item));
  }
  if (!dataUtil_->saveContext())
    ORIN_LOG(Warning, kMessageLogTag, "store: the batch was not saved");

  MessageCallback pending;
  {
    std::lock_guard lock(mutex_);
    // The callback is taken out under the lock but called after it is released, because it may
    // call newMessage, which takes the same lock.
    pending.swap(newMessage_);
  }
  if (pending) oldMessage(personal, pending);
}

ModelMessage::Items ModelMessage::getMessageList(bool personal) {
  MessageQuery q;
  q.phone = sessionMobile();
  q.personal = personal;
  return dataUtil_->query(q);
}

// Leaves personal unset, so unread notices and personal messages are counted together. An item
// marked read still counts until saveMsg has written it.
std::int64_t ModelMessage::newMessageCount() {
  MessageQuery q;
  q.phone = sessionMobile();
  q.read = false;
  return shareModelMessage()->dataUtil_->count(q);
}

bool ModelMessage::getHaveNew() { return newMessageCount() > 0; }

std::string ModelMessage::getNewMessage() {
  auto model = shareModelMessage();
  // Notices are tried before personal messages. The front item has the highest code of its kind,
  // whether it has been read or not.
  for (bool personal : {false, true}) {
    Items items = model->getMessageList(personal);
    if (!items.empty()) return items.front()->noticeContent;
  }
  return {};
}

void ModelMessage::deleteObject(const std::shared_ptr<MessageList>& item) {
  dataUtil_->deleteNSManagedObject(item);
  // Saving writes the other pending edits as well. If it fails, the item stays hidden from query
  // and count, and the next save tries again.
  if (!dataUtil_->saveContext())
    ORIN_LOG(Warning, kMessageLogTag, "store: the deletion was not saved");
}

// Screens change fields such as read directly on the items and then call this, while they still
// hold those items.
void ModelMessage::saveMsg() {
  if (!dataUtil_->saveContext()) ORIN_LOG(Warning, kMessageLogTag, "store: changes were not saved");
}
