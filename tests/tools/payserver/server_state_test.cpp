// The stand-in payment server's state file: what survives a restart, how a
// text-message code ages, and the one-time conversion of a state file of
// the earlier JSON form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "tests/tools/payserver/raw_request_fixture.h"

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

TEST_F(ServerStateTest, AStateFileOfTheEarlierFormIsConvertedOnce) {
  std::string file = env.dataRoot() + "/payserver.json";
  Value earlier = {
      {"users",
       {{{"mobileNo", kLoginMobile},
         {"password", raw_request::kPassword},
         {"userName", "张三"},
         {"token", "5f2c8e1a9b7d4c3e5f2c8e1a9b7d4c3e"},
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
         {"payTool", "card"}}}},
      {"nextOrder", 7}};
  std::ofstream(file) << earlier.dump(2);

  startWithState(file);
  EXPECT_EQ(platform::readFile(file + ".json-before-sqlite").value_or(""), earlier.dump(2))
      << "the earlier file is kept beside the database";
  EXPECT_TRUE(platform::readFile(file).value_or("").starts_with("SQLite format 3"));
  Value user = control({{"get", "user"}, {"mobile", kLoginMobile}})["user"];
  EXPECT_EQ(user["balance"], 9000);
  EXPECT_EQ(user["cashBalance"], 8000);
  Value orders = control({{"get", "orders"}})["orders"];
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["status"], "paid");
  std::string token = "5f2c8e1a9b7d4c3e5f2c8e1a9b7d4c3e";
  std::string orderId = registerOrder(token, "120");
  EXPECT_EQ(orderId, transDate() + "00000007") << "the session and the order counter came along";

  restart();
  orders = control({{"get", "orders"}})["orders"];
  ASSERT_EQ(orders.size(), 2u) << "the database is read, not the JSON again";
  EXPECT_EQ(orders[1]["orderId"], orderId);
}

}  // namespace
