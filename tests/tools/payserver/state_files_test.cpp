// The bank's state while it runs, as an operator on the machine finds it:
// he may look into it with SQLite (read, write, checkpoint) between
// payments, and what the bank answered is still there after it is
// killed; a second bank started on the same state is refused at once.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/server_clock.h"
#include "tests/tools/child_process.h"
#include "tests/tools/payserver/raw_request_fixture.h"

namespace state_files {

namespace fs = std::filesystem;
using raw_request::build;
using raw_request::kLoginMobile;
using raw_request::Reply;

// An outside program's look at the state: a connection of its own, opened
// and closed, as `sqlite3 FILE "..."` does. The SQLite answer of its
// statements (SQLITE_BUSY is an answer: the bank was writing).
int look(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return rc;
}

class StateFilesTest : public raw_request::RawRequestTest {
 protected:
  void SetUp() override {
    raw_request::RawRequestTest::SetUp();
    server.stop();
    dir = env.dataRoot() + "/state-files";
    fs::remove_all(dir);
    fs::create_directories(dir);
    options.stateFile = dir + "/bank.db";
  }

  // Registers and pays an order from the balance; its number when the
  // bank answered "0000" (else empty).
  std::string payOne(const std::string& token, std::int64_t fen) {
    const std::string orderId = registerOrder(token, std::to_string(fen));
    server_clock::moveOn(env, server, 61);  // a new code may be sent
    const std::string code = requestCode(token);
    Reply paid = post(build(balancePayment(token, orderId, std::to_string(fen), code)));
    EXPECT_EQ(paid.fields["respCode"], "0000") << paid.body;
    return paid.fields["respCode"] == "0000" ? orderId : std::string();
  }

  std::string dir;
  PayServerProcess::Options options;
};

// Looks of every kind while the bank runs, each between groups of
// answered payments; then the bank is killed and started again: every
// payment it answered is paid, and the balance is what they leave.
TEST_F(StateFilesTest, OutsideLooksBetweenPaymentsLoseNothingTheBankAnswered) {
  struct Look {
    const char* name;
    const char* sql;
  };
  const Look looks[] = {
      {"a read", "SELECT count(*) FROM users; SELECT count(*) FROM orders;"},
      {"a write transaction",
       "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS operator_notes (note TEXT);"
       " INSERT INTO operator_notes VALUES ('looked'); COMMIT;"},
      {"a checkpoint", "PRAGMA wal_checkpoint(TRUNCATE);"},
  };
  ASSERT_TRUE(server.start(options)) << server.lastError();
  addUser();
  const std::string token = signIn();
  const std::int64_t start = balance();
  std::vector<std::pair<std::string, std::int64_t>> answered;
  std::int64_t fen = 100;
  for (const auto& l : looks) {
    SCOPED_TRACE(l.name);
    for (int i = 0; i < 3; ++i, ++fen) {
      if (auto orderId = payOne(token, fen); !orderId.empty()) answered.emplace_back(orderId, fen);
    }
    const int rc = look(options.stateFile, l.sql);
    EXPECT_TRUE(rc == SQLITE_OK || rc == SQLITE_BUSY) << sqlite3_errstr(rc);
    EXPECT_TRUE(fs::exists(options.stateFile + "-wal")) << "the log the bank writes into is still there";
    for (int i = 0; i < 3; ++i, ++fen) {
      if (auto orderId = payOne(token, fen); !orderId.empty()) answered.emplace_back(orderId, fen);
    }
  }
  ASSERT_EQ(answered.size(), 18u);

  ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
  server.stop();
  options.port = server.port();
  ASSERT_TRUE(server.start(options)) << server.lastError();
  std::int64_t paid = 0;
  for (const auto& [orderId, amount] : answered) {
    EXPECT_EQ(orderStatus(orderId), "paid") << orderId;
    paid += amount;
  }
  EXPECT_EQ(balance(), start - paid) << "the books add up";
}

// A second bank on the state one serves stops at start with one line
// naming the state; the first goes on serving, and an outside reader
// still reads.
TEST_F(StateFilesTest, ASecondBankOnAServedStateIsRefused) {
  ASSERT_TRUE(server.start(options)) << server.lastError();
  addUser();
  ChildProcess second(PayServerProcess::programPath() + " --pki " + PayServerProcess::pkiDir() +
                      " --port 0 --state " + options.stateFile);
  EXPECT_EQ(second.finish(10), 2);
  EXPECT_EQ(second.output, "payserver: the state " + options.stateFile +
                               " is served by another bank already (it holds the state's lock): refused\n");
  EXPECT_EQ(look(options.stateFile, "SELECT count(*) FROM users;"), SQLITE_OK);
  EXPECT_EQ(signIn().size(), 32u) << "the first bank serves on";
}

}  // namespace state_files
