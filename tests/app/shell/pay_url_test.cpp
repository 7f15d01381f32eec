// Pay URLs: the URL entry of the application delegate, the escaping of the
// pay URLs the application writes, and the payment result for the waiting
// web-app plug-in.
#include "app/shell/pay_url.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/account_screens.h"
#include "app/device/engine_wei_xin.h"
#include "app/shell/orin_app_delegate.h"
#include "app/shell/url_parser.h"
#include "app/web/web_app_plugin.h"
#include "app/widgets/nv_navigation_controller.h"
#include "platform/device/messaging_sdk.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/driver.h"
#include "server/global_info.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/url_encoding_additions.h"
#include "tests/support/payserver_process.h"
#include "tests/support/titled_screen.h"

using platform::Value;

namespace {

constexpr const char* kAppScheme = "orinpay";
constexpr const char* kSdkScheme = "orinpaysdk";

// Opens pay URLs on a running application without a payment server. The shared order model is the
// place where tests see what a URL did.
class PayURLTest : public OrinTest {
 protected:
  void SetUp() override {
    ui::Application::shared()->launch(app);
    // Set after the launch, because the launch fills the schemes from the bundle's URL types and
    // would overwrite these.
    app->setSchemes({{"app", kAppScheme}, {"sdk", kSdkScheme}});
    // A top screen that cannot check out: the order is only filled.
    window->setRootViewController(NVNavigationController::withRoot(std::make_shared<ui::ViewController>()));
    app->setWindow(window);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  bool open(const std::string& url) {
    // Calls the delegate directly, so a URL reaches it whether or not its scheme is registered
    // with the application.
    bool handled = app->applicationOpenURL(*ui::Application::shared(), url, "com.example.other");
    env.runUntilIdle();
    return handled;
  }

  // The order is one shared object that keeps its values between openings. Tests therefore write a
  // marker first, such as "before", to tell an untouched field from a filled one.
  std::shared_ptr<ModelQKOrder> order() { return ModelQKOrder::shareModelOrder(); }

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
};

TEST_F(PayURLTest, AnSdkPayURLFillsTheOrderWithTheFixedMerchant) {
  ModelUserInfo::setUserInfoDic({{"mobileNo", "13800138000"}, {"token", "t"}, {"userName", "z"}});
  // A marker: the URL below brings no merchant name, and the old one must still be there
  // afterwards.
  order()->setMerchantName("旧商户");
  EXPECT_TRUE(open("orinpaysdk://any.host/pay?product_id=P1&total_fee=1500&out_trade_no=T9&memo=M&feeCode=F"));
  EXPECT_EQ(order()->orderType(), 1u);
  // The URL names no merchant. This number comes from the application, whereas the app scheme
  // reads merchantId from the URL.
  EXPECT_EQ(order()->merchantId(), "0004000005");
  EXPECT_EQ(order()->productId(), "P1");
  // Amounts are whole fen, a hundred to the yuan, so 1500 stands for 15.00 yuan.
  EXPECT_EQ(order()->orderAmount(), 1500);
  EXPECT_EQ(order()->orderDesc(), "T9");
  EXPECT_EQ(order()->orderRemark(), "M");
  EXPECT_EQ(order()->feeCode(), "F");
  // Taken from the signed-in user, not from the URL; when signed out it is empty, as the next test
  // shows.
  EXPECT_EQ(order()->mobileNo(), "13800138000");
  EXPECT_EQ(order()->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
  EXPECT_EQ(order()->merchantName(), "旧商户") << "the sdk scheme does not set the merchant name";
}

TEST_F(PayURLTest, AnAppPayURLReadsItsOwnNamesAndDecodesOnlyTheMerchantName) {
  // A marker for a field that the app scheme must leave as it is.
  order()->setFeeCode("F0");
  EXPECT_TRUE(open("orinpay://h/pay?merchantId=0001000002&merchantName=%E5%A5%A5%E6%9E%97%E5%95%86%E5%9F%8E"
                   "&productId=0000000007&orderAmt=1250&orderDesc=%E8%AF%9D%E8%B4%B9&orderRemark=R"));
  EXPECT_EQ(order()->merchantId(), "0001000002");
  EXPECT_EQ(order()->merchantName(), "奥林商城");
  EXPECT_EQ(order()->productId(), "0000000007");
  EXPECT_EQ(order()->orderAmount(), 1250);
  EXPECT_EQ(order()->orderDesc(), "%E8%AF%9D%E8%B4%B9") << "other names are not decoded";
  EXPECT_EQ(order()->orderRemark(), "R");
  EXPECT_EQ(order()->feeCode(), "F0") << "the app scheme does not set the fee code";
  EXPECT_EQ(order()->mobileNo(), "") << "signed out";

  // Missing and empty values leave their fields empty.
  EXPECT_TRUE(open("orinpay://h/pay?merchantId=&orderAmt=1&orderRemark="));
  EXPECT_EQ(order()->merchantId(), "");
  // The order still held "奥林商城" from the first URL. This one has no merchantName at all, and the
  // field is cleared rather than kept.
  EXPECT_EQ(order()->merchantName(), "");
  EXPECT_EQ(order()->orderAmount(), 1);
  EXPECT_EQ(order()->orderRemark(), "") << "no remark of an earlier order is carried over";
}

// The amount is paid as the caller wrote it or not at all: what is not a
// whole number of fen above zero is refused, never rounded or cut.
TEST_F(PayURLTest, AnAmountThatIsNotAWholeNumberOfFenIsRefusedBeforeAnything) {
  // An amount must consist of digits and fit into 64 signed bits: 9223372036854775807 passes and
  // one more is refused. Leading zeros are accepted, so "0015" is 15. An escaped plus sign or
  // space is refused like a plain sign, and an empty or absent amount like a wrong one.
  struct Case {
    const char* url;
    std::int64_t amount;  // 0: refused
  } cases[] = {
      {"orinpay://h/pay?productId=P&orderAmt=1500", 1500},
      {"orinpaysdk://h/pay?product_id=P&total_fee=1", 1},
      {"orinpay://h/pay?productId=P&orderAmt=0015", 15},
      {"orinpay://h/pay?productId=P&orderAmt=9223372036854775807", 9223372036854775807},
      {"orinpay://h/pay?productId=P&orderAmt=15.5", 0},
      {"orinpay://h/pay?productId=P&orderAmt=12.50", 0},
      {"orinpaysdk://h/pay?product_id=P&total_fee=1e3", 0},
      {"orinpaysdk://h/pay?product_id=P&total_fee=-5", 0},
      {"orinpaysdk://h/pay?product_id=P&total_fee=%2B5", 0},
      {"orinpay://h/pay?productId=P&orderAmt=0", 0},
      {"orinpay://h/pay?productId=P&orderAmt=%2015", 0},
      {"orinpay://h/pay?productId=P&orderAmt=9223372036854775808", 0},
      {"orinpay://h/pay?productId=P&orderAmt=abc", 0},
      {"orinpay://h/pay?productId=P&orderAmt=1,500", 0},
      {"orinpay://h/pay?productId=P&orderAmt=", 0},
      {"orinpaysdk://h/pay?product_id=P", 0},
      {"orinpaysdk://h/pay?product_id=P&total_fee=.5", 0},
  };
  ui::Driver driver;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Written anew for each case, so a product number left by the previous URL cannot be mistaken
    // for this one's.
    order()->setProductId("before");
    EXPECT_TRUE(open(c.url)) << "the URL is the application's either way";
    // Zero can mark a refused case because an amount of zero is itself refused.
    if (c.amount != 0) {
      EXPECT_EQ(order()->productId(), "P");
      EXPECT_EQ(order()->orderAmount(), c.amount);
      continue;
    }
    // The amount is checked before the first field is written, so a refusal leaves no half-filled
    // order behind.
    EXPECT_EQ(order()->productId(), "before") << "the order is not touched";
    EXPECT_NE(driver.screen().find("alert \"提示\": \"订单金额错误\" [确定]"), std::string::npos)
        << driver.screen();
    // An alert left open would satisfy the check of the next refused case.
    driver.alert("确定");
  }
}

TEST_F(PayURLTest, OnlyThePayPathFillsTheOrderButEveryPathIsAccepted) {
  // Slashes around the path do not count, so "//pay/" is the pay path, and the host may be empty.
  // Further path segments and longer words do count: "/pay/now" and "/paying" fill nothing. The
  // result stays true because the scheme alone decides whether the URL is the application's.
  struct Case {
    const char* url;
    bool fills;
  } cases[] = {
      {"orinpaysdk://h//pay/?product_id=A&total_fee=1", true},
      {"orinpaysdk:///pay?product_id=B&total_fee=1", true},
      {"orinpaysdk://h/pay/now?product_id=C&total_fee=1", false},
      {"orinpaysdk://h/paying?product_id=D&total_fee=1", false},
      {"orinpaysdk://h?product_id=E&total_fee=1", false},
      {"orinpay://h/pay/?productId=F&orderAmt=1", true},
      {"orinpay://h/refund?productId=G&orderAmt=1", false},
  };
  for (const auto& c : cases) {
    order()->setProductId("before");
    EXPECT_TRUE(open(c.url)) << c.url;
    EXPECT_EQ(order()->productId() != "before", c.fills) << c.url;
  }
}

TEST_F(PayURLTest, OtherSchemesAreNotPayURLs) {
  // Registered before the messaging app's answer is opened, since that case expects the SDK to
  // take the URL.
  EngineWeiXin::registerApp(true);
  order()->setProductId("before");
  struct Case {
    std::string url;
    bool handled;
  } cases[] = {
      {"ORINPAYSDK://h/pay?product_id=X", false},  // schemes compare exactly
      {"http://h/pay?product_id=X", false},
      {"pay?product_id=X", false},
      {device::MessagingApp::responseURL(0), true},  // the messaging app's answer goes to its SDK
      {"weixin://h/pay?product_id=X", false},        // recognised as the messaging app's, not answered
  };
  for (const auto& c : cases) EXPECT_EQ(open(c.url), c.handled) << c.url;
  // Several of these URLs have the pay path and a product number, so the scheme is what kept them
  // away from the order.
  EXPECT_EQ(order()->productId(), "before");

  // The new map replaces the old one instead of being merged into it, which leaves the sdk scheme
  // unknown.
  app->setSchemes({{"app", kAppScheme}});
  EXPECT_FALSE(open("orinpaysdk://h/pay?product_id=X")) << "without an sdk scheme";
  EXPECT_EQ(order()->productId(), "before");
}

TEST_F(PayURLTest, ValuesHoldingQuerySeparatorsArriveWhole) {
  // The values hold the characters that would break a query: "&" would end a value, "=" would look
  // like a new name, and "+" or "%" could be changed in decoding.
  Value arguments = {{"merchantId", "0001000002"},
                     {"merchantName", "A&B 商店"},
                     {"orderDesc", "a&b=c d+e 50%"},
                     {"orderRemark", "x=1&y=2"},
                     {"orderAmt", 1500}};
  std::string url = payURLWithArguments(kAppScheme, "pay.example", arguments);
  // The parameters keep the order in which the arguments were given, and the number is written in
  // plain digits as the URL entry demands. Chinese text stays unescaped.
  EXPECT_EQ(url, "orinpay://pay.example/pay?merchantId=0001000002&merchantName=A%26B%20商店"
                 "&orderDesc=a%26b%3Dc%20d%2Be%2050%25&orderRemark=x%3D1%26y%3D2&orderAmt=1500");
  EXPECT_TRUE(open(url));
  EXPECT_EQ(order()->merchantName(), "A&B 商店");
  // The delegate undoes the separators' escapes in this field although it leaves "%E8%AF%9D" alone
  // in another test. Both follow from payURLUnescaped(), which knows no other escapes.
  EXPECT_EQ(order()->orderDesc(), "a&b=c d+e 50%");
  EXPECT_EQ(order()->orderRemark(), "x=1&y=2");
  EXPECT_EQ(order()->orderAmount(), 1500);

  // The form escaping of the Mall parameters keeps "&" and "=": a value
  // written with it splits.
  URLParser loose(std::string("orinpay://h/pay?") + urlEncodedString(arguments));
  // The raw "&" after the first letter ends the value early, so the parser cannot return the whole
  // text. Pay URLs have to be written with payURLWithArguments() for this reason.
  EXPECT_NE(loose.valueForVariable("orderDesc"), std::optional<std::string>("a&b=c d+e 50%"));
}

TEST(PayURLEscapingTest, EscapesTheSeparatorsAndUndoesOnlyThat) {
  // Five characters are escaped: "&", "=", "+", the space and "%". The percent sign has to be
  // among them, or a value that already contains "%26" would come back as "&".
  struct Case {
    const char* text;
    const char* escaped;
  } cases[] = {
      {"a&b=c+d e%f", "a%26b%3Dc%2Bd%20e%25f"},
      {"话费/100?", "话费/100?"},
      {"", ""},
  };
  // Run in both directions, so what one function writes the other reads back unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(payURLEscaped(c.text), c.escaped) << c.text;
    EXPECT_EQ(payURLUnescaped(c.escaped), c.text) << c.escaped;
  }
  struct Left {
    const char* text;
    const char* unescaped;
  } left[] = {
      {"%E8%AF%9D", "%E8%AF%9D"},  // other escapes stay
      {"%3d%2b", "=+"},            // either case of digits
      {"%zz%2", "%zz%2"},          // not escapes
      {"100%", "100%"},
  };
  // Checked one way only, because these texts are not what payURLEscaped() writes: "=+" would
  // become "%3D%2B" with capital digits.
  for (const auto& c : left) EXPECT_EQ(payURLUnescaped(c.text), c.unescaped) << c.text;
}

TEST(PayURLPartsTest, SchemeAndPathOfAURLText) {
  // The path runs from behind the host to the first "?" or "#". Slashes are returned as they
  // stand, so dropping the extra ones is left to the caller. Without "//" there is no host, and
  // "orinpay:pay?x" gives "pay". A text without a scheme gives an empty one.
  struct Case {
    const char* url;
    const char* scheme;
    const char* path;
  } cases[] = {
      {"orinpaysdk://host/pay?x=1", "orinpaysdk", "/pay"},
      {"orinpaysdk://host//pay/?x=1", "orinpaysdk", "//pay/"},
      {"orinpay://host", "orinpay", ""},
      {"orinpay:///pay#top", "orinpay", "/pay"},
      {"orinpay:pay?x", "orinpay", "pay"},
      {"/pay?x=1", "", "/pay"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urlSchemeOf(c.url), c.scheme) << c.url;
    EXPECT_EQ(urlPathOf(c.url), c.path) << c.url;
  }
}

// A web-app plug-in waiting for the result of its payment.
class RecordingPlugin : public WebAppPlugin {
 public:
  // Keeps the script instead of running it, so tests can read which result was announced and how
  // often.
  void writeJavascript(const std::string& script) override { scripts.push_back(script); }
  std::vector<std::string> scripts;
};

TEST_F(PayURLTest, TheWaitingPluginHearsTheResultOnce) {
  auto plugin = std::make_shared<RecordingPlugin>();
  app->setCdvPlugin(plugin);
  app->orderPaySucceed(true);
  app->orderPaySucceed(true);
  EXPECT_EQ(plugin->scripts, std::vector<std::string>{"successOrder();"});
  // The first result releases the plug-in, which is why the second call wrote nothing. A later
  // payment has to set its plug-in again.
  EXPECT_EQ(app->cdvPlugin(), nullptr);

  auto first = std::make_shared<RecordingPlugin>();
  auto second = std::make_shared<RecordingPlugin>();
  app->setCdvPlugin(first);
  app->setCdvPlugin(second);  // a second payment before the first ended
  app->orderPaySucceed(false);
  // Setting a plug-in replaces the waiting one without telling it, so the first never hears of its
  // payment.
  EXPECT_TRUE(first->scripts.empty());
  EXPECT_EQ(second->scripts, std::vector<std::string>{"cancelOrder();"});

  auto gone = std::make_shared<RecordingPlugin>();
  app->setCdvPlugin(gone);
  gone.reset();  // the plug-in is not kept alive by the delegate
  app->orderPaySucceed(true);
  // The result arrives after its receiver has gone; the call must get by without one, and the
  // accessor answers null.
  EXPECT_EQ(app->cdvPlugin(), nullptr);
}

// The checkout as far as these tests need it.

// Another application opens a pay URL; the running application registers
// the order with the payment server and shows the checkout.
class PayURLEndToEndTest : public PayServerTest {
 protected:
  static constexpr const char* kMobile = "13800138000";
  // The server's user and the stored session get this same token, which is what makes the server
  // accept the session.
  static constexpr const char* kToken = "5f0c3a9e2b7d41c6a8e93f1d0b6c2a47";

