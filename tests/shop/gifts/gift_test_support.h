// The gift packs as two people meet them: the checkout's world (the
// application's window with a navigation stack, the member signed in at
// the stand-in payment server with both public keys, a scripted audio
// reader in the jack) with the gift screens registered, and a second
// member, the recipient.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "server/models/model_trade_control.h"
#include "shop/gifts/gift_screens.h"
#include "tests/checkout/checkout_test_support.h"
#include "tests/support/device_time_zone.h"

namespace gift_test {

inline constexpr const char* kSender = checkout_test::kMember;
inline constexpr const char* kPassword = checkout_test::kPassword;
inline constexpr std::int64_t kSenderBalance = checkout_test::kBalance;  // fen
inline constexpr const char* kRecipient = "13912345678";
inline constexpr const char* kRecipientName = "李四";
inline constexpr std::int64_t kRecipientBalance = 500;

// A gift-pack record as the server lists it: sent on 2024-05-05, to be
// credited on 2024-05-07.
inline platform::Value pack(const std::string& bagid, const std::string& status,
                            const std::string& bagamount = "12.50") {
  const bool opened = status == "2" || status == "3";
  return {{"bagid", bagid},
          {"status", status},
          {"bagamount", bagamount},
          {"sender", kSender},
          {"recever", kRecipient},
          {"sendbagdate", "20240505"},
          {"sendbagtime", "093000"},
          {"openbagdate", opened ? "20240505" : ""},
          {"openbagtime", opened ? "101500" : ""},
          {"planonintoaccountdate", "20240507"},
          {"giftpicid", "3"},
          {"sendworid", ""}};
}

class GiftScreensTest : public checkout_test::CheckoutTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in

 protected:
  void SetUp() override {
    CheckoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerGiftScreens();
    ASSERT_TRUE(platform::boolOf(server.control({{"user",
                                                  {{"mobileNo", kRecipient},
                                                   {"password", kPassword},
                                                   {"realName", kRecipientName},
                                                   {"balance", kRecipientBalance}}}}),
                                 "ok"));
    ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", kSender}, {"realName", "张三"}}}}), "ok"));
  }

  // The member's own session, at the server and in the application.
  void signInAs(const std::string& mobileNo) {
    auto token = server.control({{"signIn", mobileNo}});
    ASSERT_TRUE(platform::boolOf(token, "ok")) << token.dump();
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", mobileNo}, {"token", platform::stringOf(token, "token")}, {"userName", "z"}});
  }

  // Pushes a screen over the starting screen and lets it appear.
  template <class T>
  std::shared_ptr<T> open(std::shared_ptr<T> screen) {
    nav->pushViewController(screen, false);
    env.runUntilIdle();
    return screen;
  }

  // The text is on the screen now (a short message included).
  bool shows(const std::string& text) const { return driver.screen().find(text) != std::string::npos; }
  // Lets the short messages go.
  void letMessagesGo() { env.advance(3); }

  // Puts a gift pack into the server's books.
  void seed(const platform::Value& record) {
    auto stored = server.control({{"giftPack", record}});
    ASSERT_TRUE(platform::boolOf(stored, "ok")) << stored.dump();
  }

  // The server's record of a pack.
  platform::Value serverPack(const std::string& bagid) {
    const platform::Value packs = server.control({{"get", "giftPacks"}});
    for (const auto& p : packs["giftPacks"]) {
      if (platform::stringOf(p, "bagid") == bagid) return p;
    }
    return {};
  }

  std::int64_t balanceOf(const std::string& mobileNo) {
    return platform::int64Of(server.control({{"get", "user"}, {"mobile", mobileNo}})["user"], "balance");
  }
};

}  // namespace gift_test
