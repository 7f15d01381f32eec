/*
 * Checks both directions of a bridge between web pages and native code. An injected script gives
 * the page an object whose methods load nvurl URLs carrying a function name and an argument as
 * JSON, and parseRequest() reads them back on the native side. Answers return as a script that
 * calls a page function with a quoted JSON text. Some tests compare plain strings, while others
 * run the scripts in a script engine, so that quoting and URL escaping are tested end to end.
 */
#include "app/web/nv_url_bridge.h"

#include <gtest/gtest.h>

#include "platform/foundation/value.h"
#include "tests/app/web/page_stand_in.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// Each entry gives the method's name on the page, the function name sent to native code, the way
// its argument is written and the parameter's name. None sends null, Raw inserts the text as it
// is, so it must already be JSON, and Quoted puts it between double quotes.
const std::vector<NVURLBridge::PageMethod> kMethods = {
    {"getUserInfo", "getUserInfo", NVURLBridge::Argument::None},
    {"makeOrder", "makeOrder:", NVURLBridge::Argument::Raw, "orderStr"},
    {"qknewpage", "openNewPage:", NVURLBridge::Argument::Quoted, "url"},
    {"goHome", "goHome", NVURLBridge::Argument::None},
};

TEST(NVURLBridgeTest, ReadsRequestsOutOfTheirURLs) {
  // The URL is percent-decoded before the JSON is parsed, so 1%2E5 arrives as 1.5. A request is
  // refused when the decoding or the JSON fails, when the JSON is not an object, or when the
  // function is not a string.
  struct Case {
    const char* url;
    bool read;
    const char* function;
    Value argument;
  };
  const Case cases[] = {
      {"nvurl://?json=%7B%22function%22%3A%22goHome%22%2C%22argument%22%3Anull%7D", true, "goHome",
       nullptr},
      {R"(nvurl://?json={"function":"getUserInfo","argument":null})", true, "getUserInfo", nullptr},
      {R"(nvurl://?json={"function":"goHome"})", true, "goHome", nullptr},
      // An escape inside the JSON text arrives decoded.
      {R"(nvurl://?json={"function":"makeOrder:","argument":{"amt":"1%2E5"}})", true, "makeOrder:",
       Value{{"amt", "1.5"}}},
      {R"(nvurl://?json={"function":"openNewPage:","argument":"https://m.example/a?b=1"})", true,
       "openNewPage:", "https://m.example/a?b=1"},
      {R"(nvurl://?json={"function":"makeOrder:","argument":[object Object]})", false, "", nullptr},
      {R"(nvurl://?json={"function":"openNewPage:","argument":"https://m.example/"x"})", false, "",
       nullptr},
      {R"(nvurl://?json=["goHome"])", false, "", nullptr},
      {R"(nvurl://?json={"function":7,"argument":null})", false, "", nullptr},
      {"nvurl://?json=%ZZ", false, "", nullptr},
      {"nvurl://?json=", false, "", nullptr},
  };
  for (const Case& c : cases) {
    std::string function;
    // A value is put in first so that a request without an argument proves that it is overwritten
    // with null.
    Value argument = "untouched";
    EXPECT_EQ(NVURLBridge::parseRequest(c.url, function, argument), c.read) << c.url;
    // The outputs have a meaning only after a successful read.
    if (!c.read) continue;
    EXPECT_EQ(function, c.function) << c.url;
    EXPECT_EQ(argument, c.argument) << c.url;
  }
}

// The scheme is compared without regard to case and must stand at the start of the URL, complete:
// nvurls and an nvurl inside another address do not count.
TEST(NVURLBridgeTest, KnowsBridgeURLsByTheirScheme) {
  EXPECT_TRUE(NVURLBridge::isBridgeURL("nvurl://?json={}"));
  EXPECT_TRUE(NVURLBridge::isBridgeURL("NVURL://?json={}"));
  EXPECT_FALSE(NVURLBridge::isBridgeURL("https://m.example/nvurl://?json={}"));
  EXPECT_FALSE(NVURLBridge::isBridgeURL("nvurls://?json={}"));
  EXPECT_FALSE(NVURLBridge::isBridgeURL("about:blank"));
}

class NVURLBridgePageTest : public OrinTest {};

