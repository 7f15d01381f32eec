// The wallet's utility-bill page: the start page on the configured bill
// site with 北京 in GBK escaped twice, the page script after every load,
// and nothing without a site.
#include "services/partner_pages/alipay_gongjiao_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/apps_view_controller.h"
#include "platform/foundation/paths.h"
#include "platform/ui/web_view.h"
#include "platform/web/web_app_view_controller.h"
#include "services/partner_pages/partner_sites.h"
#include "tests/services/services_test_support.h"

namespace {

// Opens the bill page from the starter's menu, as a user would, and inspects the web view inside
// the screen's container. The bill site is a setting shared by the whole process, so a test that
// needs one sets it before opening the screen, and TearDown clears it so that no later test
// inherits it.
class WalletBillPageTest : public services_test::ServicesTest {
 protected:
  void TearDown() override {
    setPartnerSites({});
    ServicesTest::TearDown();
  }

  std::shared_ptr<AlipayGongjiaoViewController> openBills() {
    openMenuItem(*starter, {{"title", "便民缴费"}, {"class", "AlipayGongjiaoViewController"}});
    env.runUntilIdle();
    return std::dynamic_pointer_cast<AlipayGongjiaoViewController>(nav->topViewController());
  }

  static std::string pageScript() {
    // An unreadable file gives an empty string, which the caller must reject before comparing
    // scripts with it.
    return platform::readFile(platform::TestEnvironment::sourceRoot() + "/resources/www/apps/gongjiao/gongjiao.js")
        .value_or("");
  }
};

TEST_F(WalletBillPageTest, TheBillPageOfBeijingGetsTheScriptAfterEveryLoad) {
  setPartnerSites({.walletBillHost = "billpay.wallet.example"});
  auto screen = openBills();
  ASSERT_TRUE(screen && screen->container) << driver.screen();
  auto web = screen->container->webView();
  ASSERT_TRUE(web);
  // 北京 is B1 B1 BE A9 in GBK. Escaped once it is %B1%B1%BE%A9, and the second pass turns each %
  // into %25, giving %25B1 and so on.
  EXPECT_EQ(web->request().url,
            "https://billpay.wallet.example/fare/ebppChargeEntering.htm?chargeType=water"
            "&province=%25B1%25B1%25BE%25A9&city=%25B1%25B1%25BE%25A9");
  EXPECT_EQ(web->delegate().get(), static_cast<ui::WebViewDelegate*>(screen.get()));
  EXPECT_EQ(screen->container->view()->frame(), screen->view()->bounds());
  const std::string script = pageScript();
  ASSERT_FALSE(script.empty()) << "resources/www/apps/gongjiao/gongjiao.js";
  auto runs = [&] {
    std::size_t n = 0;
    // Only scripts equal to the whole file count, so other scripts run in the page don't disturb
    // the number.
    for (const auto& s : web->evaluatedScripts()) n += s == script;
    return n;
  };
  EXPECT_EQ(runs(), 1u);
  web->simulateNavigation("https://billpay.wallet.example/fare/next.htm", ui::NavigationType::LinkClicked);
  env.runUntilIdle();
  EXPECT_EQ(runs(), 2u) << "again after the next page";

  // The test's own strong reference to the screen has to go before the pop, or it would keep the
  // container alive and the last check would fail.
  std::weak_ptr<web::WebAppViewController> container = screen->container;
  screen.reset();
  nav->popToRootViewController(false);
  env.runUntilIdle();
  EXPECT_FALSE(container.lock()) << "the container goes with the screen";
}

TEST_F(WalletBillPageTest, WithoutABillSiteTheScreenStaysEmpty) {
  auto screen = openBills();
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->container);
}

}  // namespace
