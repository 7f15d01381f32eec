#include "app/web/shop_view_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/shell/orin_app_delegate.h"
#include "app/web/nv_url_bridge.h"
#include "app/web/web_screens.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/driver.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/web_view.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"
#include "server/string_encryption.h"
#include "tests/app/web/page_stand_in.h"
#include "tests/support/payserver_process.h"
#include "tests/support/titled_screen.h"

using platform::Value;

namespace {

constexpr const char* kMallPage = "https://mall.example/home";
// Signs in both directions. A check value is the md5 of the fields joined without separators, with
// this key last: amount, user and order number for an order or its result, the user alone for user
// information.
constexpr const char* kKey = "1d5c9e07b3a64f82c0e97d15a2b84c6e";
constexpr const char* kUser = "U123456789";

// Stands for the checkout in these tests.

std::string bridgeURL(const Value& request) { return page_stand_in::bridgeFrameURL(request.dump()); }

// The answers the page's functions received, from the scripts evaluated in
// the page since `from`, run in a real script engine.
Value pageAnswers(const ui::WebView& web, std::size_t from) {
  std::vector<std::string> scripts;
  const auto& evaluated = web.evaluatedScripts();
  for (std::size_t i = from; i < evaluated.size(); ++i) {
    // rfind at position 0 is a prefix test. Scripts that call neither of the two answer functions
    // are left out, so they can't disturb the counts of answers.
    if (evaluated[i].rfind("getUserInfoBack(", 0) == 0 || evaluated[i].rfind("makeOrderBack(", 0) == 0) {
      scripts.push_back(evaluated[i]);
    }
  }
  // With no answer the engine isn't started, and the empty array compares equal to the "nothing
  // told" expectation of the tests.
  if (scripts.empty()) return Value::array();
  auto run = page_stand_in::run(scripts);
  EXPECT_TRUE(run.ran);
  // The message is streamed only when the check fails, that is when there is an error, so front()
  // never reads an empty list.
  EXPECT_TRUE(run.errors.empty()) << run.errors.front();
  return run.answers;
}

// The mall page, screens and session, without a server.
class ShopScreenTest : public OrinTest {
 protected:
  std::shared_ptr<TitledScreen> home = std::make_shared<TitledScreen>("首页");
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<ShopViewController> shop;
  ui::Driver driver;

  void SetUp() override { open(); }

  // The screen is created by its class name, so registerWebScreens has to run first. rootUrl is
  // set before the push, so that the address is there when the screen comes up, and the idle run
  // lets pending work finish before a test starts counting scripts or loads.
  void open() {
    registerWebScreens();
    nav = ui::NavigationController::withRoot(home);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    shop = std::dynamic_pointer_cast<ShopViewController>(ui::createScreen("ShopViewController"));
    shop->rootUrl = kMallPage;
    nav->pushViewController(shop, false);
    env.runUntilIdle();
  }

  // Puts the session straight into the shared user info. The token can be made up, since this
  // fixture has no server to present it to; userIdentify is what orders are compared with and what
  // the answers are signed over.
  void signIn(const std::string& userIdentify, const std::string& token = "t") {
    ModelUserInfo::setUserInfoDic(
        {{"mobileNo", "13800138000"}, {"token", token}, {"userName", "z"}, {"userIdentify", userIdentify}});
  }

  // A bridge call is a navigation of a frame inside the page, hence the last false. The screen has
  // to answer false, keeping the request for itself instead of letting the web view load it. After
  // the idle run the caller can read the answer at once.
  void send(const std::string& function, const Value& argument) {
    EXPECT_FALSE(shop->webViewRoot->simulateNavigation(
        bridgeURL({{"function", function}, {"argument", argument}}), ui::NavigationType::Other, false));
    env.runUntilIdle();
  }

  Value answers(std::size_t from = 0) { return pageAnswers(*shop->webViewRoot, from); }

