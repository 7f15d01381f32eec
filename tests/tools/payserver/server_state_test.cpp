// The stand-in payment server's state file: what survives a restart, how a
// text-message code ages, the passwords kept only hashed, and the one-time
// conversion of a state file of an earlier version: of the JSON form, and
// of the database that kept passwords in clear.
#include <openssl/evp.h>
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tests/tools/payserver/raw_request_fixture.h"
#include "tests/tools/payserver/secret_search.h"

namespace {

using platform::Value;
using raw_request::build;
using raw_request::kLoginMobile;
using raw_request::Reply;

class ServerStateTest : public raw_request::RawRequestTest {
 protected:
  // Stops the server and starts it again on the same port and state.
  void restart() {
    server.stop();
    options.port = server.port();
    ASSERT_TRUE(server.start(options)) << server.lastError();
  }

  void startWithState(const std::string& file) {
    options.stateFile = file;
    ASSERT_TRUE(server.start(options)) << server.lastError();
  }

  // The login password the state file keeps for the user: read from the
  // database directly.
  static std::string keptPassword(const std::string& file) {
    sqlite3* db = nullptr;
    std::string kept;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT password FROM users WHERE mobileNo = ?", -1, &statement, nullptr) ==
          SQLITE_OK) {
        sqlite3_bind_text(statement, 1, kLoginMobile, -1, SQLITE_STATIC);
        if (sqlite3_step(statement) == SQLITE_ROW)
          kept = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return kept;
  }

  // Whether any byte run of the state file or its write-ahead log is the text.
  static bool fileHolds(const std::string& file, const std::string& text) {
    for (const std::string& path : {file, file + "-wal"}) {
      if (platform::readFile(path).value_or("").find(text) != std::string::npos) return true;
    }
    return false;
  }

  // A stopped server's state file keeps the password only hashed.
  void expectNoClearPassword(const std::string& file) {
    EXPECT_FALSE(fileHolds(file, raw_request::kPassword));
    const std::string kept = keptPassword(file);
    EXPECT_TRUE(kept.starts_with("pbkdf2-sha256$")) << kept;
  }

