// What every book of the bank's state (model.h) stands on: the state's
// files with their one connection and lock (state_files.h), and the
// book's own prepared statements on that connection. A failing statement
// throws: the request's transaction is then dropped and the request
// answered with an error.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/payserver/state_files.h"

struct sqlite3_stmt;

namespace payserver {

class Book {
 public:
  class Query {
   public:
    explicit Query(sqlite3_stmt* statement) : statement_(statement) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    Query& text(const std::string& value);
    Query& integer(std::int64_t value);
    Query& real(double value);
    Query& null();
    // True with a row to read, false when the statement is done.
    bool step();
    std::string textAt(int column) const;
    std::int64_t integerAt(int column) const;
    double realAt(int column) const;

   private:
    void check(int rc);
    sqlite3_stmt* statement_;
    int bound_ = 0;
  };

  // A piece of work that holds together: a savepoint inside a transaction,
  // or a transaction of its own.
  class Step {
   public:
    explicit Step(const Book& db) : db_(db) { db_.run("SAVEPOINT step;"); }
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    void keep() {
      db_.run("RELEASE step;");
      done_ = true;
    }

   private:
    const Book& db_;
    bool done_ = false;
  };

  explicit Book(StateFiles& files) : stateFiles_(files) {}
  ~Book();  // its statements are finalized; the connection is the files' own
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  // The statement of the text, prepared once on the files' connection and
  // reused (found by the text as given, without a copy of it).
  Query query(std::string_view sql) const;
  // Runs a statement that answers no rows (SAVEPOINT, RELEASE ...)
  // prepared once and reused: these come with every request, and preparing
  // them anew each time costs more than running them.
  void run(const char* sql) const { query(sql).step(); }
  // The state's files: their key seals the numbers a book's rows keep
  // (sealed_numbers.h).
  const StateFiles& stateFiles() const { return stateFiles_; }

 protected:
  StateFiles& files() const { return stateFiles_; }
  // Held around every use of the connection (and by a transaction).
  std::recursive_mutex& lock() const { return stateFiles_.lock(); }

 private:
  StateFiles& stateFiles_;
  mutable std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

// The state's tables on a connection being opened (the served state's, or
// a state being converted: model.cpp): each book creates its own tables
// on it and brings a state of an earlier version up to date, its static
// createTables and upgrades beside its statements; the model runs them
// once, in its order, before any request. A failing statement throws.
class Schema : public Book {
 public:
  explicit Schema(StateFiles& files) : Book(files) {}

  // Runs the statements, which answer no rows.
  void exec(const char* sql) const;
  bool hasTable(const std::string& table) const;
  // Whether the table has a column of that name.
  bool hasColumn(const std::string& table, const std::string& column) const;
  // A column added after its table was first written: a state of an
  // earlier version gains it (a table the state lacks is left out).
  void addLaterColumn(const char* table, const char* column, const char* definition) const;
  // Runs `work` as a transaction of its own, dropped when it throws; with
  // `emptyLog`, the write-ahead log is then emptied into the file, so that
  // nothing the work replaced (a secret kept by an earlier version) stays
  // in it.
  void inOneTransaction(const std::function<void()>& work, bool emptyLog) const;
  // The connection's last error.
  std::string lastError() const;
  // The state file's path (for the reasons of a failed opening).
  const std::string& path() const { return files().path(); }
  // The state's secret key, for the upgrades that keep a secret under it.
  const std::string& secretKey() const { return files().key(); }
};

// What the books ask of the model they make up: the server's clock, and
// the keyed digests and kept forms of secrets under the state's key.
class Keeper {
 public:
  virtual double now() const = 0;
  virtual std::string keyedDigest(std::string_view purpose, std::string_view text) const = 0;
  virtual std::string keptToken(std::string_view token) const = 0;
  virtual std::string keptCode(std::string_view mobileNo, std::string_view appType,
                               std::string_view code) const = 0;
  // Whether the text is of the form keptToken and keptCode make (and not
  // of what earlier versions kept).
  static bool isKeptDigest(std::string_view kept);

 protected:
  ~Keeper() = default;
};

}  // namespace payserver

// The start of a book's member that reads or writes the state (which is
// open: a model is made only over an open state, model.h): takes the
// state's lock and names the book's statements `db` (which a member that
// only calls others of its book leaves unused).
#define PAYSERVER_BOOK               \
  std::lock_guard bookLock(lock()); \
  [[maybe_unused]] const Book& db = *this
