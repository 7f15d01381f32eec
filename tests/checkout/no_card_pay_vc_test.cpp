// Card-not-present payment through the bank's web page: the checkout's two
// steps at the stand-in payment server, the page screen, its script bridge
// (also run in a real script engine) and the back button.
#include "checkout/no_card_pay_vc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/web/nv_url_bridge.h"
#include "platform/foundation/value.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "tests/app/web/page_stand_in.h"
#include "tests/checkout/checkout_test_support.h"

namespace {

using checkout_test::OrderSetup;
using checkout_test::WaitingPlugin;
using platform::Value;

// Runs a card-not-present payment from the checkout to its result. The next step sends NoCardPay
// and, once that is answered, NoCardNC0002; then the bank's page opens in a web view. A result
// reaches the starting screen in one of two ways: the page sends a bridge request, or going back
// asks the page through getPayResult(). Either way an alert shows it and the starter records an
// outcome. The server, the navigation stack and the starter are shared by the cases of a loop, so
// each case must end on the starting screen before the next one opens.
const Value kBankPagePay = {{"0000005", "网银支付"}};
constexpr const char* kBankLoading = "加载中，请稍后...";

class BankPagePaymentTest : public checkout_test::CheckoutTest {
 protected:
  // A fatal failure or a skip in the base set-up only returns from that function, so it has to be
  // checked here before the application is used.
  void SetUp() override {
    CheckoutTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    app->setCdvPlugin(plugin);
  }

  // The set-up is taken by value and its pay types are overwritten, so whatever a caller puts
  // there is ignored. Other values, such as orderDesc, are kept.
  std::shared_ptr<RequestOrderViewController> openBankPayCheckout(OrderSetup setup = {}) {
    setup.payTypes = kBankPagePay;
    return openCheckout(setup);
  }

  // "下一步" up to the bank's page.
  std::shared_ptr<NoCardPayVC> openBankPage(OrderSetup setup = {}) {
    // The result is null both when the checkout did not open and when the top screen is not the
    // bank's page. The second case is only an EXPECT, so callers have to assert the pointer before
    // using it.
    if (!openBankPayCheckout(setup)) return nullptr;
    driver.tapBarItem("下一步");
    auto page = std::dynamic_pointer_cast<NoCardPayVC>(driver.topScreen());
    EXPECT_TRUE(page) << driver.screen();
    return page;
  }

  bool shows(const std::string& text) { return driver.screen().find(text) != std::string::npos; }

  // The request of the page's hidden frame carrying the JSON text.
  static bool pageSends(NoCardPayVC& page, const std::string& json) {
    // The value returned is the web view's decision on whether to load the request. For a bridge
    // request it is expected to be false even when the message in it is acted on.
    return page.webViewRoot->simulateNavigation(page_stand_in::bridgeFrameURL(json),
                                                ui::NavigationType::Other, false);
  }

  // Member initialisers run before SetUp, so the plugin exists by the time it is handed to the
  // application.
  std::shared_ptr<WaitingPlugin> plugin = std::make_shared<WaitingPlugin>();
};

TEST_F(BankPagePaymentTest, TheTwoStepsLeadToTheBanksPage) {
  ASSERT_TRUE(openBankPayCheckout({.orderDesc = "话费/充值"}));
  const std::string orderId = ModelQKOrder::shareModelOrder()->orderId();
  // Two held requests, one for each step, keep both waits open long enough to look at the loading
  // message.
  server.control({{"fault", "hang"}, {"count", 2}});
  {
    checkout_test::HeldAnswerSteps held(env);
    driver.tapBarItem("下一步");
  }
  ASSERT_EQ(runUntilInFlight(1), 1);
  EXPECT_TRUE(shows(kBankLoading)) << driver.screen();
  server.control({{"release", true}});
  // The first step is answered; the phone sends the second only once its
  // loop has handled that answer.
  ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
  // The wait for zero above matters: without it, a count of one could still be the first request,
  // and the second step would not have been seen at all.
  ASSERT_EQ(runUntilInFlight(1), 1);
  EXPECT_TRUE(shows(kBankLoading)) << "shown again for the second step: " << driver.screen();
  server.control({{"release", true}});
  env.runUntilIdle();

  auto first = requestsOf("NoCardPay");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]["fields"]["orderAmt"], "2500");
  EXPECT_EQ(first[0]["fields"]["orderId"], orderId);
  EXPECT_EQ(first[0]["fields"]["orderDesc"], "话费/充值");
  EXPECT_EQ(first[0]["fields"]["mobileNo"], checkout_test::kMember);
  auto second = requestsOf("NoCardNC0002");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_FALSE(platform::stringOf(second[0]["fields"], "bankId").empty());
  auto page = std::dynamic_pointer_cast<NoCardPayVC>(driver.topScreen());
  ASSERT_TRUE(page) << driver.screen();
  EXPECT_FALSE(shows(kBankLoading));
  EXPECT_FALSE(nav->isNavigationBarHidden());
  // The address as the server gave it: an escape in it stays as it is.
  const std::string url = "https://pay.bank.example/nocard?orderId=" + orderId +
                          "&desc=%E8%AF%9D%E8%B4%B9%2F%E5%85%85%E5%80%BC";
  ASSERT_FALSE(page->webViewRoot->loadedRequests().empty());
  // The %2F is the slash of "话费/充值". Decoding the address on the way would leave a bare slash and
  // escaping it again would give %252F; either one fails this comparison.
  EXPECT_EQ(page->webViewRoot->loadedRequests().front().request.url, url);
  EXPECT_TRUE(starter->outcomes.empty()) << "nothing is paid yet";
}

