/*
 * Checks both directions of the web bridge: a call packed into a URL and parsed back, and a result
 * written out as a script for the page. The first tests work in C++ alone, on strings and values.
 * The fixture further down runs the page's JavaScript library in Node.js against a stub document,
 * so that each side is checked with what the other really produces: frame addresses go to the
 * native parser, and native callback scripts go to the page, which prints what its callbacks
 * received. Those tests need a node command that the shell can find.
 */
#include "platform/web/bridge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

TEST(BridgeCallTest, UrlCarriesTheCallAndReadsBack) {
  // Each value has to survive both JSON and percent encoding. The third holds characters that
  // would split or cut the query if left bare, the last holds quotes, a backslash, control
  // characters and U+2028.
  const Value cases[] = {
      Value::array(),
      Value::array({nullptr, {{"application", "TivoxAcctEnquiry"}, {"mobileNo", "13800138000"}}}),
      Value::array({"a&b=c?d#e%f+g h", 12.5, true, Value::array({1, 2})}),
      Value::array({"中文 \"引号\" it's \\ \n\t\u2028"}),
  };
  for (const Value& args : cases) {
    web::BridgeCall call{"ConnectionPlugin", "safeAjax", "ConnectionPlugin7", args};
    std::string url = call.url();
    // rfind with position 0 can match only at the start, so this is a prefix test: 0 when the URL
    // begins so, npos otherwise.
    EXPECT_EQ(
        url.rfind(
            "orinexec://"
            "exec?service=ConnectionPlugin&action=safeAjax&callbackId=ConnectionPlugin7&args=",
            0),
        0u)
        << url;
    // A bare # would start a fragment and cut the arguments short.
    EXPECT_EQ(url.find_first_of(" \n\"\\#"), std::string::npos) << url;
    auto back = web::BridgeCall::parse(url);
    ASSERT_TRUE(back) << url;
    EXPECT_EQ(back->service, "ConnectionPlugin");
    EXPECT_EQ(back->action, "safeAjax");
    EXPECT_EQ(back->callbackId, "ConnectionPlugin7");
    EXPECT_EQ(back->arguments, args) << url;
  }
}

TEST(BridgeCallTest, OnlyWellFormedCallsAreRead) {
  struct Case {
    const char* url;
    bool read;
  } cases[] = {
      {"ORINEXEC://EXEC?service=S&action=A&callbackId=S1&args=%5B1%5D", true},
      {"orinexec://exec?action=A&service=S", true},  // order free, no arguments
      {"orinexec://exec?service=S&action=A&args=", true},
      {"orinexec://exec?service=S&callbackId=S1&args=%5B%5D", false},  // no action
      {"orinexec://exec?service=&action=A", false},
      {"orinexec://exec?service=S&action=A&args=%7B%7D", false},  // not an array
      {"orinexec://exec?service=S&action=A&args=%5B", false},     // not JSON
      {"orinexec://exec?service=S&action=A&args=%ZZ", false},     // bad escape
      {"orinexec://other?service=S&action=A", false},
      {"orinexec://exec", false},
      {"nvurl://exec?service=S&action=A", false},
  };
  for (const auto& c : cases) EXPECT_EQ(web::BridgeCall::parse(c.url).has_value(), c.read) << c.url;

  auto first = web::BridgeCall::parse("orinexec://exec?service=S&action=A&action=B");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->action, "A");
  // Only the scheme counts here, in either case; parse is stricter and also wants the host exec, a
  // service and an action.
  EXPECT_TRUE(web::isBridgeURL("OrinExec://x"));
  EXPECT_FALSE(web::isBridgeURL("file:///www/index.html"));
}

TEST(BridgeScriptTest, ResultsAreJavaScriptLiterals) {
  EXPECT_EQ(web::callbackScript("C1", true, Value{{"respCode", "0000"}}),
            R"(orin.callbackFromNative("C1",true,{"respCode":"0000"});)");
  // The callback id is escaped like the message, so a quote in it cannot end the literal early.
  EXPECT_EQ(web::callbackScript("C\"2", false, "Error"),
            R"(orin.callbackFromNative("C\"2",false,"Error");)");
  // Outside ASCII everything is escaped, the line separators included.
  EXPECT_EQ(web::javaScriptLiteral("值\u2028\u2029"), R"("\u503c\u2028\u2029")");
  // Bytes that are not UTF-8 do not break the script.
  EXPECT_EQ(web::javaScriptLiteral(std::string("a\xff", 2)), R"("a\ufffd")");
  // The value is four characters: an apostrophe, a backslash, a double quote and a newline. The
  // apostrophe stays bare because the literal is in double quotes; the other three gain a
  // backslash.
  EXPECT_EQ(web::javaScriptLiteral(Value{{"a", "'\\\"\n"}}), R"({"a":"'\\\"\n"})");
}

