// The bank's state while it runs, as an operator on the machine finds it:
// he may look into it with SQLite (read, write, checkpoint) between
// payments, and what the bank answered is still there after it is
// killed; a second bank started on the same state is refused at once.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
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

// Runs a bank on `arguments` (it is meant not to start): its exit status
// and what it wrote.
int runRefused(const std::string& arguments, std::string& output) {
  ChildProcess program("exec " + PayServerProcess::programPath() + " --pki " + PayServerProcess::pkiDir() +
                       " --port 0 " + arguments);
  const int status = program.finish(10);
  output = program.output;
  return status;
}

// The names in the folder and the file each names (device and inode).
std::map<std::string, std::pair<dev_t, ino_t>> filesIn(const std::string& folder) {
  std::map<std::string, std::pair<dev_t, ino_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) == 0)
      files[entry.path().filename().string()] = {status.st_dev, status.st_ino};
  }
  return files;
}

// An operator who mistypes a path while a bank serves its state: a second
// bank naming a file of its own (the control secret, the outbox, the key)
// over that state, its log or index, or a state named as a companion of
// it, stops at start with one line naming the file and why; nothing in
// the served state's folder or its own is replaced or made, the first
// bank answers on, and after it is killed every payment it answered is paid. The bank's
// own state at a restart is refused the same way.
TEST_F(StateFilesTest, APathOfTheBanksOwnOverAServedStateIsRefusedAndNothingIsReplaced) {
  ASSERT_TRUE(server.start(options)) << server.lastError();
  addUser();
  const std::string token = signIn();
  const std::int64_t start = balance();
  std::vector<std::pair<std::string, std::int64_t>> answered;
  std::int64_t fen = 100;
  auto payTwo = [&] {
    for (int i = 0; i < 2; ++i, ++fen)
      if (auto orderId = payOne(token, fen); !orderId.empty()) answered.emplace_back(orderId, fen);
  };
  payTwo();
  const std::string state = options.stateFile;
  const std::string other = env.dataRoot() + "/other-bank";
  fs::remove_all(other);
  fs::create_directories(other);
  const std::string otherFiles = "--state " + other + "/bank.db --state-key " + other + "/bank.key";
  struct Case {
    const char* name;
    std::string arguments;
    std::string said;
    std::function<void()> before = [] {};
  };
  const Case cases[] = {
      {"the control secret over the served state", otherFiles + " --control-secret " + state,
       "the control secret " + state + " is a state database: refused"},
      {"the control secret over its log, emptied by a checkpoint", otherFiles + " --control-secret " + state + "-wal",
       "the control secret " + state + "-wal is named as SQLite names a database's log",
       [&] { EXPECT_EQ(look(state, "PRAGMA wal_checkpoint(TRUNCATE);"), SQLITE_OK); }},
      {"the outbox over its index", otherFiles + " --outbox " + state + "-shm",
       "the outbox " + state + "-shm is named as SQLite names a database's log"},
      {"the key over the served state", "--state " + other + "/bank.db --state-key " + state,
       "the state's key " + state + " is a state database: refused"},
      {"the outbox over the served state by a hard link of another name",
       otherFiles + " --outbox " + other + "/messages", "the outbox " + other + "/messages is a state database",
       [&] { ASSERT_EQ(::link(state.c_str(), (other + "/messages").c_str()), 0); }},
      {"a state named as the served state's log, while it is empty", "--state " + state + "-wal",
       state + "-wal is named as SQLite names a database's log, index or journal",
       [&] { EXPECT_EQ(look(state, "PRAGMA wal_checkpoint(TRUNCATE);"), SQLITE_OK); }},
      {"a state named as its index", "--state " + state + "-shm", state + "-shm is named as SQLite names"},
      {"a state named as its journal", "--state " + state + "-journal", state + "-journal is named as SQLite names"},
      {"a state that is the served state's index by a hard link of another name", "--state " + other + "/index.db",
       other + "/index.db is the index of a state's log: refused",
       [&] { ASSERT_EQ(::link((state + "-shm").c_str(), (other + "/index.db").c_str()), 0); }},
      {"a state whose log is the served state", "--state " + other + "/beside.db",
       "its companion " + other + "/beside.db-wal is a state database: refused",
       [&] { ASSERT_EQ(::link(state.c_str(), (other + "/beside.db-wal").c_str()), 0); }},
      {"the control secret over an operator's note", otherFiles + " --control-secret " + other + "/note",
       other + "/note holds something other than a control secret",
       [&] { std::ofstream(other + "/note") << "keep me\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    const auto before = filesIn(dir);
    const auto othersBefore = filesIn(other);
    std::string output;
    EXPECT_EQ(runRefused(c.arguments, output), 2);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    EXPECT_EQ(filesIn(dir), before) << "nothing replaced or made beside the served state";
    EXPECT_EQ(filesIn(other), othersBefore) << "nor in the other bank's folder";
    payTwo();
  }
  EXPECT_EQ(platform::readFile(other + "/note").value_or(""), "keep me\n");
  ASSERT_EQ(answered.size(), 2u * (std::size(cases) + 1));

  ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
  server.stop();
  // The bank's own state at a restart, named again as another of its files.
  const Case restarts[] = {
      {"the control secret over its own state", "--state " + state + " --control-secret " + state,
       "the control secret " + state + " is the state: refused"},
      {"the outbox over its own log", "--state " + state + " --outbox " + state + "-wal",
       "the outbox " + state + "-wal is the state's write-ahead log: refused"},
      {"the key over its own index", "--state " + state + " --state-key " + state + "-shm",
       "the state's key " + state + "-shm is the index of the state's log: refused"},
  };
  for (const auto& c : restarts) {
    SCOPED_TRACE(c.name);
    const auto before = filesIn(dir);
    std::string output;
    EXPECT_EQ(runRefused(c.arguments, output), 2);
    EXPECT_EQ(output, "payserver: " + c.said + "\n");
    EXPECT_EQ(filesIn(dir), before);
  }
  options.port = server.port();
  ASSERT_TRUE(server.start(options)) << server.lastError();
  std::int64_t paid = 0;
  for (const auto& [orderId, amount] : answered) {
    EXPECT_EQ(orderStatus(orderId), "paid") << orderId;
    paid += amount;
  }
  EXPECT_EQ(balance(), start - paid) << "the books add up";
}

}  // namespace state_files