TEST_F(BankPagePaymentTest, ARefusedStepShowsItsMessageAndTheCheckoutStays) {
  // secondSteps is how many NoCardNC0002 requests the case adds. It is 0 when the first step is
  // refused, because the second is then never sent, and 1 when the second step itself is refused.
  struct Case {
    const char* name;
    const char* refusingStep;
    const char* message;
    std::size_t secondSteps;
  } cases[] = {
      {"bank refuses the order", "NoCardPay", "该订单暂不支持无卡支付", 0},
      {"order refused", "", "交易金额与订单不符", 0},
      {"bank page unavailable", "NoCardNC0002", "银行支付页面暂不可用", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.control({{"remotePay", {{"bankRefuses", c.refusingStep}}}});
    auto checkout = openBankPayCheckout();
    ASSERT_TRUE(checkout);
    // The server's record grows from case to case, so only the difference from this count belongs
    // to the current one.
    const std::size_t before = requestsOf("NoCardNC0002").size();
    // The order was registered with 2500 when the checkout opened. Changing the shared order
    // afterwards makes the first step send 9999, which the server finds different from its own
    // amount.
    if (std::string(c.name) == "order refused")
      ModelQKOrder::shareModelOrder()->setOrderAmount(9999);
    driver.tapBarItem("下一步");
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), c.message);
    EXPECT_EQ(requestsOf("NoCardNC0002").size() - before, c.secondSteps);
    EXPECT_EQ(nav->topViewController(), checkout);
    EXPECT_FALSE(shows(kBankLoading)) << driver.screen();
    EXPECT_TRUE(starter->outcomes.empty());
    driver.alert("知道了");
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// The bridge script, run in a real script engine: the page's result goes
// out through a hidden frame as the request the screen reads.
TEST_F(BankPagePaymentTest, TheBridgeScriptSendsThePagesResultThroughAFrame) {
  auto page = openBankPage();
  ASSERT_TRUE(page);
  const auto& scripts = page->webViewRoot->evaluatedScripts();
  ASSERT_FALSE(scripts.empty());
  const std::string bridge = scripts.front();
  EXPECT_NE(bridge.find("noCardPayResult"), std::string::npos);
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), bridge), 2) << "at load start and finish";

  // The apostrophe is there to test the quoting: unescaped, it would end a single-quoted script
  // string in the middle of the result.
  const std::string result = R"({"RESULT":"0000","MSG":"a'b"})";
  // The bridge has to run first because it defines qkpay. The check appended after the call throws
  // if the hidden frame is still in the body, and the error then turns up in run.errors.
  auto run =
      page_stand_in::run({bridge, "qkpay.noCardPayResult(" + NVURLBridge::javaScriptString(result) +
                                      ");\n"
                                      "if (document.body.childNodes.length !== 0) "
                                      "throw new Error('frame left behind');\n"});
  ASSERT_TRUE(run.ran) << "node must run the page stand-in (scripts/setup installs nodejs)";
  EXPECT_TRUE(run.errors.empty()) << run.errors.front();
  ASSERT_EQ(run.navigations.size(), 1u);
  // The argument is the result as a nested JSON object, not as a quoted string. That is the form
  // the screen accepts in the next test.
  EXPECT_EQ(run.navigations[0], page_stand_in::bridgeFrameURL(
                                    R"({"function":"nvPayResult:","argument":)" + result + "}"));
}