// The answer reaches the page's function as exactly the JSON the native
// side meant, whatever the values hold.
TEST_F(NVURLBridgePageTest, AnswersArriveUnchangedInARealScriptEngine) {
  // Quotes, backslashes, line breaks, control characters and U+2028 each need escaping at some
  // level, since the JSON text sits inside a JavaScript string. The fifth-from-last style of
  // mistake, a value closing that string early, would show as a script error or a changed value.
  const std::vector<std::string> values = {
      "plain",
      "O'Brien",
      "back\\slash and \\n written out",
      "\"quoted\"",
      "two\nlines\r\nand a\ttab",
      "');alert(1);('",
      "收货地址\xE2\x80\xA8分隔",
      std::string("nul\x01" "control"),
  };
  std::vector<std::string> scripts;
  for (const auto& v : values) {
    scripts.push_back(NVURLBridge::callScript("makeOrderBack", Value{{"v", v}}.dump(), true));
  }
  auto page = page_stand_in::run(scripts);
  ASSERT_TRUE(page.ran);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(page.errors.empty()) << page.errors.front();
  ASSERT_EQ(page.answers.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The values are compared by position, so the answers must also arrive in the order of the
    // scripts.
    EXPECT_EQ(page.answers[i]["value"]["v"], values[i]) << i;
  }
}

TEST(NVURLBridgeTest, PlainAnswersKeepTheirFamiliarForm) {
  // The last parameter decides whether the call ends with a semicolon; the quoted JSON is the same
  // either way.
  EXPECT_EQ(NVURLBridge::callScript("getUserInfoBack", R"({"a":"b"})", false),
            R"(getUserInfoBack('{"a":"b"}'))");
  EXPECT_EQ(NVURLBridge::callScript("makeOrderBack", R"({"status":"0000"})", true),
            R"(makeOrderBack('{"status":"0000"}');)");
}

// The injected qkpay object makes the browser load the request URLs the
// native side reads back.
TEST_F(NVURLBridgePageTest, InjectedObjectSendsRequestsThroughHiddenFrames) {
  // The text mixes both kinds of quote, a backslash and a line break, so it has to survive the
  // JavaScript literal, JSON.stringify and the URL in turn.
  const std::string tricky = "it's a \\ \"test\"\nnext line";
  // The last two calls pass arguments that break the JSON on purpose. The final line checks that
  // each call has already removed its frame from the document.
  auto page = page_stand_in::run({
      NVURLBridge::injectionScript(kMethods),
      "qkpay.getUserInfo();\n"
      "qkpay.makeOrder(JSON.stringify({orderId: " + NVURLBridge::javaScriptString(tricky) +
          ", amt: '12.5'}));\n"
      "qkpay.qknewpage('https://m.example/商品?id=7');\n"
      "qkpay.goHome();\n"
      "qkpay.makeOrder({amt: '1'});\n"
      "qkpay.qknewpage('https://m.example/\"');\n"
      "if (document.body.childNodes.length !== 0) throw new Error('frame left behind');\n",
  });
  ASSERT_TRUE(page.ran);
  EXPECT_TRUE(page.errors.empty()) << page.errors.front();
  // Even the two broken calls load a URL; it is the native side that turns them down.
  ASSERT_EQ(page.navigations.size(), 6u);
  // The double quotes arrive escaped as %22 while the braces stay plain, so parseRequest() has to
  // cope with partly escaped URLs.
  EXPECT_EQ(page.navigations[3],
            "nvurl://?json={%22function%22:%22goHome%22,%22argument%22:null}");

  struct Expected {
    bool read;
    const char* function;
    Value argument;
  };
  const Expected expected[] = {
      {true, "getUserInfo", nullptr},
      {true, "makeOrder:", Value{{"orderId", tricky}, {"amt", "12.5"}}},
      {true, "openNewPage:", "https://m.example/商品?id=7"},
      {true, "goHome", nullptr},
      {false, "", nullptr},  // an object instead of a JSON text
      {false, "", nullptr},  // a double quote in the URL
  };
  for (std::size_t i = 0; i < page.navigations.size(); ++i) {
    std::string function;
    Value argument;
    // This is an assertion because a wrong result would leave function and argument without the
    // values compared below.
    ASSERT_EQ(NVURLBridge::parseRequest(page.navigations[i], function, argument), expected[i].read)
        << page.navigations[i];
    if (!expected[i].read) continue;
    EXPECT_EQ(function, expected[i].function);
    EXPECT_EQ(argument, expected[i].argument);
  }
}

TEST_F(NVURLBridgePageTest, InjectingTwiceDefinesTheSameObjectAgain) {
  const std::string script = NVURLBridge::injectionScript(kMethods);
  auto page = page_stand_in::run({script, script, "qkpay.goHome();"});
  ASSERT_TRUE(page.ran);
  EXPECT_TRUE(page.errors.empty()) << page.errors.front();
  // One call gives one navigation, so the second injection replaces the methods instead of adding
  // to them.
  EXPECT_EQ(page.navigations.size(), 1u);
}

}  // namespace
