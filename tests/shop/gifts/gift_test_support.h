// The gift packs as two people meet them: the application's window holds
// a navigation stack over a plain home screen, the gift screens and the
// checkout are registered, and two members are known to the stand-in
// payment server: the sender (signed in) and the recipient.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/device/nv_location.h"
#include "app/screens/orin_view_controller.h"
#include "app/shell/orin_app_delegate.h"
#include "app/widgets/nv_navigation_controller.h"
#include "checkout/reader_screens.h"
#include "checkout/request_order_view_controller.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "shop/gifts/gift_screens.h"
#include "tests/support/connected_payserver.h"

namespace gift_test {

inline constexpr const char* kSender = "13800138000";
inline constexpr const char* kRecipient = "13912345678";
inline constexpr const char* kRecipientName = "李四";
inline constexpr const char* kPassword = "abc123";
inline constexpr std::int64_t kSenderBalance = 100000;  // fen
inline constexpr std::int64_t kRecipientBalance = 500;

// A gift-pack record as the server lists it.
inline platform::Value pack(const std::string& bagid, const std::string& status,
                            const std::string& bagamount = "12.50") {
  return {{"bagid", bagid},
          {"status", status},
          {"bagamount", bagamount},
          {"sender", kSender},
          {"recever", kRecipient},
          {"sendbagdate", "20240505"},
          {"sendbagtime", "093000"},
          {"openbagdate", status == "2" || status == "3" ? "20240505" : ""},
          {"openbagtime", status == "2" || status == "3" ? "101500" : ""},
          {"planonintoaccountdate", "20240507"},
          {"giftpicid", "3"},
          {"sendworid", ""}};
}

class GiftScreensTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerGiftScreens();
    registerCheckoutScreens();
    registerReaderScreens();
    device::LocationServices::shared()->setAuthorizationStatus(
        device::LocationAuthorizationStatus::AuthorizedWhenInUse);
    ui::Application::shared()->launch(app);
    home->setTitle("首页");
    nav = NVNavigationController::withRoot(home);
    window->setRootViewController(nav);
    app->setWindow(window);
    window->makeKeyAndVisible();
    device::LocationServices::shared()->moveTo(31.23, 121.47);
    useServerKeys();
    ASSERT_TRUE(platform::boolOf(server.control({{"user",
                                                  {{"mobileNo", kRecipient},
                                                   {"password", kPassword},
                                                   {"realName", kRecipientName},
                                                   {"balance", kRecipientBalance}}}}),
                                 "ok"));
    signIn({{"mobileNo", kSender}, {"password", kPassword}, {"realName", "张三"}, {"balance", kSenderBalance}});
    env.runUntilIdle();
  }

  // The member's own session, at the server and in the application.
  void signInAs(const std::string& mobileNo) {
    auto token = server.control({{"signIn", mobileNo}});
    ASSERT_TRUE(platform::boolOf(token, "ok")) << token.dump();
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", mobileNo}, {"token", platform::stringOf(token, "token")}, {"userName", "z"}});
  }

  // Pushes a screen over the home and lets it appear.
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

  // The alert a person sees now, or nothing.
  static std::shared_ptr<ui::AlertView> shownAlert() {
    for (const auto& alert : ui::AlertView::visibleAlerts()) {
      if (alert->isVisible()) return alert;
    }
    return nullptr;
  }

  // The server's record of the requests of one action, oldest first.
  std::vector<platform::Value> requestsOf(const std::string& action) {
    std::vector<platform::Value> out;
    platform::Value log = server.control({{"get", "log"}});
    // A server that cannot be asked must not look like one that got nothing.
    EXPECT_TRUE(platform::boolOf(log, "ok")) << log.dump();
    for (const auto& entry : log["log"]) {
      if (platform::stringOf(entry, "action") == action) out.push_back(entry);
    }
    return out;
  }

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

  std::int64_t serverBalance(const std::string& mobileNo) {
    return platform::int64Of(server.control({{"get", "user"}, {"mobile", mobileNo}})["user"], "balance");
  }

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<OrinViewController> home = std::make_shared<OrinViewController>();
  std::shared_ptr<NVNavigationController> nav;
  ui::Driver driver;
};

}  // namespace gift_test
