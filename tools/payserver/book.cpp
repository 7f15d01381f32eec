/*
 * Keeps one prepared statement per SQL text and lends it out as a Query, which binds values in
 * call order, steps through rows and leaves the statement reset for its next use. Step undoes its
 * work unless keep() succeeds, and Schema checks and changes tables with statements it does not
 * cache. The cache is changed here without taking the lock, so callers must hold it.
 */
#include "tools/payserver/book.h"

#include <sqlite3.h>

#include <stdexcept>

namespace payserver {

// The statement outlives the query in the book's cache. Without the reset its next binding would
// fail and an unfinished read would stay open; without the clearing, a parameter left unbound
// would keep the value of its last use.
Book::Query::~Query() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

Book::Query& Book::Query::text(const std::string& value) {
  // Parameters count from 1, so the index goes up before it is used. SQLITE_TRANSIENT makes SQLite
  // copy the text, so a temporary string may be gone before step().
  check(sqlite3_bind_text(statement_, ++bound_, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT));
  return *this;
}

Book::Query& Book::Query::integer(std::int64_t value) {
  check(sqlite3_bind_int64(statement_, ++bound_, value));
  return *this;
}

Book::Query& Book::Query::real(double value) {
  check(sqlite3_bind_double(statement_, ++bound_, value));
  return *this;
}

Book::Query& Book::Query::null() {
  check(sqlite3_bind_null(statement_, ++bound_));
  return *this;
}

bool Book::Query::step() {
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw std::runtime_error(std::string("database: ") +
                           sqlite3_errmsg(sqlite3_db_handle(statement_)));
}

std::string Book::Query::textAt(int column) const {
  // NULL and empty text both come back as an empty string. The byte count is asked for after the
  // text, so it fits the UTF-8 form and keeps embedded zeros.
  const unsigned char* t = sqlite3_column_text(statement_, column);
  return t ? std::string(reinterpret_cast<const char*>(t),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
           : std::string();
}

std::int64_t Book::Query::integerAt(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double Book::Query::realAt(int column) const { return sqlite3_column_double(statement_, column); }

void Book::Query::check(int rc) {
  if (rc != SQLITE_OK)
    throw std::runtime_error(std::string("database: ") +
                             sqlite3_errmsg(sqlite3_db_handle(statement_)));
}

Book::Step::~Step() {
  if (!done_) {
    // Dropped: the savepoint's work is undone (errors here have nothing
    // left to undo).
    sqlite3* db = db_.files().connection();
    // ROLLBACK TO leaves the savepoint open, so RELEASE has to follow. Both go straight to
    // sqlite3_exec because run() could throw out of the destructor. Nested steps share one name,
    // and SQLite picks the innermost.
    sqlite3_exec(db, "ROLLBACK TO step;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE step;", nullptr, nullptr, nullptr);
  }
}

Book::~Book() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
}

Book::Query Book::query(std::string_view sql) const {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    sqlite3* db = stateFiles_.connection();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db) + " in " + std::string(sql));
    it = statements_.emplace(std::string(sql), statement).first;
  }
  // Queries of the same text share one statement, so the first must be gone before the second is
  // made.
  return Query(it->second);
}

void Schema::exec(const char* sql) const {
  char* message = nullptr;
  if (sqlite3_exec(files().connection(), sql, nullptr, nullptr, &message) == SQLITE_OK) return;
  std::string error = std::string("database: ") + (message ? message : "failed");
  sqlite3_free(message);
  throw std::runtime_error(error);
}

bool Schema::hasTable(const std::string& table) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(files().connection(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                         -1, &statement, nullptr) != SQLITE_OK)
    return false;
  sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  bool found = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  return found;
}

bool Schema::hasColumn(const std::string& table, const std::string& column) const {
  sqlite3_stmt* statement = nullptr;
  std::string sql = "PRAGMA table_info(" + table + ");";
  if (sqlite3_prepare_v2(files().connection(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
  bool found = false;
  while (!found && sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(statement, 1);  // cid, name, type ...
    found = name && column == reinterpret_cast<const char*>(name);
  }
  sqlite3_finalize(statement);
  return found;
}

void Schema::addLaterColumn(const char* table, const char* column, const char* definition) const {
  if (!hasTable(table) || hasColumn(table, column)) return;
  const std::string add =
      std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + definition + ";";
  exec(add.c_str());
}

void Schema::inOneTransaction(const std::function<void()>& work, bool emptyLog) const {
  // Stands outside the try: within an open transaction BEGIN fails, and a ROLLBACK would then drop
  // the outer work.
  exec("BEGIN IMMEDIATE;");
  try {
    work();
    exec("COMMIT;");
  } catch (...) {
    // Called directly so that a failing rollback cannot replace the exception from the work or the
    // commit.
    sqlite3_exec(files().connection(), "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
  // Has to follow COMMIT, as SQLite cannot checkpoint inside a write transaction; if this throws,
  // the work is already committed.
  if (emptyLog) exec("PRAGMA wal_checkpoint(TRUNCATE);");
}

std::string Schema::lastError() const { return sqlite3_errmsg(files().connection()); }

}  // namespace payserver
