// The partner shop pages: each loads its partner's configured page and
// plays it through the web view's test face; the page's bridge requests
// come as hidden-frame loads, and the answers the page receives are run
// in a real script engine. Orders, their amounts and the payment result
// told back; pages of other sites get nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/account_screens.h"
#include "app/shell/apps_view_controller.h"
#include "app/web/nv_url_bridge.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/web_view.h"
#include "services/partner_pages/cai_piao_web_view_controller.h"
#include "services/partner_pages/e_shop_view_controller.h"
#include "services/partner_pages/movie_view_controller.h"
#include "services/partner_pages/partner_sites.h"
#include "tests/app/web/page_stand_in.h"
#include "tests/services/services_test_support.h"
#include "tests/support/server_clock.h"
#include "tests/support/shown_alerts.h"

namespace {

using platform::Value;
using services_test::kMember;

class PartnerPagesTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setPartnerSites({.lottery = "https://caipiao.partner.example",
                     .eshop = "https://eshop.partner.example/",
                     .movie = "https://movie.partner.example",
                     .movieCampaign = "orin pay",
                     .movieMedium = "app",
                     .movieSource = "orin"});
  }
  void TearDown() override {
    setPartnerSites({});
    ServicesTest::TearDown();
  }

  // The screen as the menu opens it.
  template <class T>
  std::shared_ptr<T> openPage(const std::string& className, const std::string& application = "") {
    openMenuItem(*starter, {{"title", "合作"}, {"class", className}, {"url", "https://elsewhere.example/"},
                            {"application", application}});
    env.runUntilIdle();
    auto screen = std::dynamic_pointer_cast<T>(nav->topViewController());
    if (screen) web = screen->webViewRoot;
    return screen;
  }

  // The page asks the application through its hidden frame.
  void pageAsks(const std::string& function, const Value& argument) {
    EXPECT_FALSE(web->simulateNavigation(page_stand_in::bridgeFrameURL(
                                             Value{{"function", function}, {"argument", argument}}.dump()),
                                         ui::NavigationType::Other, false));
    env.runUntilIdle();
  }

  // The page moves on to another address.
  void pageGoesTo(const std::string& url) {
    web->simulateNavigation(url, ui::NavigationType::LinkClicked);
    env.runUntilIdle();
  }

  // What the page's functions received since `from`, run in Node.
  Value answers(std::size_t from) {
    std::vector<std::string> scripts;
    const auto& evaluated = web->evaluatedScripts();
    for (std::size_t i = from; i < evaluated.size(); ++i) {
      if (evaluated[i].rfind("getUserInfoBack(", 0) == 0 || evaluated[i].rfind("makeOrderBack(", 0) == 0)
        scripts.push_back(evaluated[i]);
    }
    if (scripts.empty()) return Value::array();
    auto run = page_stand_in::run(scripts);
    EXPECT_TRUE(run.ran);
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    return run.answers;
  }
  std::size_t scriptsSoFar() const { return web->evaluatedScripts().size(); }

  static Value pageOrder(const Value& amt) { return {{"amt", amt}, {"orderid", "A1"}, {"userName", "u"}}; }

  bool onCheckout() const {
    return std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController()) != nullptr;
  }

  // The outcome the checkout tells the screen once the payment of the
  // current order has an answer.
  static OrderOutcome outcomeOfCurrentOrder(const std::shared_ptr<ui::ViewController>& screen) {
    auto order = ModelQKOrder::shareModelOrder();
    return {.orderId = order->orderId(),
            .amount = order->orderAmount(),
            .orderDesc = order->orderDesc(),
            .page = screen,
            .handOffNumber = order->handOffNumber(),
            .succeeded = false};
  }

  // The page orders; the user leaves the checkout with the payment's answer
  // still to come. The outcome that answer will bring.
  OrderOutcome orderAndLeave(const std::shared_ptr<ui::ViewController>& screen, const char* amt,
                             const char* orderid) {
    pageAsks("makeOrder:", {{"amt", amt}, {"orderid", orderid}, {"userName", "u"}});
    EXPECT_TRUE(onCheckout()) << driver.screen();
    const OrderOutcome outcome = outcomeOfCurrentOrder(screen);
    driver.back();
    EXPECT_EQ(nav->topViewController(), screen) << driver.screen();
    return outcome;
  }

  // One order's outcome, as it comes.
  struct Outcome {
    int order;  // 1 for the first order, 2 for the second ...
    bool succeeded;
  };
  // The checkout tells `screen` the outcomes in turn; what the page was told.
  Value toldOf(PartnerShopWebViewController& screen, const std::vector<OrderOutcome>& orders,
               const std::vector<Outcome>& outcomes) {
    const std::size_t from = scriptsSoFar();
    for (const Outcome& o : outcomes) {
      OrderOutcome outcome = orders[o.order - 1];
      outcome.succeeded = o.succeeded;
      screen.orderPaySucceed(outcome);
    }
    Value told = Value::array();
    for (const Value& answer : answers(from)) told.push_back(answer["value"]);
    return told;
  }

  std::shared_ptr<ui::WebView> web;
};

