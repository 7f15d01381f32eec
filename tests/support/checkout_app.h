// The application as a person meets it at the checkout, in virtual time,
// against the stand-in payment server: the application delegate's window
// holds a navigation stack whose root is the screen that starts payments;
// the phone has a location fix; a member is signed in (with the server's
// public keys, so that passwords and PINs travel encrypted).
//
// The checkout fixtures build on it and add their reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
#include "server/models/model_qk_order.h"
#include "tests/support/connected_payserver.h"

namespace checkout_app {

// The member signed in, whose phone number the orders are for.
inline constexpr const char* kMember = "13800138000";
inline constexpr const char* kPassword = "abc123";
inline constexpr std::int64_t kBalance = 50000;  // fen

// The screen payments start from.
class PaymentStarter : public OrinViewController {
 public:
  PaymentStarter() { setTitle("缴费"); }
};

// The order a checkout opens with: a top-up of the member's phone, by card
// unless said otherwise.
struct OrderSetup {
  std::int64_t fen = 2500;
  std::string merchantId = "0001000001";
  platform::Value payTypes = {{"0000000", "刷卡支付"}};
  bool needHandsign = false;
  std::string orderDesc = kMember;
};

// `Starter` is the screen at the root of the stack, which the orders name
// as the screen they were started from.
template <class Starter = PaymentStarter>
class CheckoutAppTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerCheckoutScreens();
    registerReaderScreens();
    device::LocationServices::shared()->setAuthorizationStatus(
        device::LocationAuthorizationStatus::AuthorizedWhenInUse);
    ui::Application::shared()->launch(app);
    nav = NVNavigationController::withRoot(starter);
    window->setRootViewController(nav);
    app->setWindow(window);
    window->makeKeyAndVisible();
    device::LocationServices::shared()->moveTo(31.23, 121.47);
    useServerKeys();
    signIn({{"mobileNo", kMember}, {"password", kPassword}, {"balance", kBalance}});
  }

  // Fills the order, registers it and opens the checkout.
  std::shared_ptr<RequestOrderViewController> openCheckout(const OrderSetup& setup = {}) {
    auto order = ModelQKOrder::shareModelOrder();
    order->setOrderType(1);
    order->setMerchantId(setup.merchantId);
    order->setProductId("0000000000");
    order->setMerchantName("手机充值");
    order->setMobileNo(kMember);
    order->setOrderAmount(setup.fen);
    order->setOrderDesc(setup.orderDesc);
    order->setOrderRemark("");
    order->setPayTypeDics(setup.payTypes);
    order->setNeedHandsign(setup.needHandsign);
    order->setViewController(starter);
    starter->goOrderView();
    env.runUntilIdle();
    auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(driver.topScreen());
    EXPECT_TRUE(checkout) << driver.screen();
    return checkout;
  }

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
    const platform::Value log = server.control({{"get", "log"}});
    // A server that cannot be asked must not look like one that got nothing.
    EXPECT_TRUE(platform::boolOf(log, "ok")) << log.dump();
    if (!log.contains("log")) return out;
    for (const auto& entry : log["log"]) {
      if (platform::stringOf(entry, "action") == action) out.push_back(entry);
    }
    return out;
  }

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<Starter> starter = std::make_shared<Starter>();
  std::shared_ptr<NVNavigationController> nav;
  ui::Driver driver;
};

}  // namespace checkout_app
