#include "tools/payserver/state_files.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"
#include "tools/payserver/owner_files.h"

namespace payserver {

namespace {

// Reads `size` bytes of the file from `offset`, fewer at its end.
std::string readAt(int fd, off_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes.data() + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Makes a rename in the directory of `path` durable.
void syncDirectoryOf(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) return nullptr;
  return statement;
}

// The kind of a file of SQLite by its first bytes: a database's header,
// a write-ahead log's magic number (either byte order of its checksums), a
// log index's header (its version, written twice over, in this machine's
// byte order), a rollback journal's magic number.
StateFiles::Kind kindOfBytes(std::string_view head) {
  using Kind = StateFiles::Kind;
  auto startsWithBytes = [&](std::initializer_list<unsigned char> bytes) {
    return head.size() >= bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), head.begin(),
                      [](unsigned char byte, char held) { return byte == static_cast<unsigned char>(held); });
  };
  if (head.starts_with(std::string_view("SQLite format 3\0", 16))) return Kind::Database;
  if (startsWithBytes({0x37, 0x7f, 0x06, 0x82}) || startsWithBytes({0x37, 0x7f, 0x06, 0x83})) return Kind::Log;
  if (startsWithBytes({0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7})) return Kind::Journal;
  constexpr std::uint32_t kIndexVersion = 3007000;
  std::uint32_t version = 0;
  if (head.size() >= 96 && head.substr(0, 48) == head.substr(48, 48)) {
    std::memcpy(&version, head.data(), sizeof version);
    if (version == kIndexVersion) return Kind::LogIndex;
  }
  return Kind::None;
}

}  // namespace

bool StateFiles::namedAsCompanion(const std::string& path) {
  const std::string_view name(path);
  for (const char* companion : kCompanions)
    if (name.ends_with(companion)) return true;
  return false;
}

StateFiles::Kind StateFiles::kindOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Kind::None;
  struct stat status {};
  Kind kind = Kind::None;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    kind = kindOfBytes(readAt(fd, 0, 100));
    // A state is held with an exclusive flock(2) by the bank that serves
    // it, even before SQLite has written a byte into it.
    if (kind == Kind::None && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) kind = Kind::Served;
  }
  ::close(fd);
  return kind;
}

std::string StateFiles::told(Kind kind) {
  switch (kind) {
    case Kind::None:
      return {};
    case Kind::Database:
      return "is a state database";
    case Kind::Log:
      return "is the write-ahead log of a state";
    case Kind::LogIndex:
      return "is the index of a state's log";
    case Kind::Journal:
      return "is the rollback journal of a state";
    case Kind::Served:
      return "is a state another bank serves";
  }
  return {};
}

StateFiles::StateFiles(std::string key) : key_(std::move(key)), keyGiven_(!key_.empty()) {}

StateFiles::~StateFiles() {
  disconnect();
  if (fd_ >= 0) ::close(fd_);
  OPENSSL_cleanse(key_.data(), key_.size());
}

bool StateFiles::take(const std::string& stateFile, std::string* error) {
  if (namedAsCompanion(stateFile)) {
    *error = "cannot use the state file: " + stateFile + " " + kNamedAsCompanion + ": refused";
    return false;
  }
  // A companion that is a state itself (a database, or one another bank
  // holds) would be written over by SQLite as this state's: refused
  // before anything is made.
  for (const char* companion : kCompanions) {
    const std::string path = stateFile + companion;
    if (const Kind kind = kindOf(path); kind == Kind::Database || kind == Kind::Served) {
      *error = "cannot use the state file: its companion " + path + " " + told(kind) + ": refused";
      return false;
    }
  }
  std::string why;
  const int fd = openOwnerOnly(stateFile, true, &why);
  if (fd < 0) {
    *error = "cannot use the state file: " + why;
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    ::close(fd);
    *error = reason == EWOULDBLOCK
                 ? "the state " + stateFile + " is served by another bank already (it holds the state's lock): refused"
                 : "cannot lock the state " + stateFile + ": " + std::strerror(reason);
    return false;
  }
  // A log, index or journal of another state under another name: SQLite
  // would take it for a database and write one into it.
  if (const Kind kind = kindOfBytes(readAt(fd, 0, 100));
      kind == Kind::Log || kind == Kind::LogIndex || kind == Kind::Journal) {
    ::close(fd);
    *error = "cannot use the state file: " + stateFile + " " + told(kind) + ": refused";
    return false;
  }
  // Nothing of this process has the log or the index open yet: they may
  // be opened to be checked, and closed.
  for (const char* companion : kCompanions) {
    if (!ensureOwnerOnlyFile(stateFile + companion, false, &why)) {
      ::close(fd);
      *error = "cannot use the state file: " + why;
      return false;
    }
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = stateFile;
  return true;
}

std::optional<std::string> StateFiles::jsonText() const {
  if (fd_ < 0) return std::nullopt;
  const std::string head = readAt(fd_, 0, 4096);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || head[first] != '{') return std::nullopt;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return std::nullopt;
  return readAt(fd_, 0, static_cast<std::size_t>(status.st_size));
}