TEST_F(PartnerPagesTest, EachScreenLoadsItsPartnersPageWithItsSettings) {
  auto lottery = openPage<CaiPiaoWebViewController>("CaiPiaoWebViewController", "lottery");
  ASSERT_TRUE(lottery) << driver.screen();
  EXPECT_EQ(web->request().url, "https://caipiao.partner.example/");
  EXPECT_FALSE(lottery->isToolBarShow);
  nav->popToRootViewController(false);
  auto shop = openPage<EShopViewController>("EShopViewController");
  EXPECT_EQ(web->request().url, "https://eshop.partner.example/goods/list?v=2");
  nav->popToRootViewController(false);
  auto movie = openPage<MovieViewController>("MovieViewController");
  ASSERT_TRUE(movie);
  EXPECT_EQ(web->request().url,
            "https://movie.partner.example/movie_home.html?utm_campaign=orin%20pay&utm_medium=app&utm_source=orin");
  EXPECT_TRUE(movie->hideNavBar);
  EXPECT_TRUE(movie->isToolBarShow);
  EXPECT_TRUE(movie->hideOpenToSafri);
  // Every page gets the qkpay object, at the start and at the end of its load.
  std::size_t injected = 0;
  for (const auto& script : web->evaluatedScripts()) injected += script == MovieViewController::injectionScript();
  EXPECT_EQ(injected, 2u);
}

TEST_F(PartnerPagesTest, TheEshopOrdersInYuanTheLotteryInFen) {
  const struct {
    const char* className;
    Value amt;
    std::int64_t fen;
    const char* merchantId;
    const char* merchantName;
  } cases[] = {
      {"EShopViewController", 19.90, 1990, "0008000001", "EShop支付"},
      {"EShopViewController", "0.125", 12, "0008000001", "EShop支付"},
      {"EShopViewController", "19.999", 2000, "0008000001", "EShop支付"},
      {"CaiPiaoWebViewController", 19.90, 20, "0013000001", "彩票支付"},
      {"CaiPiaoWebViewController", "1250", 1250, "0013000001", "彩票支付"},
      {"MovieViewController", "35.5", 3550, "0005000001", "电影票支付"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " " + c.amt.dump());
    auto screen = std::dynamic_pointer_cast<ui::ViewController>(
        c.className == std::string("MovieViewController")
            ? std::static_pointer_cast<ui::ViewController>(openPage<MovieViewController>(c.className))
            : std::static_pointer_cast<ui::ViewController>(openPage<PartnerShopWebViewController>(c.className)));
    ASSERT_TRUE(screen) << driver.screen();
    pageAsks(c.className == std::string("MovieViewController") ? "makeFilmOrder:" : "makeOrder:", pageOrder(c.amt));
    ASSERT_TRUE(onCheckout()) << driver.screen();
    auto order = ModelQKOrder::shareModelOrder();
    EXPECT_EQ(order->orderAmount(), c.fen);
    EXPECT_EQ(order->merchantId(), c.merchantId);
    EXPECT_EQ(order->merchantName(), c.merchantName);
    EXPECT_EQ(order->productId(), "0000000000");
    EXPECT_EQ(order->orderDesc(), "A1");
    EXPECT_EQ(order->orderRemark(), "u");
    EXPECT_EQ(order->orderType(), 1u);
    EXPECT_EQ(order->mobileNo(), kMember);
    EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
    EXPECT_EQ(order->viewController() == screen, c.className != std::string("MovieViewController"));
    nav->popToRootViewController(false);
    ModelQKOrder::clearOrder();
    env.runUntilIdle();
  }
}