  // Takes the check value ready made, so that a test can also pass one that doesn't fit the order.
  static Value order(const std::string& amt, const std::string& orderId, const std::string& user,
                     const std::string& key) {
    return {{"userIdentify", user}, {"amt", amt}, {"orderId", orderId}, {"key", key}};
  }
};

TEST_F(ShopScreenTest, UserInformationIsSignedWithTheMallKey) {
  signIn(kUser);
  // Counted before the request, so that scripts from opening the page aren't taken for answers.
  const std::size_t from = shop->webViewRoot->evaluatedScripts().size();
  send("getUserInfo", nullptr);
  const std::string script = shop->webViewRoot->evaluatedScripts().back();
  // The JSON travels as a single-quoted string argument. This call ends without a semicolon,
  // whereas the script for makeOrderBack ends with one.
  EXPECT_EQ(script.rfind("getUserInfoBack('{", 0), 0u) << script;
  EXPECT_NE(script.back(), ';');
  Value got = answers(from);
  ASSERT_EQ(got.size(), 1u);
  const Value& answer = got[0]["value"];
  EXPECT_EQ(answer["netWorkState"], "3G");
  EXPECT_TRUE(answer["location"].is_string());
  EXPECT_EQ(answer["userIdentify"], kUser);
  // Written out rather than computed with md5() and the key, so a change in how the value is made
  // can't shift both sides of the comparison together.
  EXPECT_EQ(answer["key"], "e1f5bde71cf916dd5340c48571a38833");
}

// A request from a signed-out user opens the sign-in once and stays unanswered until hadLogin is
// called. It is answered even if nobody signed in, so the page isn't left waiting.
TEST_F(ShopScreenTest, SignedOutUserIsAnsweredWithAllMembersAfterSignIn) {
  int signIns = 0;
  ShellServices services;
  services.openLoginViewController = [&signIns] { ++signIns; };
  installShellServices(services);
  const std::size_t from = shop->webViewRoot->evaluatedScripts().size();
  send("getUserInfo", nullptr);
  EXPECT_EQ(signIns, 1);
  EXPECT_TRUE(answers(from).empty());
  ModelUserInfo::shareModelUserInfo()->hadLogin();  // closed without signing in
  env.runUntilIdle();
  Value got = answers(from);
  ASSERT_EQ(got.size(), 1u);
  // Only the presence of the members is checked, as there is no user whose values could be
  // expected.
  for (const char* member : {"netWorkState", "location", "userIdentify", "key"}) {
    EXPECT_TRUE(got[0]["value"].contains(member)) << member;
  }
}

TEST_F(ShopScreenTest, ValuesWithQuotesBackslashesAndLineBreaksReachThePageUnchanged) {
  // The text is U'1\2"3, a line break and 4: each special character could end or spoil a quoted
  // script argument or the JSON in it if it weren't escaped on the way.
  const std::string tricky = "U'1\\2\"3\n4";
  signIn(tricky);
  // The check value covers the raw text, before any escaping, and the amount as the page wrote it,
  // "12.5".
  send("makeOrder:", order("12.5", "M'1", tricky, md5("12.5" + tricky + "M'1" + kKey)));
  // The hand-over shows in the shared order, whose viewController stays null when an order is
  // refused. The outcome below needs it done, since it borrows the hand-off number.
  ASSERT_EQ(ModelQKOrder::shareModelOrder()->viewController(), shop) << "the order was handed over";
  const std::size_t from = shop->webViewRoot->evaluatedScripts().size();
  send("getUserInfo", nullptr);
  // Page and hand-off number are those of the current order, so the outcome counts as one of the
  // page's own. The amount is in fen: 1250 is signed as "12.50" below, not as the "12.5" that was
  // ordered.
  shop->orderPaySucceed({.orderId = "S'0\\0\"1\n",
                         .amount = 1250,
                         .orderDesc = "M'1",
                         .page = shop,
                         .handOffNumber = ModelQKOrder::shareModelOrder()->handOffNumber(),
                         .succeeded = true});
  Value got = answers(from);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["value"]["userIdentify"], tricky);
  EXPECT_EQ(got[0]["value"]["key"], md5(tricky + kKey));
  EXPECT_EQ(got[1]["function"], "makeOrderBack");
  EXPECT_EQ(got[1]["value"]["orderId"], "S'0\\0\"1\n");
  EXPECT_EQ(got[1]["value"]["key"], md5("12.50" + tricky + "S'0\\0\"1\n" + kKey));
}

