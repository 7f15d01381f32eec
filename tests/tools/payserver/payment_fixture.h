// A signed-in member with a wallet balance, the two public keys configured
// so that passwords and PINs travel encrypted, and registered orders: the
// ground for the payment actions of the stand-in server, sent through the
// application's own connection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/connected_payserver.h"

namespace payment_fixture {

inline constexpr const char* kMember = "13800138000";
inline constexpr const char* kPassword = "abc123";
inline constexpr std::int64_t kBalance = 50000;
// Another member's number, and a bank branch the stand-in server knows.
inline constexpr const char* kOtherMember = "13900139000";
inline constexpr const char* kIcbcShanghaiBranch = "10231010001";

class PaymentTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    useServerKeys();
    signIn({{"mobileNo", kMember}, {"password", kPassword}, {"balance", kBalance}});
  }

  // Registers an order of `fen` with the merchant; answers its number.
  std::string registerOrder(std::int64_t fen, const std::string& merchantId = "0001000001") {
    platform::Value answer = send({{"application", "RequestOrder"}, {"merchantId", merchantId},
                                   {"mobileNo", kMember}, {"productId", "0000000000"},
                                   {"orderAmt", std::to_string(fen)}, {"orderDesc", "d"},
                                   {"orderRemark", ""}, {"payTool", ""}});
    EXPECT_EQ(platform::stringOf(answer, "respCode"), "0000") << answer.dump();
    return platform::stringOf(answer, "orderId");
  }

  // Sells the train that the tests' train bookings name: G101 from 北京南
  // to 上海虹桥 every day, 07:00 to 12:35, second class at 553.50 yuan.
  void sellTrainG101() {
    const platform::Value g101 = {
        {"TRAIN_NO", "G101"},
        {"GO_TIME", "07:00"},
        {"TO_TIME", "12:35"},
        {"FULL_TIME", "05:35"},
        {"DEP_STATION", "北京南"},
        {"ARR_STATION", "上海虹桥"},
        {"SEAT",
         platform::Value::array({{{"NAME", "二等座"}, {"PRICE", "553.50"}, {"RESERVE", "1"}}})}};
    platform::Value seeded = server.control({{"trainTimetable",
                                              {{"outCity", "北京南"},
                                               {"arrCity", "上海虹桥"},
                                               {"trains", platform::Value::array({g101})}}}});
    ASSERT_TRUE(platform::boolOf(seeded, "ok")) << seeded.dump();
  }

  std::string orderStatus(const std::string& orderId) {
    platform::Value orders = server.control({{"get", "orders"}});
    for (const auto& o : orders["orders"]) {
      if (platform::stringOf(o, "orderId") == orderId) return platform::stringOf(o, "status");
    }
    return {};
  }

  std::int64_t balance() {
    return platform::int64Of(server.control({{"get", "user"}, {"mobile", kMember}})["user"], "balance");
  }

  platform::Value lastLog() {
    platform::Value log = server.control({{"get", "log"}})["log"];
    return log.empty() ? platform::Value() : log.back();
  }
};

}  // namespace payment_fixture