  PayServerProcess::Options options;
};

TEST_F(ServerStateTest, CodesOrdersAndSessionsSurviveARestart) {
  startWithState(env.dataRoot() + "/payserver.db");
  addUser();
  std::string token = signIn();
  std::string orderId = registerOrder(token, "250");
  std::string code = requestCode(token);

  restart();
  Reply paid = post(build(balancePayment(token, orderId, "250", code)));
  EXPECT_EQ(paid.fields["respCode"], "0000") << "the session and the code were kept\n" << paid.body;
  EXPECT_EQ(balance(), 12345 - 250);
  Reply again = post(build(balancePayment(token, orderId, "250", code)));
  EXPECT_EQ(again.fields["respCode"], "0012") << "a paid order is told as such, code or not";
  Reply wrongCode = post(build(balancePayment(token, orderId, "250", "000000")));
  EXPECT_EQ(wrongCode.fields["respCode"], "0012");

  // A new order numbers on from the first.
  std::string next = registerOrder(token, "100");
  EXPECT_GT(next, orderId);
  EXPECT_EQ(control({{"get", "orders"}})["orders"].size(), 2u);
}

// What was answered before the server is killed is in the state when it
// starts again, also while the write-ahead log was being copied into the
// database file beside the requests (every thousand pages or so; the
// seeded orders make some thousands).
TEST_F(ServerStateTest, WhatWasAnsweredSurvivesAKillWhileTheLogIsCopied) {
  startWithState(env.dataRoot() + "/payserver.db");
  addUser();
  std::string token = signIn();
  const std::string first = registerOrder(token, "250");
  constexpr int kSeeded = 40000;
  control({{"seedOrders", kSeeded}, {"mobile", kLoginMobile}});
  Envelope payment = balancePayment(token, first, "250", requestCode(token));
  Reply paid = post(build(payment));
  ASSERT_EQ(paid.fields["respCode"], "0000") << paid.body;

  ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
  restart();
  EXPECT_EQ(balance(), 12345 - 250);
  EXPECT_EQ(post(build(writtenAnew(payment))).body, paid.body) << "the payment's answer was kept";
  // Numbered on from the seeded orders (the day, then the number).
  const std::string next = registerOrder(token, "100");
  EXPECT_EQ(std::stoll(next.substr(8)), std::stoll(first.substr(8)) + kSeeded + 1);
}

TEST_F(ServerStateTest, TheStateFileKeepsPasswordsOnlyHashed) {
  const std::string file = env.dataRoot() + "/payserver.db";
  startWithState(file);
  addUser();
  signIn();
  server.stop();
  expectNoClearPassword(file);

  ASSERT_TRUE(server.start(options)) << server.lastError();
  signIn();
}

// The kept form is PBKDF2-HMAC-SHA256 as RFC 8018 defines it, here
// computed by the crypto library: the forms the server keeps are those,
// and forms made elsewhere (a password longer than a hash block, which
// HMAC hashes first; other counts of iterations) sign in.
TEST_F(ServerStateTest, KeptPasswordsArePbkdf2HmacSha256AsTheStandardDefines) {
  const std::string file = env.dataRoot() + "/payserver.db";
  auto pbkdf2 = [](const std::string& password, const platform::bytes::Bytes& salt, int iterations) {
    unsigned char out[32];
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                                static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out, out),
              1);
    return platform::bytes::hexEncode(platform::bytes::ByteView(out, sizeof out));
  };
  struct Case {
    const char* name;
    std::string password;
    int iterations;  // of the form made here
  };
  const Case cases[] = {
      {"the test password", raw_request::kPassword, 1},
      {"a password longer than a hash block", std::string(70, 'p'), 4097},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startWithState(file);
    addUser({{"password", c.password}});
    server.stop();
    const std::vector<std::string> kept = platform::text::split(keptPassword(file), "$");
    ASSERT_EQ(kept.size(), 4u);
    const auto salt = platform::bytes::hexDecode(kept[2]);
    ASSERT_TRUE(salt);
    EXPECT_EQ(kept[3], pbkdf2(c.password, *salt, std::stoi(kept[1]))) << "the server's form";

    const platform::bytes::Bytes mine = platform::bytes::randomBytes(16);
    const std::string made = "pbkdf2-sha256$" + std::to_string(c.iterations) + "$" +
                             platform::bytes::hexEncode(mine) + "$" + pbkdf2(c.password, mine, c.iterations);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string update =
        "UPDATE users SET password = '" + made + "' WHERE mobileNo = '" + kLoginMobile + "'";
    EXPECT_EQ(sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    startWithState(file);
    EXPECT_NE(post(build(login(c.password + "x"))).fields["respCode"], "0000");
    Reply right = post(build(login(c.password)));
    EXPECT_EQ(right.fields["respCode"], "0000") << "a form made elsewhere\n" << right.body;
    server.stop();
  }
}