// The value is right for this order but for its letter case, so the comparison is exact. The
// refusal leaves the shared order without screen or amount.
TEST_F(ShopScreenTest, UpperCaseCheckValueIsRefused) {
  signIn(kUser);
  send("makeOrder:", order("12.5", "M1", kUser, "74F83B90F3C730DD9B9E2EDF7ABCB9DF"));
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "提示");
  EXPECT_EQ(alerts[0]->message(), "订单校验失败");
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->viewController(), nullptr);
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), 0);
  // Closing this alert loads nothing, unlike the alert for another user's order, which reloads the
  // page.
  const std::size_t loads = shop->webViewRoot->loadedRequests().size();
  driver.alert("知道了");
  EXPECT_EQ(shop->webViewRoot->loadedRequests().size(), loads);
  EXPECT_EQ(driver.topScreen(), shop);
}

// Covers an order naming another user and one naming none. The check value belongs to the
// signed-in user's order and fits neither, yet the alert is the one about the user: that
// comparison comes before the check value's.
TEST_F(ShopScreenTest, AnotherUsersOrderIsRefusedAndClosingReloadsThePage) {
  signIn(kUser);
  for (const Value& o : {order("12.5", "M1", "U999", "74f83b90f3c730dd9b9e2edf7abcb9df"),
                         Value{{"amt", "12.5"}, {"orderId", "M1"}, {"key", "74f83b90f3c730dd9b9e2edf7abcb9df"}}}) {
    send("makeOrder:", o);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u) << o.dump();
    EXPECT_EQ(alerts[0]->title(), "订单异常");
    EXPECT_EQ(alerts[0]->message(), "当前订单不是您提交的，您无法支付。\n请重新选择该商品后并提交支付！");
    EXPECT_EQ(ModelQKOrder::shareModelOrder()->viewController(), nullptr);
    // Counted anew in each pass, since closing the alert adds one load every time.
    const std::size_t loads = shop->webViewRoot->loadedRequests().size();
    driver.alert("知道了");
    ASSERT_EQ(shop->webViewRoot->loadedRequests().size(), loads + 1);
    EXPECT_EQ(shop->webViewRoot->loadedRequests().back().request.url, kMallPage);
    EXPECT_EQ(driver.topScreen(), shop);
  }
}

TEST_F(ShopScreenTest, GoHomeReloadsTheMallPageInPlace) {
  // The flag starts out false so that the link below is seen to set it. With the screen loaded and
  // marked as a root view, goHome has to bring back rootUrl on the same screen.
  shop->isRootView = true;
  shop->hasLoaded = false;
  shop->webViewRoot->simulateNavigation("https://mall.example/list", ui::NavigationType::LinkClicked);
  env.runUntilIdle();
  ASSERT_TRUE(shop->hasLoaded);
  send("goHome", nullptr);
  EXPECT_EQ(driver.topScreen(), shop);
  EXPECT_EQ(shop->webViewRoot->request().url, kMallPage);
}

TEST_F(ShopScreenTest, MallPagesAreColouredAndRootPagesFollowTheirBarSetting) {
  EXPECT_EQ(shop->view()->backgroundColor(), ui::Color::rgb255(230, 66, 57));
  // A second screen, at the bottom of its own stack as in a tab. Its settings are made before the
  // window shows it, so that they are in place when the bar is decided.
  auto root = std::make_shared<ShopViewController>();
  root->isRootView = true;
  root->hideNavBar = true;
  root->rootUrl = kMallPage;
  auto tabNav = ui::NavigationController::withRoot(root);
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(tabNav);
  window->makeKeyAndVisible();
  env.runUntilIdle();
  EXPECT_TRUE(tabNav->isNavigationBarHidden());
}

// With the stand-in payment server: the order is registered and paid.
class ShopOrderTest : public PayServerTest {
 protected:
  std::shared_ptr<TitledScreen> home = std::make_shared<TitledScreen>("首页");
  std::shared_ptr<ShopViewController> shop = std::make_shared<ShopViewController>();
  ui::Driver driver;