  void SetUp() override {
    PayServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    registerAccountScreens();
    ui::registerScreen<CheckoutStandIn>("RequestOrderViewController");
    Value user = {{"mobileNo", kMobile}, {"password", "abc123"}, {"token", kToken}, {"userIdentify", "UID7f3e9a01c2d4"}};
    ASSERT_TRUE(platform::boolOf(server.control({{"user", user}}), "ok"));
    ModelUserInfo::userDidLogin({{"mobileNo", kMobile}, {"userName", kMobile}, {"token", kToken},
                                 {"realName", "张三"}, {"authenFlag", "0"}});
    // Given before the launch, which hands the address on to PyConn; the requests of these tests
    // then reach the test server.
    app->setDeployment({server.baseUrl(), ""});
    ui::Application::shared()->launch(app);
    env.runUntilIdle();
  }

  std::shared_ptr<OrinAppDelegate> app = std::make_shared<OrinAppDelegate>();
  ui::Driver driver;
};

TEST_F(PayURLEndToEndTest, AnAmountThatCannotBePaidAsWrittenSendsNothing) {
  // The last amount is empty and leaves "orderAmt=" at the end of the URL, which must be refused
  // like a wrong number.
  for (const char* amount : {"15.5", "1e3", "-5", ""}) {
    SCOPED_TRACE(amount);
    // Goes through the application, unlike the open() helper above, so the scheme must be
    // registered and the delegate is reached as it is from another app.
    ASSERT_TRUE(ui::Application::shared()->openURL(
        std::string("orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=") + amount,
        "com.example.shop"));
    env.runUntilIdle();
    EXPECT_NE(driver.screen().find("alert \"提示\": \"订单金额错误\" [确定]"), std::string::npos)
        << driver.screen();
    driver.alert("确定");
  }
  const platform::Value log = server.control({{"get", "log"}});
  // The log may hold other requests, such as those of the launch, so it is searched for orders
  // rather than expected to be empty.
  for (const auto& entry : log["log"]) EXPECT_NE(platform::stringOf(entry, "action"), "RequestOrder") << entry.dump();
  EXPECT_NE(driver.topScreen()->title(), "订单支付") << driver.screen();
}

TEST_F(PayURLEndToEndTest, AnOpenedPayURLEndsAtTheCheckout) {
  ASSERT_TRUE(ui::Application::shared()->openURL(
      "orinpaysdk://pay.example/pay?product_id=0000000001&total_fee=1500&out_trade_no=T9&memo=M&feeCode=F",
      "com.example.shop"));
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen()->title(), "订单支付") << driver.screen();
  // The opened URL brings no order number; one is there after the order has been registered.
  EXPECT_FALSE(ModelQKOrder::shareModelOrder()->orderId().empty());