bool StateFiles::connect(std::string* error) {
  disconnect();
  auto fail = [&](const std::string& what) {
    *error = what + " " + path_ + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    disconnect();
    return false;
  };
  // A symbolic link in place of the file is refused (it was checked, and
  // is held: this is for one put there since).
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) return fail("cannot open the state database");
  sqlite3_busy_timeout(db_, 5000);
  // Write-ahead logging: a commit appends to the log instead of
  // rewriting pages, and costs the same however large the state is.
  // Freed space is overwritten, so that nothing replaced (a password
  // kept in clear by an earlier version) lingers in the file.
  for (const char* sql : {"PRAGMA journal_mode = WAL;", "PRAGMA synchronous = NORMAL;", "PRAGMA secure_delete = ON;"}) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return fail("cannot use the state database");
  }
  begin_ = prepare(db_, "BEGIN IMMEDIATE;");
  commit_ = prepare(db_, "COMMIT;");
  rollback_ = prepare(db_, "ROLLBACK;");
  if (!begin_ || !commit_ || !rollback_) return fail("cannot use the state database");
  if (!inMemory()) {
    // A read makes SQLite open the log and the index; they are checked by
    // their names alone now that SQLite holds them.
    keptUnderAKey();
    std::string why;
    for (const char* companion : kCompanions) {
      if (!checkOwnerOnlyPath(path_ + companion, true, &why)) {
        *error = "cannot use the state file: " + why;
        disconnect();
        return false;
      }
    }
  }
  return true;
}

void StateFiles::disconnect() {
  for (sqlite3_stmt** statement : {&begin_, &commit_, &rollback_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool StateFiles::keptUnderAKey() const {
  if (!db_) return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT 1 FROM meta WHERE key = 'secretKeyCheck'", -1, &statement, nullptr) !=
      SQLITE_OK)
    return false;
  const bool kept = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  return kept;
}

bool StateFiles::loadKey(const std::string& keyFile, std::string* error) {
  if (keyGiven_) return true;
  if (inMemory() || keyFile.empty()) {
    // A key of this process only: what it keeps goes with it.
    const auto made = platform::bytes::randomBytes(32);
    key_.assign(made.begin(), made.end());
    keyed_ = KeyedHmac(key_);
    return true;
  }
  const bool kept = keptUnderAKey();
  struct stat status {};
  if (kept && ::lstat(keyFile.c_str(), &status) != 0 && errno == ENOENT) {
    *error = "the secret key " + keyFile + " is missing, and the state " + path_ +
             " was kept under one: restore the key kept with it (a state is read only with its key)";
    return false;
  }
  auto loaded = loadSecretKey(keyFile, !kept, error);
  if (!loaded) return false;
  key_ = std::move(*loaded);
  keyed_ = KeyedHmac(key_);
  return true;
}

bool StateFiles::replaceWith(StateFiles& built, std::string* error) {
  built.disconnect();
  if (::rename(built.path_.c_str(), path_.c_str()) != 0) {
    *error = "cannot put the converted state in place of " + path_ + ": " + std::strerror(errno);
    return false;
  }
  syncDirectoryOf(path_);
  // The file replaced is gone from the folder; what it held is
  // overwritten too, so that its blocks do not keep it.
  struct stat status {};
  if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && status.st_size > 0) {
    const std::vector<char> zeros(static_cast<std::size_t>(status.st_size), '\0');
    if (::pwrite(fd_, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size())) ::fdatasync(fd_);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = built.fd_;
  built.fd_ = -1;
  built.path_ = ":memory:";
  return true;
}

void StateFiles::step(sqlite3_stmt* statement) const {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
    sqlite3_reset(statement);
    return;
  }
  std::string why = std::string("database: ") + sqlite3_errmsg(db_);
  sqlite3_reset(statement);
  if ((rc & 0xFF) == SQLITE_BUSY) throw StateBusy(why);
  throw std::runtime_error(why);
}

StateFiles::Transaction::Transaction(StateFiles& files) : files_(files), lock_(files.lock_) {
  if (!files_.db_) throw std::runtime_error("the state is not open");
  files_.step(files_.begin_);
  open_ = true;
}

StateFiles::Transaction::~Transaction() {
  if (!open_) return;
  sqlite3_step(files_.rollback_);
  sqlite3_reset(files_.rollback_);
}

void StateFiles::Transaction::commit() {
  if (!open_) return;
  files_.step(files_.commit_);
  open_ = false;
}

}  // namespace payserver