TEST_F(ServerStateTest, AStateThatKeptPasswordsAndCodesInClearIsHashedWhenOpened) {
  // What the versions before kept: the password in clear, one code per
  // number, and the used codes of withdrawals with their answers.
  const std::string file = env.dataRoot() + "/clear-passwords.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  const std::string earlier =
      "CREATE TABLE users (mobileNo TEXT PRIMARY KEY, password TEXT, userName TEXT, realName TEXT,"
      " certType TEXT, certPid TEXT, email TEXT, userType TEXT, authenFlag TEXT, remark TEXT,"
      " vipCert TEXT, userIdentify TEXT, token TEXT, acctStatus TEXT,"
      " balance INTEGER NOT NULL DEFAULT 0, cashBalance INTEGER NOT NULL DEFAULT 0,"
      " referrerMobileNo TEXT);"
      "CREATE TABLE mobile_macs (mobileNo TEXT PRIMARY KEY, appType TEXT, code TEXT,"
      " expiresAt REAL, wrongTries INTEGER NOT NULL DEFAULT 0, spent INTEGER NOT NULL DEFAULT 0);"
      "INSERT INTO users (mobileNo, password, userName, token, balance, cashBalance) VALUES ('" +
      std::string(kLoginMobile) + "', '" + raw_request::kPassword +
      "', '张三', '5f2c8e1a9b7d4c3e5f2c8e1a9b7d4c3e', 9000, 8000);"
      "INSERT INTO mobile_macs (mobileNo, appType, code, expiresAt, wrongTries) VALUES ('" +
      std::string(kLoginMobile) + "', 'TivoxAcctPay', '246810', " + std::to_string(env.now() + 240) + ", 2);"
      "CREATE TABLE code_answers (mobileNo TEXT NOT NULL, appType TEXT NOT NULL, code TEXT NOT NULL,"
      " usedFor TEXT NOT NULL, answer TEXT NOT NULL, PRIMARY KEY (mobileNo, appType, code, usedFor));"
      "INSERT INTO code_answers VALUES ('" + std::string(kLoginMobile) +
      "', 'TivoxCash', '135246', 'cash', '<answer/>');";
  ASSERT_EQ(sqlite3_exec(db, earlier.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  startWithState(file);
  Value code = control({{"mobileMac", kLoginMobile}, {"appType", "TivoxAcctPay"}});
  EXPECT_EQ(code["wrongTries"], 2);
  for (const char* code : {"246810", "135246"}) {
    EXPECT_EQ(platform::readFile(file).value_or("").find(code), std::string::npos)
        << code << ": codes are kept hashed";
  }
  const std::string token = "5f2c8e1a9b7d4c3e5f2c8e1a9b7d4c3e";
  std::string orderId = registerOrder(token, "300");
  Reply paid = post(build(balancePayment(token, orderId, "300", "246810")));
  EXPECT_EQ(paid.fields["respCode"], "0000") << "the session, the password and the code came along\n" << paid.body;
  EXPECT_EQ(balance(), 9000 - 300);
  server.stop();
  expectNoClearPassword(file);
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* kept = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT answer FROM code_answers", -1, &kept, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(kept), SQLITE_ROW) << "the used code's answer is kept";
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(kept, 0)), "<answer/>");
  sqlite3_finalize(kept);
  sqlite3_close(db);

  ASSERT_TRUE(server.start(options)) << server.lastError();
  signIn();
}

TEST_F(ServerStateTest, ATextMessageCodeHoldsFiveMinutes) {
  addUser();
  std::string token = signIn();
  std::string code = requestCode(token);
  std::string orderId = registerOrder(token, "100");

  control({{"clock", env.now() + 5 * 60 + 30}});
  Reply late = post(build(balancePayment(token, orderId, "100", code)));
  EXPECT_EQ(late.fields["respCode"], "0056");
  EXPECT_EQ(late.fields["respDesc"], "短信验证码已过期，请重新获取");

  control({{"clock", env.now() + 4 * 60}});
  Reply inTime = post(build(balancePayment(token, orderId, "100", code)));
  EXPECT_EQ(inTime.fields["respCode"], "0000") << inTime.body;
}