TEST_F(PartnerPagesTest, AnAmountThatIsNoAmountOrdersNothing) {
  openPage<EShopViewController>("EShopViewController");
  for (const Value& amt : {Value("-1"), Value("abc"), Value(1e30), Value("12abc"), Value("0.001"), Value(), Value(-3)}) {
    SCOPED_TRACE(amt.dump());
    pageAsks("makeOrder:", pageOrder(amt));
    EXPECT_TRUE(showsMessage("订单金额有误")) << driver.screen();
    EXPECT_FALSE(onCheckout());
    letMessagesGo();
  }
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

// A refused payment, then the page's order again, paid.
TEST_F(PartnerPagesTest, ThePageLearnsTheResultOfItsPayment) {
  auto shop = openPage<EShopViewController>("EShopViewController");
  pageAsks("makeOrder:", pageOrder("0.5"));
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  const std::size_t from = scriptsSoFar();
  payByCard(*checkout, "12345");  // a PIN the bank refuses
  Value refused = answers(from);
  ASSERT_EQ(refused.size(), 1u) << driver.screen();
  EXPECT_EQ(refused[0]["function"], "makeOrderBack");
  EXPECT_EQ(refused[0]["value"], (Value{{"status", "-1"}, {"orderId", "A1"}}));
  driver.alert("确定");
  EXPECT_EQ(nav->topViewController(), shop) << "back to the page";

  pageAsks("makeOrder:", pageOrder("0.5"));
  checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout);
  const std::size_t again = scriptsSoFar();
  payByCard(*checkout);
  Value told = answers(again);
  ASSERT_EQ(told.size(), 1u) << driver.screen();
  EXPECT_EQ(told[0]["value"], (Value{{"status", "0000"}, {"orderId", "A1"}}));
}

// The answer of a payment may come after the user left its checkout and
// ordered again from the page: the page hears of each order by its own
// number, whatever order is current by then, and of none once it no longer
// shows the page that made it (a link to a place in the page, or to a page
// that failed to load, leaves it shown).
TEST_F(PartnerPagesTest, ThePageHearsOfEachOrderByItsOwnNumberWhileItIsShown) {
  const struct {
    const char* what;
    const char* moveOnTo;  // where a link takes the page after the orders; nothing: none
    std::vector<Outcome> outcomes;
    Value told;
  } cases[] = {
      {"order 1 paid while order 2 is current",
       nullptr,
       {{1, true}},
       Value::array({Value{{"status", "0000"}, {"orderId", "A1"}}})},
      {"order 1 refused, then order 2 paid",
       nullptr,
       {{1, false}, {2, true}},
       Value::array({Value{{"status", "-1"}, {"orderId", "A1"}},
                     Value{{"status", "0000"}, {"orderId", "A2"}}})},
      {"order 1 paid after a link loaded another of the partner's pages",
       "https://eshop.partner.example/goods/item?id=9",
       {{1, true}},
       Value::array()},
      {"order 1 paid after a link to a place in the page",
       "https://eshop.partner.example/goods/item?id=9#buy",
       {{1, true}},
       Value::array({Value{{"status", "0000"}, {"orderId", "A1"}}})},
      {"order 2 paid after a link whose page failed to load",
       "https://eshop.partner.example/down",
       {{2, true}},
       Value::array({Value{{"status", "0000"}, {"orderId", "A2"}}})},
  };
  ui::WebPages::failURL("https://eshop.partner.example/down",
                        {ui::kURLErrorTimedOut, ui::kURLErrorDomain, "timed out"});
  auto shop = openPage<EShopViewController>("EShopViewController");
  ASSERT_TRUE(shop) << driver.screen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<OrderOutcome> orders = {orderAndLeave(shop, "0.5", "A1"), orderAndLeave(shop, "2", "A2")};
    ASSERT_NE(orders[0].orderId, orders[1].orderId);
    ASSERT_EQ(ModelQKOrder::shareModelOrder()->orderDesc(), "A2") << "order 2 is current";
    if (c.moveOnTo) pageGoesTo(c.moveOnTo);
    EXPECT_EQ(toldOf(*shop, orders, c.outcomes), c.told);
  }
}

