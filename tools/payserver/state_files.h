// The owner of the bank's state as files: the state database, the
// write-ahead log and the index SQLite keeps beside it, the lock that keeps
// a second bank off the state, the secret key the state is kept under, and
// the one database connection with its transactions. The books (model.h)
// work through it and touch none of these themselves.
//
// The files are checked before SQLite opens them (owner_files.h: a link,
// anything but a regular file, a file of another user or one others may
// read is refused, naming it), and never opened or closed behind SQLite
// once it has them: SQLite's locks are POSIX locks, which a process loses
// on a file as soon as it closes any descriptor of it, and without them
// an outside reader of the state (an operator's `sqlite3`) would take
// itself for the last connection and delete the log the bank still writes
// into. The state file is held open from the start to the end of the run
// (one descriptor, never closed while SQLite has the file), and an
// exclusive flock(2) on it keeps a second bank off: flock locks are apart
// from SQLite's, so an outside reader or writer still comes in as SQLite
// lets it.
#pragma once

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/payserver/keyed_hmac.h"

struct sqlite3;
struct sqlite3_stmt;

namespace payserver {

// The state was held by another connection (an outside `sqlite3` writing)
// longer than the bank waits for it, five seconds: the transaction did not
// begin, or did not commit and is dropped. Nothing of it is kept.
class StateBusy : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class StateFiles {
 public:
  // The suffixes of the files SQLite keeps beside a database: its
  // write-ahead log, the log's shared index, and the rollback journal of a
  // database not (yet) in write-ahead logging.
  static constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

  // Whether `path` is named as SQLite names a database's companion: no
  // file of the bank is (a state so named would be taken by SQLite for the
  // log, index or journal of the one beside it, and written into).
  static bool namedAsCompanion(const std::string& path);
  static constexpr const char* kNamedAsCompanion =
      "is named as SQLite names a database's log, index or journal (-wal, -shm, -journal)";

  // What of a state the file at `path` is, by its first bytes or by the
  // lock of a bank that serves it.
  enum class Kind { None, Database, Log, LogIndex, Journal, Served };
  static Kind kindOf(const std::string& path);
  // The kind told in a refusal ("is a state database", ...); empty for None.
  static std::string told(Kind kind);

  // A state in memory under `key` (a key of this process only when empty).
  explicit StateFiles(std::string key = {});
  ~StateFiles();  // the connection is closed first, then the held file
  StateFiles(const StateFiles&) = delete;
  StateFiles& operator=(const StateFiles&) = delete;

  // Takes the state at `stateFile`: checks it and its companions, made
  // empty (0600) when missing, holds it open and locked for this run. A
  // state another bank serves is refused, as is one named as a companion,
  // one that holds a log, index or journal, and one whose companion is a
  // state (a database, or a file another bank holds). False with a
  // one-line reason.
  bool take(const std::string& stateFile, std::string* error);

  // Whether the file taken holds the earlier JSON form (its first
  // character, after blanks, is "{"), and its text.
  std::optional<std::string> jsonText() const;

  // Opens the connection on the taken state (in memory when none was
  // taken): write-ahead logging, syncs at checkpoints, freed space
  // overwritten. The log and index SQLite makes are then checked by their
  // paths. False with a one-line reason.
  bool connect(std::string* error);

  // Loads the key from `keyFile`: made when missing, unless the state was
  // kept under a key already (then the missing key is told: a state is
  // read only with its key, and a new one would find nothing). A key given
  // to the constructor is kept, `keyFile` unread. False with the reason.
  bool loadKey(const std::string& keyFile, std::string* error);

  // Puts the state made beside this one (`built`, taken, its connection
  // closed) in place of this one's file: renamed over it, its lock and
  // descriptor taken over. The file it replaces (the earlier JSON form) is
  // overwritten with zeros and its descriptor closed; SQLite never had it.
  bool replaceWith(StateFiles& built, std::string* error);

  // Closes the connection (the file stays held and locked).
  void disconnect();

  const std::string& path() const { return path_; }  // ":memory:" when none
  bool inMemory() const { return fd_ < 0; }
  sqlite3* connection() const { return db_; }
  const std::string& key() const { return key_; }
  // HMAC-SHA256 under the key, its blocks hashed once (for the many
  // digests the books take under it).
  const KeyedHmac& keyed() const { return keyed_; }
  // Held by a transaction and around every use of the connection.
  std::recursive_mutex& lock() const { return lock_; }

  // One request's changes as one database transaction (BEGIN IMMEDIATE).
  // While it lives, the calling thread holds the state alone (other
  // threads wait); commit() keeps the changes, the end of the scope
  // without it drops them. Throws when the state is not open, and
  // StateBusy when another connection holds it too long.
  class Transaction {
   public:
    explicit Transaction(StateFiles& files);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    StateFiles& files_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool open_ = false;
  };

 private:
  // Whether the state keeps the check of a key (it was kept under one).
  bool keptUnderAKey() const;
  void step(sqlite3_stmt* statement) const;

  std::string path_ = ":memory:";
  int fd_ = -1;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  std::string key_;
  KeyedHmac keyed_{key_};  // made again whenever key_ changes
  bool keyGiven_ = false;
  mutable std::recursive_mutex lock_;
};

}  // namespace payserver
