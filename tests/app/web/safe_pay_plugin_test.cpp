/*
 * Follows payments from a web page to the application and back. A SafePayClass call reaches the
 * plug-in through the bridge and goes out as a URL under one of two schemes; the shared
 * application hands it to UrlRecordingDelegate, which notes it and lets OrinAppDelegate handle it,
 * and the order can then be read from the shared ModelQKOrder. The outcome returns through
 * orderPaySucceed, which runs a script in the page by way of the plug-in held in cdvPlugin. SetUp
 * launches the delegate and registers the schemes before a test makes any call.
 */
#include "app/web/safe_pay_plugin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "server/models/model_qk_order.h"
#include "tests/app/web/plugin_test_page.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// The application delegate without the launch; it records the URLs
// opened with the application's schemes and hands them to its handler.
class UrlRecordingDelegate : public OrinAppDelegate {
 public:
  bool applicationDidFinishLaunching(ui::Application&, const Value&) override { return true; }
  bool applicationOpenURL(ui::Application& app, const std::string& url,
                          const std::string& source) override {
    // Noted before the base handler runs, so the URL is on record whatever that handler answers.
    opened.push_back(url);
    return OrinAppDelegate::applicationOpenURL(app, url, source);
  }
  std::vector<std::string> opened;
};

class SafePayClassTest : public OrinTest {
 protected:
  void SetUp() override {
    ui::Application::shared()->launch(app);
    // The schemes are registered twice for different ends: the application's list lets these URLs
    // come back to this delegate, and the delegate's map tells which scheme stands for "app" and
    // which for "sdk".
    ui::Application::shared()->setURLSchemes({"orinapp", "orinsdk"});
    app->setSchemes({{"app", "orinapp"}, {"sdk", "orinsdk"}});
    page.emplace(env, "apps/mobileRecharge/www/index.html");
  }

  std::shared_ptr<UrlRecordingDelegate> app = std::make_shared<UrlRecordingDelegate>();
  // Optional because the page has to be built in SetUp, after the launch, and not together with
  // the fixture.
  std::optional<PluginTestPage> page;
};

TEST_F(SafePayClassTest, PayURLsCarryTheOrderUnderTheirScheme) {
  const Value order = {{"merchantId", "0004000010"}, {"merchantName", "手机充值"},
                       {"productId", "P1"},          {"orderAmt", 5000},
                       {"orderDesc", "13800138000"}, {"orderRemark", "50元"}};
  struct Case {
    const char* action;
    Value order;
    std::string url;
  } cases[] = {
      {"doPay", order,
       "orinapp://webapp/pay?merchantId=0004000010&merchantName=手机充值"
       "&productId=P1&orderAmt=5000&orderDesc=13800138000&orderRemark=50元"},
      {"doService",
       {{"product_id", "P2"}, {"total_fee", "1500"}},
       "orinsdk://webapp/pay?product_id=P2&total_fee=1500"},
      {"doPay", Value::object(), "orinapp://webapp/pay?"},
      {"doPay", "not a dictionary", "orinapp://webapp/pay?"},
      // A text of the page cannot add a field or change one.
      {"doPay",
       {{"orderRemark", "x&orderAmt=1"}},
       "orinapp://webapp/pay?orderRemark=x%26orderAmt%3D1"},
  };
  // doPay goes out under the "app" scheme and doService under "sdk". Fields keep their order, and
  // an empty or non-dictionary argument still opens the address with a bare "?". In the last case
  // "&" and "=" become %26 and %3D, leaving a single field.
  for (const auto& c : cases) {
    app->opened.clear();
    page->call("SafePayClass", c.action, Value::array({c.order}));
    env.runUntilIdle();
    EXPECT_EQ(app->opened, (std::vector<std::string>{c.url})) << c.action << " " << c.order.dump();
    EXPECT_TRUE(page->results().empty()) << "no result to the page";
  }
}