// The page may order its number again, as when the answer of its first
// payment was lost and that payment is still in doubt: the first order's
// outcome comes after the later order. The partner's result names only the
// page's number, so the page hears of an earlier order only while no later
// order of that number asks for another amount: ordered the same again, it
// learns that the first payment paid what it still wants to pay; once its
// cart changed, the earlier order's result would read as the later one's,
// so it hears only of the later order. A page no longer shown hears of none.
TEST_F(PartnerPagesTest, APageThatOrderedItsNumberAgainHearsOfTheEarlierOrderWhileTheAmountStaysTheSame) {
  const Value paid = {{"status", "0000"}, {"orderId", "A1"}};
  const Value refused = {{"status", "-1"}, {"orderId", "A1"}};
  const struct {
    const char* what;
    std::vector<const char*> amounts;  // of the orders of "A1", in turn
    const char* moveOnTo;  // where a link takes the page after the orders; nothing: none
    std::vector<Outcome> outcomes;
    Value told;
  } cases[] = {
      {"the same again; the first paid", {"0.5", "0.5"}, nullptr, {{1, true}}, Value::array({paid})},
      {"the same again; the first refused, then the second paid", {"0.5", "0.5"}, nullptr,
       {{1, false}, {2, true}}, Value::array({refused, paid})},
      {"the same again; the second paid, then the first", {"0.5", "0.5"}, nullptr, {{2, true}, {1, true}},
       Value::array({paid, paid})},
      {"another amount; the first paid", {"0.5", "2"}, nullptr, {{1, true}}, Value::array()},
      {"another amount; the first paid, then the second", {"0.5", "2"}, nullptr, {{1, true}, {2, true}},
       Value::array({paid})},
      {"another amount; the second refused, then the first paid", {"0.5", "2"}, nullptr,
       {{2, false}, {1, true}}, Value::array({refused})},
      {"another amount, then the first again; the first paid, then the third", {"0.5", "2", "0.5"}, nullptr,
       {{1, true}, {3, true}}, Value::array({paid})},
      {"the same again, then a link loaded another of the partner's pages; the first paid, then the second",
       {"0.5", "0.5"}, "https://eshop.partner.example/goods/item?id=9", {{1, true}, {2, true}}, Value::array()},
  };
  auto shop = openPage<EShopViewController>("EShopViewController");
  ASSERT_TRUE(shop) << driver.screen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<OrderOutcome> orders;
    for (const char* amt : c.amounts) orders.push_back(orderAndLeave(shop, amt, "A1"));
    ASSERT_NE(orders[0].orderId, orders[1].orderId);
    ASSERT_NE(orders[0].handOffNumber, orders[1].handOffNumber);
    if (c.moveOnTo) pageGoesTo(c.moveOnTo);
    EXPECT_EQ(toldOf(*shop, orders, c.outcomes), c.told);
  }
}

