/*
 * Checks what a screen inherits from OrinViewController: its look, loading and info boxes, help
 * button, date texts, leaving, data lists and the hand-off of an order to the checkout. The first
 * fixture shows one PlainScreen under a navigation controller in a key window; its tests call the
 * screen directly or tap through the driver, then read back what is shown, advancing env's clock
 * where a box is timed. The second fixture adds a pay server with a signed-in user. Its tests fill
 * the shared ModelQKOrder before calling goOrderView, which ends on the checkout or on an alert.
 */
#include "app/screens/orin_view_controller.h"

#include <gtest/gtest.h>

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/foundation/clock.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/device.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_input.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/payserver_process.h"
#include "tests/support/titled_screen.h"

using platform::Value;

namespace {

class PlainScreen : public OrinViewController {
 public:
  PlainScreen() { setTitle("充值"); }
};

// Stands for the checkout in these tests.

class OrinViewControllerTest : public OrinTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's zone, which its dates are in

 protected:
  // GoogleTest builds a new fixture object for each test, so a helpKey or loading indicator set on
  // this screen does not carry over into the next one.
  std::shared_ptr<PlainScreen> screen = std::make_shared<PlainScreen>();
  std::shared_ptr<ui::NavigationController> nav;
  ui::Driver driver;
  void SetUp() override {
    registerBaseScreens();
    nav = ui::NavigationController::withRoot(screen);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Finishes the work queued by showing the window, so that a test starts from a settled screen.
    env.runUntilIdle();
  }
};

TEST_F(OrinViewControllerTest, LooksAndLoadingIndicator) {
  EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::rgb255(239, 239, 244));
  EXPECT_FALSE(nav->navigationBar()->isTranslucent());
  EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(ui::kOrientationPortrait));
  EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(ui::kOrientationLandscapeLeft));

  screen->removeLoadding();  // nothing to remove: nothing happens
  auto first = screen->getLoaddingView("查询中...");
  screen->view()->addSubview(first);
  // While an indicator exists, a second call hands back the same one and ignores the new text, so
  // the label still reads as in the first call.
  auto again = screen->getLoaddingView("另一个");
  EXPECT_EQ(first, again);
  EXPECT_EQ(std::static_pointer_cast<ui::ProgressHUD>(again)->labelText(), "查询中...");
  EXPECT_NE(driver.screen().find("hud \"查询中...\""), std::string::npos) << driver.screen();
  screen->removeLoadding();
  env.runUntilIdle();
  // Removal has two halves: the screen forgets its pointer, and the box leaves its parent view.
  // The test's own pointer keeps the box alive for the second check.
  EXPECT_EQ(screen->loaddingView, nullptr);
  EXPECT_EQ(first->superview(), nullptr);
}

TEST_F(OrinViewControllerTest, InfoBoxLetsTouchesThroughAndGoesAfterTwoSeconds) {
  screen->showInfo("已保存");
  EXPECT_NE(driver.screen().find("已保存"), std::string::npos);
  // The two steps bracket the two-second life of the box: at 1.9 s it must still be there, and at
  // 1.9 + 0.5 = 2.4 s it must be gone.
  env.advance(1.9);
  EXPECT_NE(driver.screen().find("已保存"), std::string::npos);
  env.advance(0.5);
  EXPECT_EQ(driver.screen().find("已保存"), std::string::npos) << driver.screen();
}

TEST_F(OrinViewControllerTest, HelpButtonOpensTheHelpTextOfItsKey) {
  screen->helpKey = "before";
  // Without a key the call is a no-op: no button appears and the earlier helpKey stays.
  screen->initHelp(std::nullopt);
  EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_EQ(screen->helpKey, "before");

  screen->initHelp("KEY_UNKNOWN_TO_THE_LIST");
  ASSERT_TRUE(screen->navigationItem().rightBarButtonItem());
  driver.tap("@help");
  // The cast gives null if another kind of screen is on top, and the assertion then stops the test
  // before the page is used.
  auto page = std::dynamic_pointer_cast<InstructionViewController>(driver.topScreen());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->helpKey, "KEY_UNKNOWN_TO_THE_LIST");
  EXPECT_EQ(page->title(), "用户须知");
  EXPECT_EQ(page->textView->text(), "") << "a key without text shows an empty page";
}