TEST_F(SafePayClassTest, EveryCharacterOfTheOrderArrivesWhole) {
  // Texts that a URL's own syntax or its escaping could change.
  const std::string texts[] = {"A B 店", "1+1=2", "100%", "a&b", "x=y&z", "%E5%BA%97",
                               " 前后 ", "50%25+%20"};
  // Fetches the shared order at each check, so the test does not depend on whether a payment fills
  // the same object or replaces it.
  auto order = [] { return ModelQKOrder::shareModelOrder(); };
  // Escaping and unescaping must each happen exactly once. "%E5%BA%97" is literal text here and
  // would turn into 店 if decoded twice; "1+1=2" would lose its plus if that were read as a space.
  for (const auto& text : texts) {
    page->call("SafePayClass", "doPay",
               Value::array({{{"merchantId", "0004000010"},
                              {"merchantName", text},
                              {"productId", text},
                              {"orderAmt", "5000"},
                              {"orderDesc", text},
                              {"orderRemark", text}}}));
    env.runUntilIdle();
    EXPECT_EQ(order()->merchantId(), "0004000010") << text;
    EXPECT_EQ(order()->merchantName(), text);
    EXPECT_EQ(order()->productId(), text);
    EXPECT_EQ(order()->orderAmount(), 5000) << text;
    EXPECT_EQ(order()->orderDesc(), text);
    EXPECT_EQ(order()->orderRemark(), text);

    // doService uses other field names for the same order: total_fee becomes the amount,
    // out_trade_no the description and memo the remark.
    page->call("SafePayClass", "doService",
               Value::array({{{"product_id", text},
                              {"total_fee", "1500"},
                              {"out_trade_no", text},
                              {"memo", text},
                              {"feeCode", text}}}));
    env.runUntilIdle();
    // The request names no merchant, yet the order carries this one. As it differs from the doPay
    // merchant, it also shows that the second call took effect.
    EXPECT_EQ(order()->merchantId(), "0004000005") << text;
    EXPECT_EQ(order()->productId(), text);
    EXPECT_EQ(order()->orderAmount(), 1500) << text;
    EXPECT_EQ(order()->orderDesc(), text);
    EXPECT_EQ(order()->orderRemark(), text);
    EXPECT_EQ(order()->feeCode(), text);
  }
}

TEST_F(SafePayClassTest, ThePayingPluginHearsTheOutcomeOnce) {
  page->call("SafePayClass", "doPay", Value::array({{{"orderAmt", "1"}}}));
  env.runUntilIdle();
  auto plugin = page->container->getCommandInstance("SafePayClass");
  ASSERT_TRUE(app->cdvPlugin());
  // The two pointers have different static types, so the delegate's is cast to web::Plugin before
  // the comparison. It must be the very instance the container uses for its calls.
  EXPECT_EQ(dynamic_cast<web::Plugin*>(app->cdvPlugin().get()), plugin.get());
  // The first outcome runs successOrder() in the page and the second adds no script; afterwards
  // the delegate no longer holds the plug-in.
  app->orderPaySucceed(true);
  app->orderPaySucceed(false);
  env.runUntilIdle();
  EXPECT_EQ(page->scripts(), (std::vector<std::string>{"successOrder();"}));
  EXPECT_FALSE(app->cdvPlugin());
}

TEST_F(SafePayClassTest, WithoutTheSchemeNothingIsOpened) {
  // Replaces the whole map, so "app" has no scheme although the application still accepts orinapp.
  // With no URL opened, no plug-in may be left waiting for an outcome.
  app->setSchemes({{"sdk", "orinsdk"}});
  page->call("SafePayClass", "doPay", Value::array({{{"orderAmt", "1"}}}));
  page->call("SafePayClass", "callSafepayService", Value::array({1}));
  env.runUntilIdle();
  EXPECT_TRUE(app->opened.empty());
  EXPECT_FALSE(app->cdvPlugin());
  EXPECT_TRUE(page->scripts().empty());
}

}  // namespace