// The page orders its number for ￥0.50 and the user pays from the
// balance; the answer and the answer of its repeat ("下一步" again) are
// lost, so the payment is in doubt while the server charged it. Its
// outcome comes (a) as the user leaves its checkout, before the page
// orders the number again for the same amount, or (b) only when the user
// taps "下一步" in the new order's checkout (the question asked on leaving
// was lost too), whose gate asks about the first payment. Either way the
// user reads "交易成功" of the first payment, and the new checkout pays
// nothing, saying that the order is paid, however often it is tapped: the
// order is charged once, and the page told once. The same number for
// another amount is another order (the cart changed): it is paid.
TEST_F(PartnerPagesTest, AnOrderPaidWhileItsAnswersWereLostIsNotPaidAgainWhenThePageOrdersItAgain) {
  const struct {
    const char* what;
    const char* number;
    bool outcomeOnLeaving;
  } cases[] = {
      {"the outcome comes as the user leaves the first checkout", "R1", true},
      {"the outcome comes through the new checkout's gate", "R2", false},
  };
  auto shop = openPage<EShopViewController>("EShopViewController");
  ASSERT_TRUE(shop) << driver.screen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t balance = serverBalance();
    const std::size_t from = scriptsSoFar();
    auto pageOrders = [&](const char* amt) {
      pageAsks("makeOrder:", {{"amt", amt}, {"orderid", c.number}, {"userName", "u"}});
      auto checkout =
          std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
      EXPECT_TRUE(checkout) << driver.screen();
      return checkout;
    };
    auto toldPage = [&] {
      Value told = Value::array();
      for (const Value& answer : answers(from)) told.push_back(answer["value"]);
      return told;
    };
    const Value paid = {{"status", "0000"}, {"orderId", c.number}};

    auto first = pageOrders("0.5");
    ASSERT_TRUE(first);
    const std::string order1 = ModelQKOrder::shareModelOrder()->orderId();
    const std::string code = startBalancePayment(*first);
    ASSERT_FALSE(code.empty());
    server_clock::moveOn(env, server, 120);  // the code button's countdown ends
    {
      // The payment, its repeat and (b) the question asked on leaving are
      // held, each answered (at the time it came) once the client gave up.
      checkout_test::HeldAnswerSteps held(env);
      server.control(
          {{"fault", "hang"}, {"count", c.outcomeOnLeaving ? 2 : 3}, {"action", "TivoxAcctPay"}});
      confirmBalancePayment(code);
      ASSERT_EQ(runUntilInFlight(1), 1);
      env.advance(63);  // the client gives up; its message goes
      driver.tapBarItem("下一步");
      ASSERT_EQ(runUntilInFlight(2), 2) << "the same payment again";
      env.advance(63);
      if (!c.outcomeOnLeaving) {
        driver.back();
        ASSERT_EQ(runUntilInFlight(3), 3) << "its outcome asked for";
        env.advance(63);
      }
    }
    server.control({{"release", true}});
    EXPECT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
    server.control({{"clock", env.now()}});
    env.runUntilIdle();
    EXPECT_EQ(charges("TivoxAcctPay", order1), 1) << "what the server did";
    EXPECT_TRUE(takeShownAlerts(env).empty()) << "no outcome yet";
    const std::string firstPaid =
        "交易成功: 支付￥0.50（EShop支付，订单号" + order1 + "）：交易成功";
    if (c.outcomeOnLeaving) {
      driver.back();
      EXPECT_EQ(takeShownAlerts(env), std::vector<std::string>{firstPaid});
      EXPECT_EQ(toldPage(), Value::array({paid}));
    } else {
      EXPECT_EQ(toldPage(), Value::array()) << "nothing known yet";
    }

    auto again = pageOrders("0.5");
    ASSERT_TRUE(again);
    const std::string order2 = ModelQKOrder::shareModelOrder()->orderId();
    ASSERT_NE(order2, order1);
    choosePayType(*again, 1);
    std::vector<std::string> read;
    for (int tap = 0; tap < 3; ++tap) {
      driver.tapBarItem("下一步");
      for (auto& alert : takeShownAlerts(env)) read.push_back(std::move(alert));
    }
    const std::string refusal =
        std::string("提示: 订单") + c.number + "（￥0.50）已支付成功，无需再次支付";
    if (c.outcomeOnLeaving) {
      EXPECT_EQ(read, (std::vector<std::string>{refusal, refusal, refusal}));
    } else {
      EXPECT_EQ(read, (std::vector<std::string>{firstPaid, refusal, refusal}));
    }
    EXPECT_EQ(nav->topViewController(), again) << "no balance payment screen";
    EXPECT_TRUE(paymentsOf("TivoxAcctPay", order2).empty()) << "nothing is sent";
    EXPECT_EQ(charges("TivoxAcctPay", order1), 1);
    EXPECT_EQ(serverBalance(), balance - 50);
    EXPECT_EQ(toldPage(), Value::array({paid})) << "told once";

    auto another = pageOrders("2");
    ASSERT_TRUE(another);
    const std::string order3 = ModelQKOrder::shareModelOrder()->orderId();
    payFromBalance(*another);
    EXPECT_EQ(takeShownAlerts(env), std::vector<std::string>{"交易成功: 交易成功"});
    EXPECT_EQ(charges("TivoxAcctPay", order3), 1);
    EXPECT_EQ(serverBalance(), balance - 250);
    EXPECT_EQ(toldPage(), Value::array({paid, paid}));
    nav->popToViewController(shop, false);
    server_clock::moveOn(env, server, 120);  // the code button's countdown ends
  }
}