  // Order matters: the checkout's name is registered before an order can open it, and the server
  // must know the user before it can sign him in.
  void SetUp() override {
    PayServerTest::SetUp();
    // A skip in the base SetUp ends only that function. Without this return the rest would run
    // with no server to talk to.
    if (IsSkipped()) return;
    ui::registerScreen<CheckoutStandIn>("RequestOrderViewController");
    installShellServicesOfApp();
    shop->rootUrl = kMallPage;
    auto nav = ui::NavigationController::withRoot(home);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(shop, false);
    PyConn::setBaseUrl(server.baseUrl());
    // The key for requests to the payment server, different from the mall key that signs between
    // page and screen.
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    server.control({{"user", {{"mobileNo", "13800138000"}, {"password", "abc123"}}}});
    // The session below carries a token issued by the server itself, because orders really reach
    // it here.
    auto token = server.control({{"signIn", "13800138000"}});
    ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"},
                                   {"token", platform::stringOf(token, "token")},
                                   {"userName", "z"},
                                   {"userIdentify", kUser}});
    env.runUntilIdle();
  }

  void send(const std::string& function, const Value& argument) {
    EXPECT_FALSE(shop->webViewRoot->simulateNavigation(
        bridgeURL({{"function", function}, {"argument", argument}}), ui::NavigationType::Other, false));
    env.runUntilIdle();
  }

  // Signs the amount exactly as written. "12.5" goes into the check value as "12.5", while the
  // result for the same order is signed over "12.50".
  void makeOrder(const std::string& amt, const std::string& orderId) {
    send("makeOrder:", {{"userIdentify", kUser},
                        {"amt", amt},
                        {"orderId", orderId},
                        {"key", md5(amt + kUser + orderId + kKey)}});
  }

  // Takes the last entry of the server's list as the newest order, and gives a null value if there
  // is none.
  Value lastServerOrder() {
    Value orders = server.control({{"get", "orders"}})["orders"];
    return orders.empty() ? Value() : orders.back();
  }

  // A page order the checkout has sent the payment of.
  struct SentOrder {
    // The number the server gave the order. Results name and sign this one, while the page's own
    // number travels as orderDesc.
    std::string serverId;
    // Hundredths of a yuan: "12.5" from the page is 1250 here.
    std::int64_t fen = 0;
    std::string pageId;
    std::string signedAmount;  // the amount as the result's key signs it
    std::uint64_t handOff = 0;  // the page's hand-off, as the checkout copies it
  };

  // The page orders; the user leaves the checkout with the payment's answer
  // still to come.
  SentOrder orderAndLeave(const std::string& amt, const std::string& pageId, const std::string& signedAmount) {
    makeOrder(amt, pageId);
    EXPECT_EQ(driver.topScreen()->title(), "订单支付") << driver.screen();
    // Copied before leaving, because the next order replaces the shared current order and its
    // number with it.
    const std::uint64_t handOff = ModelQKOrder::shareModelOrder()->handOffNumber();
    driver.back();
    EXPECT_EQ(driver.topScreen(), shop) << driver.screen();
    const Value registered = lastServerOrder();
    // Makes sure the last order at the server is the one just made, before its number and amount
    // are taken over.
    EXPECT_EQ(registered["orderDesc"], pageId);
    return {platform::stringOf(registered, "orderId"), registered["orderAmt"].get<std::int64_t>(), pageId,
            signedAmount, handOff};
  }

  // One of two orders' outcome, as it comes.
  struct Outcome {
    int order;  // 1 or 2
    bool succeeded;
  };

  // The checkout tells the screen that started the order its outcome.
  void outcomeOf(const SentOrder& order, bool succeeded) {
    // Goes through the receiver interface, as a checkout does that knows nothing of the shop. A
    // failed ASSERT returns from this helper only, so the test itself goes on.
    auto receiver = std::dynamic_pointer_cast<OrderPayReceiver>(shop);
    ASSERT_TRUE(receiver);
    receiver->orderPaySucceed({.orderId = order.serverId,
                               .amount = order.fen,
                               .orderDesc = order.pageId,
                               .page = shop,
                               .handOffNumber = order.handOff,
                               .succeeded = succeeded});
  }

  // The signed result the page is to hear of the order.
  static Value resultOf(const SentOrder& order, bool succeeded) {
    // "0000" stands for a paid order and "-1" for any other outcome. The key covers amount, user
    // and server order, so both outcomes of one order carry the same key.
    return {{"status", succeeded ? "0000" : "-1"},
            {"orderId", order.serverId},
            {"key", md5(order.signedAmount + kUser + order.serverId + kKey)}};
  }

  std::size_t scriptCount() const { return shop->webViewRoot->evaluatedScripts().size(); }

  // The results the page's makeOrderBack received since `from`.
  Value resultsTold(std::size_t from) const {
    Value results = Value::array();
    for (const Value& answer : pageAnswers(*shop->webViewRoot, from)) {
      // An answer to getUserInfo in this range would fail here, so callers take `from` after any
      // such request.
      EXPECT_EQ(answer["function"], "makeOrderBack");
      results.push_back(answer["value"]);
    }
    return results;
  }
};