TEST_F(BankPagePaymentTest, OnlyTheBanksPageMayReportTheResult) {
  const std::string result =
      R"({"function":"nvPayResult:","argument":{"RESULT":"0000","MSG":"a'b"}})";
  // Each refused case departs from the accepted one in a single respect: the page shown, the
  // operation named or the kind of argument. A refusal therefore points to that one check.
  struct Case {
    const char* name;
    const char* pageShown;  // empty: the bank's page
    std::string request;
    bool reported;
  } cases[] = {
      {"another host", "https://evil.example/pay", result, false},
      {"the bank's host over plain HTTP", "http://pay.bank.example/nocard", result, false},
      {"another operation", "", R"({"function":"leftAction","argument":null})", false},
      {"a result that is no object", "", R"({"function":"nvPayResult:","argument":"0000"})", false},
      {"the bank's page", "", result, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = openBankPage();
    ASSERT_TRUE(page);
    // The web view first has to leave the bank's page for real. If this navigation were not
    // allowed, the request would still come from the bank's page and the case would test something
    // else.
    if (*c.pageShown) {
      ASSERT_TRUE(
          page->webViewRoot->simulateNavigation(c.pageShown, ui::NavigationType::LinkClicked));
      env.runUntilIdle();
    }
    EXPECT_FALSE(pageSends(*page, c.request)) << "bridge requests are never loaded";
    env.runUntilIdle();
    if (!c.reported) {
      EXPECT_FALSE(shownAlert()) << driver.screen();
      EXPECT_EQ(nav->topViewController(), page);
      EXPECT_TRUE(starter->outcomes.empty());
      nav->popToRootViewController(false);
      env.runUntilIdle();
      continue;
    }
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "交易成功");
    EXPECT_EQ(alert->message(), "a'b");
    // The whole list is compared although it is not emptied between cases. This works because the
    // cases before this one report nothing, so the reporting case has to stay last.
    EXPECT_EQ(starter->outcomes, std::vector<bool>{true});
    EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 0) << "no reader took part";
    // A second report is not a second result.
    pageSends(*page, result);
    env.runUntilIdle();
    EXPECT_EQ(starter->outcomes.size(), 1u);
    driver.alert("确定");
    EXPECT_EQ(nav->topViewController(), starter);
    EXPECT_TRUE(ModelQKOrder::shareModelOrder()->hasClear());
  }
}

TEST_F(BankPagePaymentTest, BackReportsWhatThePageGivesOrACancelledPayment) {
  // RESULT "0000" means success and "0001" a failure, each with its MSG as the alert's text. An
  // empty answer or one that is not JSON counts as a cancelled payment with a fixed message.
  struct Case {
    const char* pageResult;
    const char* title;
    const char* message;
    bool succeeded;
  } cases[] = {
      {R"({"RESULT":"0000","MSG":"ok"})", "交易成功", "ok", true},
      {R"({"RESULT":"0001","MSG":"余额不足"})", "交易失败", "余额不足", false},
      {"", "交易失败", "支付取消", false},
      {"not json", "交易失败", "支付取消", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageResult);
    // Unlike the bridge test, every case here records an outcome, so the list is emptied to
    // compare just the current one.
    starter->outcomes.clear();
    ui::WebPages::setScriptResult("getPayResult()", c.pageResult);
    auto page = openBankPage();
    ASSERT_TRUE(page);
    driver.back();
    // Going back does not pop the page at once. The alert is shown over it, and confirming the
    // alert is what returns to the starting screen.
    EXPECT_EQ(nav->topViewController(), page) << "the page stays under the result";
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.message);
    EXPECT_EQ(starter->outcomes, std::vector<bool>{c.succeeded});
    driver.alert("确定");
    EXPECT_EQ(nav->topViewController(), starter);
  }
}

}  // namespace