// The page-side library and the native side, run in Node.js.
class BridgeInNodeTest : public OrinTest {
 protected:
  // Runs the shim, a document that records the frames the page loads, and
  // `script`; answers what the script printed.
  std::string runNode(const std::string& script) {
    auto shim =
        platform::readFile(platform::Bundle::main()->resourcePath() + "/www/orin-bridge.js");
    // ASSERT needs a function returning void, so a missing library is only recorded here and an
    // empty string takes its place below.
    EXPECT_TRUE(shim);
    // The stub comes first so that document exists when the library and the script run. It records
    // src at the moment a frame is appended.
    std::string page =
        "var sent = [];\n"
        "globalThis.document = { createElement: function () { return { style: {} }; },\n"
        "  body: { appendChild: function (f) { sent.push(f.src); } } };\n" +
        shim.value_or("") + "\n" + script + "\n";
    // The counter gives each run in a test its own file: page1.js, page2.js and so on.
    std::string file = platform::pathJoin(env.dataRoot(), "page" + std::to_string(++runs_) + ".js");
    EXPECT_TRUE(platform::writeFileAtomically(file, page));
    // Node's error output joins the normal output, so a script that throws shows its message in
    // the failing assertion.
    std::string command = "node '" + file + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    return out;
  }

 private:
  int runs_ = 0;
};

// The page's call, as its script writes it, and the value it means.
const char* const kPageCall =
    "var got = [];\n"
    "orin.exec(function (m) { got.push(['ok', m]); }, function (m) { got.push(['fail', m]); },\n"
    "  'Echo', 'echo', [{ text: \"it's \\\\ \\\"quoted\\\"\\nnext\", list: [1, 2.5, null, true] }, "
    "'\\u2028\\u4e2d']);\n";

// The same arguments as in kPageCall, which is escaped twice, for C++ and for JavaScript: four
// backslashes there are two in the script and one in the string. Change both together.
Value pageValue() {
  return Value::array(
      {Value{{"text", "it's \\ \"quoted\"\nnext"}, {"list", Value::array({1, 2.5, nullptr, true})}},
       "\u2028中"});
}

TEST_F(BridgeInNodeTest, ThePageCallArrivesUnchanged) {
  std::string url = runNode(std::string(kPageCall) + "process.stdout.write(sent.join('\\n'));");
  auto call = web::BridgeCall::parse(url);
  ASSERT_TRUE(call) << url;
  EXPECT_EQ(call->service, "Echo");
  EXPECT_EQ(call->action, "echo");
  // The page passes no id; the library makes it from the service name and a count. The next test
  // answers to this same id.
  EXPECT_EQ(call->callbackId, "Echo1");
  EXPECT_EQ(call->arguments, pageValue());
}

TEST_F(BridgeInNodeTest, ResultsArriveUnchangedAndOnce) {
  Value message{{"respCode", "0000"},
                {"respDesc", "it's a \\ \"quoted\"\nline\r\n\u2028\u2029 </script> 成功"},
                {"n", 3}};
  struct Case {
    bool success;
    Value message;
  } cases[] = {{true, message}, {false, message}, {false, "Error"}, {true, "it's \"x\"\n\\"}};
  for (const auto& c : cases) {
    std::string script = web::callbackScript("Echo1", c.success, c.message);
    // The answer is run twice, yet one entry is expected in got, for example [["fail","Error"]]:
    // the first answer uses the callbacks up.
    std::string out = runNode(std::string(kPageCall) + script + "\n" + script +
                              "\nprocess.stdout.write(JSON.stringify(got));");
    auto got = platform::parseJson(out);
    ASSERT_TRUE(got) << out;
    EXPECT_EQ(*got, Value::array({Value::array({c.success ? "ok" : "fail", c.message})})) << out;
  }
}

}  // namespace