// Each converter accepts one layout and gives nullopt for the other. Format1 turns 20240506 into
// 2024-05-06 and refuses text that already has dashes; format2 goes the opposite way. The joined
// form needs a full date as well as a time: 2024056 has seven digits, so even the good time 093005
// gives no result.
TEST_F(OrinViewControllerTest, DateTexts) {
  struct Case {
    std::optional<std::string> got, expected;
  } cases[] = {
      {OrinViewController::stringToDateToStringFormat1("20240506"), "2024-05-06"},
      {OrinViewController::stringToDateToStringFormat1("2024-05-06"), std::nullopt},
      {OrinViewController::stringToTimeToStringFormat2("2024-05-06"), "20240506"},
      {OrinViewController::stringToTimeToStringFormat2("20240506"), std::nullopt},
      {OrinViewController::stringToTimeToString("093005"), "09:30:05"},
      {OrinViewController::stringToTimeToString("25:00"), std::nullopt},
      {OrinViewController::stringToDateToString("20240506", "093005"), "2024-05-06 09:30:05"},
      {OrinViewController::stringToDateToString("2024056", "093005"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(OrinViewControllerTest, LongMessagesIndentsLayoutAndLeaving) {
  // A long message on the detail line, letting touches through, for 2 s.
  screen->showLongErrorMsg("第一行\n第二行");
  // The count is asserted before the first box is read, as indexing an empty list would be
  // undefined behaviour.
  auto huds = ui::ProgressHUD::allShown(*screen->view());
  ASSERT_EQ(huds.size(), 1u);
  EXPECT_EQ(huds[0]->detailsLabelText(), "第一行\n第二行");
  EXPECT_EQ(huds[0]->labelText(), "");
  EXPECT_FALSE(huds[0]->isUserInteractionEnabled());
  env.advance(2.1);
  EXPECT_TRUE(ui::ProgressHUD::allShown(*screen->view()).empty());

  // A 10-point indent that takes no touches, always shown.
  ui::TextField field(ui::Rect{0, 0, 200, 36});
  OrinViewController::textFeildIndent(field);
  ASSERT_TRUE(field.leftView());
  EXPECT_EQ(field.leftView()->frame().size.width, 10);
  EXPECT_FALSE(field.leftView()->isUserInteractionEnabled());
  EXPECT_EQ(field.leftViewMode(), ui::ViewMode::Always);

  // The day depends on the zone as well as on the test clock: 17:00 UTC on 5 May is already 01:00
  // on 6 May in Shanghai, eight hours ahead.
  EXPECT_EQ(OrinViewController::DateToString(platform::now()), "2024-05-06");

  // Content below the bars from system 7 on.
  for (const char* version : {"6.1", "7.0"}) {
    ui::Device::current().systemVersion = version;
    auto other = std::make_shared<PlainScreen>();
    // Taken before setFor7 so that the 6.1 round can show the edges unchanged; the 7.0 round
    // expects them cleared. The device object is shared, so 7.0 stays set for the rest of this
    // test.
    const unsigned edges = other->edgesForExtendedLayout();
    other->setFor7();
    EXPECT_EQ(other->edgesForExtendedLayout(), std::string(version) == "7.0" ? ui::kRectEdgeNone : edges);
    if (std::string(version) == "7.0") {
      EXPECT_FALSE(other->extendedLayoutIncludesOpaqueBars());
    }
  }

  // Leaving ends editing; goBack pops.
  auto next = std::make_shared<PlainScreen>();
  nav->pushViewController(next, false);
  env.runUntilIdle();
  auto typed = std::make_shared<ui::TextField>(ui::Rect{0, 0, 200, 36});
  next->view()->addSubview(typed);
  ASSERT_TRUE(typed->becomeFirstResponder());
  next->goBack();
  env.runUntilIdle();
  EXPECT_FALSE(typed->isFirstResponder());
  EXPECT_EQ(driver.topScreen(), screen);

  // An unloaded view takes its loading indicator with it.
  next->getLoaddingView("查询中...");
  // The screen was popped above, so its view is off the window when the warning comes. Both the
  // view and the pointer to the indicator must go, or a later getLoaddingView would return a box
  // from the discarded view.
  next->didReceiveMemoryWarning();
  EXPECT_FALSE(next->isViewLoaded());
  EXPECT_EQ(next->loaddingView, nullptr);
}

TEST_F(OrinViewControllerTest, DataListsAreDictionariesOfKeysToTexts) {
  for (const char* name : {"PayReason", "PayType", "PhoneCharge", "AliCharge", "AlipayPayType",
                           "GongJiaoPayType", "GongJiaoAccountType", "HotelStarCode", "GoodsType",
                           "BlessType", "GiftWords"}) {
    auto list = OrinViewController::getDataList(name);
    ASSERT_TRUE(list) << name;
    EXPECT_TRUE(list->is_object() && !list->empty()) << name;
  }
  EXPECT_EQ(platform::stringOf(*OrinViewController::getDataList("GongJiaoPayType"), "04"), "电费");
  EXPECT_EQ(platform::stringOf(*OrinViewController::getDataList("HotelStarCode"), "3"), "三星级");
  EXPECT_FALSE(OrinViewController::getDataList("Nothing"));
}

class OrderHandOffTest : public PayServerTest {
 protected:
  std::shared_ptr<PlainScreen> screen = std::make_shared<PlainScreen>();
  ui::Driver driver;
  void SetUp() override {
    PayServerTest::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check the steps
    // below would go on to use the server in a test already marked as skipped.
    if (IsSkipped()) return;
    ui::registerScreen<CheckoutStandIn>("RequestOrderViewController");
    installShellServicesOfApp();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(ui::NavigationController::withRoot(screen));
    window->makeKeyAndVisible();
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    // The user must exist on the server before it can be signed in. The token from that sign-in
    // then goes into the user info, so the app acts as the same user the server knows.
    server.control({{"user", {{"mobileNo", "13800138000"}, {"password", "abc123"}}}});
    auto token = server.control({{"signIn", "13800138000"}});
    ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"}, {"token", platform::stringOf(token, "token")},
                                   {"userName", "z"}});
  }
  // Fills the shared order that goOrderView works from. The amount is in fen, a hundredth of a
  // yuan, so 10000 stands for 100.00 yuan. No order id is set here.
  void fillOrder(std::int64_t fen) {
    auto order = ModelQKOrder::shareModelOrder();
    order->setMerchantId("0001000001");
    order->setProductId("0000000000");
    order->setMerchantName("手机充值");
    order->setOrderAmount(fen);
    order->setOrderDesc("13800138000");
    order->setOrderRemark("备注");
    order->setPayTypeDics({{"0000000", "刷卡支付"}});
  }
};

TEST_F(OrderHandOffTest, RegisteredOrderOpensTheCheckout) {
  fillOrder(10000);
  screen->goOrderView();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen()->title(), "订单支付") << driver.screen();
  // As fillOrder gives no id, the hand-off itself is expected to leave one on the shared order.
  EXPECT_FALSE(ModelQKOrder::shareModelOrder()->orderId().empty());
}

TEST_F(OrderHandOffTest, RefusedOrderShowsTheReasonAndStays) {
  // An amount of zero is what gets this order refused; the other fields are the same as in the
  // accepted case.
  fillOrder(0);
  screen->goOrderView();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), screen);
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u) << driver.screen();
  EXPECT_EQ(alerts[0]->title(), "提示");
  EXPECT_FALSE(alerts[0]->message().empty());
  EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
}

}  // namespace
