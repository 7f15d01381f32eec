#include "app/screens/orin_view_controller.h"

#include <gtest/gtest.h>

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_input.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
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
 protected:
  std::shared_ptr<PlainScreen> screen = std::make_shared<PlainScreen>();
  std::shared_ptr<ui::NavigationController> nav;
  ui::Driver driver;
  void SetUp() override {
    registerBaseScreens();
    nav = ui::NavigationController::withRoot(screen);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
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
  auto again = screen->getLoaddingView("另一个");
  EXPECT_EQ(first, again);
  EXPECT_EQ(std::static_pointer_cast<ui::ProgressHUD>(again)->labelText(), "查询中...");
  EXPECT_NE(driver.screen().find("hud \"查询中...\""), std::string::npos) << driver.screen();
  screen->removeLoadding();
  env.runUntilIdle();
  EXPECT_EQ(screen->loaddingView, nullptr);
  EXPECT_EQ(first->superview(), nullptr);
}

TEST_F(OrinViewControllerTest, InfoBoxLetsTouchesThroughAndGoesAfterTwoSeconds) {
  screen->showInfo("已保存");
  EXPECT_NE(driver.screen().find("已保存"), std::string::npos);
  env.advance(1.9);
  EXPECT_NE(driver.screen().find("已保存"), std::string::npos);
  env.advance(0.5);
  EXPECT_EQ(driver.screen().find("已保存"), std::string::npos) << driver.screen();
}

TEST_F(OrinViewControllerTest, HelpButtonOpensTheHelpTextOfItsKey) {
  screen->helpKey = "before";
  screen->initHelp(std::nullopt);
  EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), nullptr);
  EXPECT_EQ(screen->helpKey, "before");

  screen->initHelp("KEY_UNKNOWN_TO_THE_LIST");
  ASSERT_TRUE(screen->navigationItem().rightBarButtonItem());
  driver.tap("@help");
  auto page = std::dynamic_pointer_cast<InstructionViewController>(driver.topScreen());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->helpKey, "KEY_UNKNOWN_TO_THE_LIST");
  EXPECT_EQ(page->title(), "用户须知");
  EXPECT_EQ(page->textView->text(), "") << "a key without text shows an empty page";
}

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
    if (IsSkipped()) return;
    ui::registerScreen<CheckoutStandIn>("RequestOrderViewController");
    installShellServicesOfApp();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(ui::NavigationController::withRoot(screen));
    window->makeKeyAndVisible();
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    server.control({{"user", {{"mobileNo", "13800138000"}, {"password", "abc123"}}}});
    auto token = server.control({{"signIn", "13800138000"}});
    ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"}, {"token", platform::stringOf(token, "token")},
                                   {"userName", "z"}});
  }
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
  EXPECT_FALSE(ModelQKOrder::shareModelOrder()->orderId().empty());
}

TEST_F(OrderHandOffTest, RefusedOrderShowsTheReasonAndStays) {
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