// What the JSON form held is kept beside the database, with its password
// and session token as the database keeps them, the member's identity
// number and a repayment's card number masked: no file of the state's
// folder gives any back, the session goes on with the member's token, and
// the database shows the member his numbers.
TEST_F(ServerStateTest, AStateFileOfTheEarlierFormIsConvertedOnce) {
  const std::string dir = env.dataRoot() + "/earlier-form";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string file = dir + "/payserver.json";
  Value earlier = {
      {"users",
       {{{"mobileNo", kLoginMobile},
         {"password", raw_request::kPassword},
         {"userName", "张三"},
         {"token", "5f2c8e1a9b7d4c3e5f2c8e1a9b7d4c3e"},
         {"certPid", "11010519491231002X"},
         {"balance", 9000},
         {"cashBalance", 8000}}}},
      {"orders",
       {{{"orderId", "2024050500000006"},
         {"mobileNo", kLoginMobile},
         {"merchantId", "0001000001"},
         {"productId", "0000000000"},
         {"orderAmt", 300},
         {"realAmt", 300},
         {"status", "paid"},
         {"payTool", "card"}},
        {{"orderId", "2024050500000005"},
         {"mobileNo", kLoginMobile},
         {"merchantId", "0002000001"},
         {"productId", "0000000000"},
         {"orderAmt", 100},
         {"realAmt", 100},
         {"orderDesc", "6258091234567890"},
         {"status", "paid"},
         {"payTool", "card"}}}},
      {"nextOrder", 7}};
  std::ofstream(file) << earlier.dump(2);

  startWithState(file);
  auto kept = platform::parseJson(platform::readFile(file + ".json-before-sqlite").value_or(""));
  ASSERT_TRUE(kept) << "the earlier file is kept beside the database";
  EXPECT_EQ((*kept)["orders"][0], earlier["orders"][0]);
  EXPECT_EQ((*kept)["orders"][1]["orderDesc"], "************7890");
  EXPECT_EQ((*kept)["users"][0]["certPid"], "**************002X");
  EXPECT_EQ((*kept)["nextOrder"], 7);
  EXPECT_EQ((*kept)["users"][0]["balance"], 9000);
  EXPECT_TRUE(platform::stringOf((*kept)["users"][0], "password").starts_with("pbkdf2-sha256$"));
  EXPECT_TRUE(platform::stringOf((*kept)["users"][0], "token").starts_with("hmac-sha256$"));
  EXPECT_TRUE(platform::readFile(file).value_or("").starts_with("SQLite format 3"));
  Value user = control({{"get", "user"}, {"mobile", kLoginMobile}})["user"];
  EXPECT_EQ(user["balance"], 9000);
  EXPECT_EQ(user["cashBalance"], 8000);
  EXPECT_EQ(user["certPid"], "11010519491231002X");
  Value orders = control({{"get", "orders"}})["orders"];
  ASSERT_EQ(orders.size(), 2u);
  EXPECT_EQ(orders[0]["status"], "paid");
  EXPECT_EQ(orders[1]["orderDesc"], "6258091234567890");
  std::string token = "5f2c8e1a9b7d4c3e5f2c8e1a9b7d4c3e";
  std::string orderId = registerOrder(token, "120");
  EXPECT_EQ(orderId, transDate() + "00000007") << "the session and the order counter came along";
  signIn();

  restart();
  orders = control({{"get", "orders"}})["orders"];
  ASSERT_EQ(orders.size(), 3u) << "the database is read, not the JSON again";
  EXPECT_EQ(orders[2]["orderId"], orderId);
  server.stop();
  expectNoClearPassword(file);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string bytes = platform::readFile(entry.path().string()).value_or("");
    EXPECT_EQ(bytes.find(raw_request::kPassword), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
    EXPECT_EQ(secret_search::findSecrets({{entry.path().string(), bytes}},
                                         {secret_search::identityNumber("11010519491231002X"),
                                          secret_search::cardNumberInAnyForm("6258091234567890")}),
              std::vector<std::string>());
  }
}

// A sign-in is refused for a number of the wrong form before anything of
// it is compared, counted or kept: eight sign-ins with a 600 KB "number"
// leave the state as large as they found it.
TEST_F(ServerStateTest, ASignInWithAnythingButAMobileNumberKeepsNothing) {
  const std::string file = env.dataRoot() + "/payserver.db";
  startWithState(file);
  addUser();
  restart();  // the state at rest, its log written into the file
  server.stop();
  const auto before = std::filesystem::file_size(file);
  ASSERT_TRUE(server.start(options)) << server.lastError();

  for (int i = 0; i < 8; ++i) {
    raw_request::Envelope e = login("wrong1");
    for (auto& [name, value] : e.fields) {
      if (name == "mobileNo") value = std::string(600 * 1024, static_cast<char>('0' + i % 10));
    }
    Reply r = post(build(e));
    ASSERT_EQ(r.fields["respCode"], "0005") << r.body.substr(0, 300);
    ASSERT_EQ(r.fields["respDesc"], "手机号码格式不正确");
  }
  EXPECT_EQ(post(build(login())).fields["respCode"], "0000") << "the member is not locked";
  server.stop();
  const auto after = std::filesystem::file_size(file);
  EXPECT_LT(after, before + 64 * 1024) << before << " bytes before, " << after << " after";
}

}  // namespace