  Value orders = Value::array();
  Value log = server.control({{"get", "log"}})["log"];
  for (const auto& entry : log) {
    if (platform::stringOf(entry, "action") == "RequestOrder") orders.push_back(entry);
  }
  // Exactly one, since a second registration would leave the person with two orders for one
  // payment.
  ASSERT_EQ(orders.size(), 1u) << orders.dump();
  const Value& fields = orders[0]["fields"];
  EXPECT_EQ(platform::stringOf(fields, "merchantId"), "0004000005");
  EXPECT_EQ(platform::stringOf(fields, "productId"), "0000000001");
  EXPECT_EQ(platform::stringOf(fields, "orderAmt"), "1500");
  EXPECT_EQ(platform::stringOf(fields, "mobileNo"), kMobile);
  EXPECT_EQ(platform::stringOf(orders[0], "signature"), "ok") << "signed with the launch's key";
  EXPECT_EQ(platform::stringOf(orders[0], "respCode"), "0000");
}

// The stored session is one the server no longer knows: the pay URL's
// order is refused for it, waits for the sign-in that the refusal brings,
// and reaches the checkout after it, registered once with the signed-in
// member's number. Closing the sign-in leaves the order unrequested.
TEST_F(PayURLEndToEndTest, AnOrderRefusedForItsSessionFollowsTheSignIn) {
  // The three ways in which the waiting order can be released: signing in on the form, a session
  // stored before the form appears, or the form closed without a sign-in.
  enum class SignIn { kOnTheForm, kBeforeTheFormCame, kClosed };
  struct Case {
    const char* name;
    bool endedElsewhere;  // else the session has expired
    SignIn signIn;
  } cases[] = {
      {"an expired session", false, SignIn::kOnTheForm},
      {"a session ended by a sign-in elsewhere", true, SignIn::kOnTheForm},
      {"signed in again before the sign-in screen came", true, SignIn::kBeforeTheFormCame},
      {"the sign-in closed", false, SignIn::kClosed},
  };
  // The sign-in form encrypts the password for the server.
  auto key = platform::readFile(PayServerProcess::pkiDir() + "/password.pub.pem");
  ASSERT_TRUE(key && GlobalInfo::setPasswordPublicKey(*key)) << "no test PKI: run scripts/setup";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one server and its log. A description of their own, "T1" to "T4", lets each
    // find its requests again.
    const std::string desc = "T" + std::to_string(++n);
    std::string token = "0d1e2f3a4b5c6d7e8f9a0b1c2d3e4f5a";  // a session the server never had
    if (c.endedElsewhere) {
      token = platform::stringOf(server.control({{"signIn", kMobile}}), "token");
      // The second sign-in of the same number ends the session of the first, so the token kept
      // above is out of date when the order is sent.
      server.control({{"signIn", kMobile}});  // another phone signs in
    }
    // The application believes itself signed in with this token. The order is therefore really
    // sent, and the refusal comes from the server.
    ModelUserInfo::userDidLogin({{"mobileNo", kMobile}, {"userName", kMobile}, {"token", token},
                                 {"realName", "张三"}, {"authenFlag", "0"}});

    ASSERT_TRUE(ui::Application::shared()->openURL(
        "orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=1500&orderDesc=" +
            desc,
        "com.example.shop"));
    // Looks at the latest alert by its text, because another one could already be open.
    auto refusal = [&] {
      auto alerts = ui::AlertView::visibleAlerts();
      return !alerts.empty() && alerts.back()->message() == "登录已失效，请重新登录";
    };
    // Stops as soon as the refusal shows instead of running until idle. The sign-in form has not
    // come yet at that point, which the third case needs.
    ASSERT_TRUE(env.runUntil(refusal)) << driver.screen();
    if (c.signIn == SignIn::kBeforeTheFormCame) {
      // As the app host's sign-in does it: the session stored, and what
      // waited for a sign-in goes on.
      const std::string fresh = platform::stringOf(server.control({{"signIn", kMobile}}), "token");
      ModelUserInfo::userDidLogin({{"mobileNo", kMobile}, {"userName", kMobile}, {"token", fresh}});
      ModelUserInfo::shareModelUserInfo()->hadLogin();
    }
    env.advance(1);  // the sign-in the refusal asks for comes a moment later
    driver.alert("确定");
    if (c.signIn == SignIn::kOnTheForm) {
      ASSERT_EQ(driver.topScreen()->className(), "LoginViewController") << driver.screen();
      // The form may come with the last account filled in, and typing would then add the number to
      // it.
      driver.clear("@accountTextField");
      driver.type("@accountTextField", kMobile);
      driver.type("@passwordTextField", "abc123");
      driver.tap("@submitBtn");
    } else if (c.signIn == SignIn::kClosed) {
      ASSERT_EQ(driver.topScreen()->className(), "LoginViewController") << driver.screen();
      driver.back();
    }
    env.runUntilIdle();

    Value orders = Value::array();
    const Value log = server.control({{"get", "log"}});
    for (const auto& entry : log["log"]) {
      // Both conditions are needed: the action leaves out other requests, and the description
      // leaves out the orders of the earlier cases.
      if (platform::stringOf(entry, "action") == "RequestOrder" &&
          platform::stringOf(entry["fields"], "orderDesc") == desc)
        orders.push_back(entry);
    }
    if (c.signIn == SignIn::kClosed) {
      // The refused attempt is the only one. Closing the form gives up the waiting order instead
      // of sending it again with no session.
      ASSERT_EQ(orders.size(), 1u) << orders.dump();
      EXPECT_EQ(platform::stringOf(orders[0], "respCode"), "0002");
      EXPECT_NE(driver.topScreen()->title(), "订单支付") << driver.screen();
      // Without arguments userDidLogin() asks whether there is a session; with a dictionary, as
      // above, it stores one.
      EXPECT_FALSE(ModelUserInfo::userDidLogin()) << "the session the server ended is gone";
      continue;
    }
    // The first entry is the refused attempt and the second the one sent after the sign-in. A
    // third would mean that the waiting order had been released twice.
    ASSERT_EQ(orders.size(), 2u) << "refused once, then registered once\n" << orders.dump();
    EXPECT_EQ(platform::stringOf(orders[0], "respCode"), "0002");
    EXPECT_EQ(platform::stringOf(orders[1], "respCode"), "0000");
    EXPECT_EQ(platform::stringOf(orders[1]["fields"], "mobileNo"), kMobile);
    // The repeated order keeps the amount of the URL, while its session is the new one.
    EXPECT_EQ(platform::stringOf(orders[1]["fields"], "orderAmt"), "1500");
    EXPECT_EQ(driver.topScreen()->title(), "订单支付") << driver.screen();
    EXPECT_FALSE(ModelQKOrder::shareModelOrder()->orderId().empty());
    // Matters most where the session was renewed before the form came: the form that the refusal
    // had asked for must then not appear at all.
    EXPECT_FALSE(app->window()->rootViewController()->presentedViewController())
        << "no second sign-in\n" << driver.screen();
    // Back where the person was, for the next case.
    if (auto nav = app->navigationController()) nav->popToRootViewController(false);
    // Lets the return to the root settle before another URL is opened. The closed case leaves the
    // loop body earlier, as it has no checkout to take down.
    env.runUntilIdle();
  }
}

}  // namespace