TEST_F(PartnerPagesTest, TheLotteryAsksForASignInFirstTheOthersAnswerAtOnce) {
  registerAccountScreens();
  ModelUserInfo::ClearUserInfoDic();
  auto lottery = openPage<CaiPiaoWebViewController>("CaiPiaoWebViewController", "lottery");
  std::size_t from = scriptsSoFar();
  pageAsks("getUserInfo", nullptr);
  EXPECT_TRUE(answers(from).empty()) << "not before the sign-in";
  ModelUserInfo::setUserInfoDic({{"mobileNo", kMember}, {"token", "t"}});
  ModelUserInfo::shareModelUserInfo()->hadLogin();
  env.runUntilIdle();
  Value told = answers(from);
  ASSERT_EQ(told.size(), 1u) << driver.screen();
  EXPECT_EQ(told[0]["value"]["userName"], kMember);
  EXPECT_EQ(told[0]["value"]["netWorkState"], "3G");

  ModelUserInfo::ClearUserInfoDic();
  for (const char* className : {"EShopViewController", "MovieViewController"}) {
    SCOPED_TRACE(className);
    nav->dismissViewController(false);
    nav->popToRootViewController(false);
    if (className == std::string("MovieViewController")) {
      openPage<MovieViewController>(className);
    } else {
      openPage<EShopViewController>(className);
    }
    from = scriptsSoFar();
    pageAsks("getUserInfo", nullptr);
    told = answers(from);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0]["value"].contains("userName")) << "nobody is signed in";
    EXPECT_EQ(told[0]["value"]["netWorkState"], "3G");
  }
}

TEST_F(PartnerPagesTest, AnotherSitesPageIsNotAnsweredAndCannotOrder) {
  for (const char* className : {"EShopViewController", "MovieViewController"}) {
    SCOPED_TRACE(className);
    if (className == std::string("MovieViewController")) {
      openPage<MovieViewController>(className);
    } else {
      openPage<EShopViewController>(className);
    }
    pageGoesTo("https://evil.example/look-alike");
    const std::size_t from = scriptsSoFar();
    pageAsks("getUserInfo", nullptr);
    pageAsks(className == std::string("MovieViewController") ? "makeFilmOrder:" : "makeOrder:", pageOrder("1"));
    EXPECT_TRUE(answers(from).empty());
    EXPECT_FALSE(onCheckout());
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(PartnerPagesTest, GoHomeAndAMalformedRequestAndTheMoviesOrderNotice) {
  openPage<EShopViewController>("EShopViewController");
  EXPECT_FALSE(web->simulateNavigation("nvurl://?json={not json", ui::NavigationType::Other, false));
  pageAsks("noSuchMethod:", "x");
  EXPECT_FALSE(onCheckout());
  pageAsks("goHome", nullptr);
  EXPECT_EQ(nav->topViewController(), starter);

  auto movie = openPage<MovieViewController>("MovieViewController");
  pageAsks("makeFilmOrder:", pageOrder("30"));
  ASSERT_TRUE(onCheckout());
  const std::size_t from = scriptsSoFar();
  platform::NotificationCenter::defaultCenter()->post(MovieViewController::kOrderSucceededNotification);
  env.runUntilIdle();
  EXPECT_EQ(nav->topViewController(), movie);
  Value told = answers(from);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["value"], (Value{{"status", "0000"}, {"orderId", "A1"}}));
}

}  // namespace