// Follows one order all the way: check value, registration at the server, the shared order the
// checkout reads, and the signed result.
TEST_F(ShopOrderTest, SignedOrderIsRegisteredAndPaidAndThePageGetsTheSignedResult) {
  // The page signs exactly this order with this key.
  ASSERT_EQ(md5(std::string("12.5") + kUser + "M1" + kKey), "74f83b90f3c730dd9b9e2edf7abcb9df");
  makeOrder("12.5", "M1");
  EXPECT_EQ(driver.topScreen()->title(), "订单支付") << driver.screen();

  Value registered = lastServerOrder();
  EXPECT_EQ(registered["merchantId"], "0008000002");
  EXPECT_EQ(registered["productId"], "0000000000");
  // 12.5 yuan as whole fen.
  EXPECT_EQ(registered["orderAmt"], 1250);
  EXPECT_EQ(registered["orderDesc"], "M1");
  EXPECT_EQ(registered["orderRemark"], kUser);
  EXPECT_EQ(registered["mobileNo"], "13800138000");

  auto current = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(current->merchantName(), "商品支付");
  EXPECT_EQ(current->orderType(), 1u);
  EXPECT_FALSE(current->needHandsign());
  EXPECT_EQ(current->viewController(), shop);
  EXPECT_EQ(current->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
  const std::string serverOrderId = platform::stringOf(registered, "orderId");
  ASSERT_FALSE(serverOrderId.empty());
  EXPECT_EQ(current->orderId(), serverOrderId);

  // The checkout reports the outcome to the screen that started it.
  for (bool succeeded : {true, false}) {
    auto receiver = std::dynamic_pointer_cast<OrderPayReceiver>(current->viewController());
    ASSERT_TRUE(receiver);
    receiver->orderPaySucceed({.orderId = serverOrderId,
                               .amount = current->orderAmount(),
                               .orderDesc = current->orderDesc(),
                               .page = current->viewController(),
                               .handOffNumber = current->handOffNumber(),
                               .succeeded = succeeded});
    const std::string script = shop->webViewRoot->evaluatedScripts().back();
    ASSERT_EQ(script.rfind("makeOrderBack('", 0), 0u) << script;
    ASSERT_EQ(script.substr(script.size() - 3), "');");
    // The prefix has 15 characters and the ending 3, hence 18 off the length. The JSON is parsed
    // as it stands in the script, which works because none of these values contains a character
    // that needs escaping.
    auto answer = platform::parseJson(script.substr(15, script.size() - 18));
    ASSERT_TRUE(answer) << script;
    EXPECT_EQ((*answer)["status"], succeeded ? "0000" : "-1");
    EXPECT_EQ((*answer)["orderId"], serverOrderId);
    EXPECT_EQ((*answer)["key"], md5("12.50" + std::string(kUser) + serverOrderId + kKey));
  }
}

// The answer of a payment may come after the user left its checkout and
// ordered again from the page: each outcome is told for its own order,
// whatever order is current by then.
TEST_F(ShopOrderTest, EachOutcomeIsToldForItsOwnOrderWhateverOrderIsCurrent) {
  const struct {
    const char* what;
    std::vector<Outcome> outcomes;
  } cases[] = {
      {"order 1 paid while order 2 is current", {{1, true}}},
      {"order 1 refused, then order 2 paid", {{1, false}, {2, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Initialisers in braces run from left to right, so order 1 is made before order 2, and order
    // 2 is the current one afterwards.
    const SentOrder orders[] = {orderAndLeave("12.5", "M1", "12.50"), orderAndLeave("30", "M2", "30.00")};
    ASSERT_NE(orders[0].serverId, orders[1].serverId);
    ASSERT_EQ(ModelQKOrder::shareModelOrder()->orderId(), orders[1].serverId) << "order 2 is current";
    const std::size_t from = scriptCount();
    Value expected = Value::array();
    // The results are compared as a list, so their order has to match the outcomes' as well as
    // their contents.
    for (const Outcome& o : c.outcomes) {
      outcomeOf(orders[o.order - 1], o.succeeded);
      expected.push_back(resultOf(orders[o.order - 1], o.succeeded));
    }
    EXPECT_EQ(resultsTold(from), expected);
  }
}

// The page may order its number again, as when the answer of its first
// payment was lost and that payment is still in doubt: the first order's
// outcome, too, comes after the second order. The result names and signs
// the server's order, so the page hears of every order it made, each
// signed with its own server order, whether it ordered the same again or
// not; once another page has replaced it, it hears of none.
TEST_F(ShopOrderTest, APageThatOrderedItsNumberAgainHearsOfEachOrderSignedWithItsServerOrder) {
  // Order 1 is "R1" for 12.50, order 2 "R1" again.
  const struct {
    const char* what;
    const char* amt2;
    const char* signed2;  // the amount of order 2 as its result's key signs it
    bool anotherPage;     // another page loaded after the orders
    std::vector<Outcome> outcomes;
    bool told;  // the page hears every outcome; otherwise none
  } cases[] = {
      {"the same again; the first paid", "12.5", "12.50", false, {{1, true}}, true},
      {"the same again; the first refused, then the second paid", "12.5", "12.50", false,
       {{1, false}, {2, true}}, true},
      {"the same again; the second paid, then the first", "12.5", "12.50", false, {{2, true}, {1, true}}, true},
      {"another amount; the first paid, then the second", "30", "30.00", false, {{1, true}, {2, true}}, true},
      {"the same again, then another page loaded; the first paid, then the second", "12.5", "12.50", true,
       {{1, true}, {2, true}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both orders bear the page's number "R1", so that number can't tell them apart. In the case
    // with another amount, order 1 must still be signed over "12.50" although the current order is
    // by then one of 30 yuan.
    const SentOrder orders[] = {orderAndLeave("12.5", "R1", "12.50"), orderAndLeave(c.amt2, "R1", c.signed2)};
    ASSERT_NE(orders[0].serverId, orders[1].serverId);
    // The hand-off number differs even between two identical orders, which gives the screen
    // something to know each one by.
    ASSERT_NE(orders[0].handOff, orders[1].handOff);
    // Replaces the document after both orders, so neither outcome has a page left to hear it.
    if (c.anotherPage) {
      shop->webViewRoot->simulateNavigation("https://mall.example/list", ui::NavigationType::LinkClicked);
      env.runUntilIdle();
    }
    const std::size_t from = scriptCount();
    Value expected = Value::array();
    for (const Outcome& o : c.outcomes) {
      outcomeOf(orders[o.order - 1], o.succeeded);
      if (c.told) expected.push_back(resultOf(orders[o.order - 1], o.succeeded));
    }
    EXPECT_EQ(resultsTold(from), expected);
  }
}

// The page that made an order is gone once another document replaced it:
// neither it nor the new one hears of that order; the new one hears of its own.
TEST_F(ShopOrderTest, APageNoLongerShownIsNotToldOfTheOrderItMade) {
  const struct {
    const char* what;
    std::function<void()> moveOn;
  } cases[] = {
      {"a link loaded another page in place",
       [this] {
         shop->webViewRoot->simulateNavigation("https://mall.example/list", ui::NavigationType::LinkClicked);
         env.runUntilIdle();
       }},
      {"the page reloaded itself", [this] { send("goHome", nullptr); }},
      {"back in the page's history",
       [this] {
         // Needs a page to go back to; the cases above have loaded some, so this one stays behind
         // them.
         shop->lastPageAction();
         env.runUntilIdle();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SentOrder made = orderAndLeave("12.5", "M1", "12.50");
    c.moveOn();
    // Ordered from the new document, to show that dropping the old order doesn't silence the new
    // one.
    const SentOrder next = orderAndLeave("30", "M2", "30.00");
    const std::size_t from = scriptCount();
    outcomeOf(made, true);
    outcomeOf(made, false);
    EXPECT_EQ(resultsTold(from), Value::array());
    // `from` hasn't moved, so this comparison also shows that neither outcome of the old order was
    // told late.
    outcomeOf(next, true);
    EXPECT_EQ(resultsTold(from), Value::array({resultOf(next, true)}));
  }
}

// What the page does between its order and the outcome leaves it shown,
// unless another document replaces it: the page hears its result all the same.
TEST_F(ShopOrderTest, ThePageHearsOfItsOrderWhateverItDidThatLeftItShown) {
  constexpr const char* kDownPage = "https://mall.example/down";
  // Set through a static call and so not tied to this screen; the end of the test lets the address
  // be served again.
  ui::WebPages::failURL(kDownPage, {ui::kURLErrorNotConnectedToInternet, ui::kURLErrorDomain, "offline"});
  // With mainFrame false only a frame inside the page navigates, and the document that made the
  // order stays.
  auto pageGoesTo = [this](const std::string& url, bool mainFrame) {
    shop->webViewRoot->simulateNavigation(url, ui::NavigationType::LinkClicked, mainFrame);
    env.runUntilIdle();
  };
  const struct {
    const char* what;
    std::function<void()> meanwhile;
    bool told;
  } cases[] = {
      {"an iframe loaded", [&] { pageGoesTo("https://ads.example/frame", false); }, true},
      {"a link to a place in the page", [&] { pageGoesTo(std::string(kMallPage) + "#paid", true); }, true},
      {"a link whose page failed to load", [&] { pageGoesTo(kDownPage, true); }, true},
      {"a bridge call", [this] { send("getUserInfo", nullptr); }, true},
      {"another page loaded", [&] { pageGoesTo("https://mall.example/list", true); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SentOrder made = orderAndLeave("12.5", "M1", "12.50");
    c.meanwhile();
    // Taken after the step in between, because the bridge call is answered with a script of its
    // own, which resultsTold wouldn't accept.
    const std::size_t from = scriptCount();
    outcomeOf(made, true);
    EXPECT_EQ(resultsTold(from), c.told ? Value::array({resultOf(made, true)}) : Value::array());
  }
  ui::WebPages::serveURL(kDownPage);
}

// The amounts are chosen for rounding. 0.29 times 100 is slightly below 29 in binary floating
// point, so cutting off would give 28, and 0.015 yuan is 1.5 fen, which goes up to 2.
TEST_F(ShopOrderTest, AmountsInYuanBecomeWholeFen) {
  struct Case {
    const char* amt;
    std::int64_t fen;
  };
  for (const Case& c : {Case{"0.29", 29}, Case{"12.5", 1250}, Case{"100", 10000}, Case{"0.015", 2}}) {
    // The amount is part of the order number, so the orderDesc check proves that the server's last
    // order is from this pass and not left over from the one before.
    makeOrder(c.amt, std::string("A") + c.amt);
    EXPECT_EQ(lastServerOrder()["orderAmt"], c.fen) << c.amt;
    EXPECT_EQ(lastServerOrder()["orderDesc"], std::string("A") + c.amt);
    // The checkout is still on top after an order; the shop has to be back there before the next
    // pass.
    driver.topScreen()->navigationController()->popToViewController(shop, false);
    env.runUntilIdle();
  }
}

}  // namespace
