#include "tools/orin/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/tools/child_process.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

TEST(HostCommandTest, SplitsWordsAndQuotedText) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"tap 下一步", {"tap", "下一步"}},
      {"  type   @amount  12.5 ", {"type", "@amount", "12.5"}},
      {R"(alert "知道 了")", {"alert", "知道 了"}},
      {R"(type "#3" "say \"hi\" \\ ok")", {"type", "#3", R"(say "hi" \ ok)"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(orin::splitCommand(c.line), c.words) << c.line;
}

TEST(HostCommandTest, RejectsUnknownArguments) {
  std::ostringstream err;
  const char* argv[] = {"orin", "--bogus"};
  EXPECT_FALSE(orin::parseHostOptions(2, const_cast<char**>(argv), err));
  EXPECT_NE(err.str().find("bad argument"), std::string::npos);
  const char* ok[] = {"orin", "--data", "/tmp/x", "--open-url", "app://pay?a=1"};
  auto options = orin::parseHostOptions(5, const_cast<char**>(ok), err);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->dataRoot, "/tmp/x");
  EXPECT_EQ(options->openURLs, std::vector<std::string>{"app://pay?a=1"});
}

// Help gives every command of the host's table a line of its own: its
// words, then what it does. The lines are read as a person reads them: a
// line is a form of the command whose name its words begin with (the
// longest: "wait until" is not "wait"). A command the composition adds
// is listed alike.
TEST(HostCommandTest, HelpGivesEveryCommandOfTheTableALineOfItsOwn) {
  std::ostringstream out;
  orin::Host host(orin::HostOptions{}, nullptr, out);
  host.addCommand("reader",
                  {1, orin::Host::kAnyWords,
                   {{"reader plug FAMILY", "a reader in the jack"}, {"reader pull", "the reader out of the jack"}}},
                  [](const std::vector<std::string>&, const orin::Host::Done& done) { done(""); });
  const auto names = host.commandNames();
  const std::string help = host.helpText();
  std::map<std::string, int> lines;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    // A form begins two spaces in; what it does goes on further in.
    if (!line.starts_with("  ") || line.starts_with("   ")) continue;
    const auto gap = line.find("  ", 2);
    ASSERT_NE(gap, std::string::npos) << "a form that says nothing: " << line;
    EXPECT_NE(line.find_first_not_of(' ', gap), std::string::npos) << "a form that says nothing: " << line;
    const auto words = orin::splitCommand(line.substr(2, gap - 2));
    std::string command;
    std::size_t longest = 0;
    for (const auto& name : names) {
      const auto named = orin::splitCommand(name);
      if (named.size() > longest && named.size() <= words.size() &&
          std::equal(named.begin(), named.end(), words.begin())) {
        command = name;
        longest = named.size();
      }
    }
    EXPECT_FALSE(command.empty()) << "a form of no command: " << line;
    ++lines[command];
  }
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) EXPECT_GT(lines[name], 0) << name << " has no line\n" << help;
  EXPECT_GT(lines["reader"], 1) << help;
}

// A command whose usage would give it no line in help is refused when it
// is added.
TEST(HostCommandTest, ACommandWithoutAHelpLineIsRefused) {
  struct Case {
    const char* what;
    orin::Host::Usage usage;
  } cases[] = {
      {"no form", {0, 0, {}}},
      {"a form of another command", {0, 0, {{"scan", "the scanner reads"}}}},
      {"a form that says nothing", {0, 1, {{"sign", "sign on the pad"}, {"sign TWICE", " \n"}}}},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    orin::Host host(orin::HostOptions{}, nullptr, out);
    EXPECT_THROW(host.addCommand("sign", c.usage, [](const auto&, const auto& done) { done(""); }),
                 std::invalid_argument)
        << c.what;
    EXPECT_EQ(host.helpText().find("\n  sign"), std::string::npos) << c.what;
  }
}

// Runs the real host with the script; answers its exit status and output.
int runHost(const platform::TestEnvironment& env, const std::string& script, const std::string& arguments,
            std::string& out) {
  std::string file = env.dataRoot() + "/script.txt";
  std::ofstream(file) << script;
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " +
                    env.dataRoot() + "/none.json --script " + file + " " + arguments);
  int status = host.finish();
  out = host.output;
  return status;
}

TEST(HostProcessTest, RunsTheApplicationAndPrintsTheScreenAfterEachCommand) {
  platform::TestEnvironment env;
  std::string out;
  int status = runHost(env, "screen\ntab 我的账户\ntap Nowhere\nquit\nscreen\n", "", out);
  EXPECT_EQ(status, 1) << "a failed command makes the run fail\n" << out;

  EXPECT_NE(out.find("the servers are not configured"), std::string::npos)
      << "a missing configuration is told, and the application still runs\n" << out;
  EXPECT_NE(out.find("> screen\nscreen ShopViewController\n"), std::string::npos) << out;
  EXPECT_NE(out.find("tabs: [首页] 商城 生活 理财 我的账户\n"), std::string::npos) << out;
  EXPECT_NE(out.find("> tab 我的账户\nscreen LoginViewController\n"), std::string::npos)
      << "signed out, the account tab asks for sign-in\n" << out;
  EXPECT_NE(out.find("error: nothing on screen matches \"Nowhere\""), std::string::npos) << out;
  EXPECT_EQ(out.find("> screen\n", out.find("> quit")), std::string::npos)
      << "commands after quit ran\n" << out;
}

TEST(HostProcessTest, OpenedURLsEnterThroughTheApplicationsURLHandler) {
  platform::TestEnvironment env;
  std::string out;
  int status = runHost(env, "quit\n", "--open-url orinpay://shop.example/refund --open-url unknown://x", out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("> open-url orinpay://shop.example/refund\n> open-url"), std::string::npos)
      << "a URL of the application's scheme is taken\n" << out;
  EXPECT_NE(out.find("> open-url unknown://x\nthe URL was not handled"), std::string::npos) << out;
}

TEST(HostProcessTest, OpenPushesARegisteredScreenByItsClassName) {
  platform::TestEnvironment env;
  std::string out;
  int status = runHost(env, "help\nopen ReceiptViewController\nopen NoSuchViewController\nquit\n", "", out);
  EXPECT_EQ(status, 1) << "opening an unknown class fails the run\n" << out;
  EXPECT_NE(out.find("  open CLASS "), std::string::npos) << "help lists it\n" << out;
  EXPECT_NE(out.find("> open ReceiptViewController\nscreen ReceiptViewController\n"), std::string::npos) << out;
  EXPECT_NE(out.find("error: no screen is registered as NoSuchViewController"), std::string::npos) << out;
}

TEST(HostCommandTest, ToolbarItemsAreNamedByTitleOrImage) {
  struct Case {
    const char* label;
    const char* name;
    bool matches;
  } cases[] = {
      {"关闭", "关闭", true},
      {"image lastPage@2x.png", "lastPage@2x.png", true},
      {"image lastPage@2x.png", "lastPage", true},
      {"image lastPage@2x.png", "image lastPage@2x.png", true},
      {"image lastPage@2x.png", "nextPage", false},
      {"image lastPage@2x.png", "", false},
      {"Refresh", "refresh", false},
  };
  for (const auto& c : cases) EXPECT_EQ(orin::toolbarLabelMatches(c.label, c.name), c.matches) << c.label << " / " << c.name;
}

// The host as a person at a terminal or a program on a pipe meets it:
// commands written to its input one at a time, its output read as it
// comes.
ChildProcess hostSession(const platform::TestEnvironment& env, ChildProcess::Input input) {
  return ChildProcess(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " +
                          env.dataRoot() + "/none.json",
                      input);
}

TEST(HostSessionTest, HelpComesAtOnceThroughAPipeAndSaysHowTabsAndTheExitStatusGo) {
  platform::TestEnvironment env;
  ChildProcess host = hostSession(env, ChildProcess::Input::Pipe);
  ASSERT_TRUE(host.waitFor("tabs: [首页]")) << host.output;
  host.send("help");
  ASSERT_TRUE(host.waitFor("terminal is reported and does not change it.\n"))
      << "help reaches a reader that waits for it\n" << host.output;
  EXPECT_NE(host.output.find("tab TITLE|INDEX        a tab by its title, or by its index counted from 0"),
            std::string::npos);
  EXPECT_NE(host.output.find("The exit status is 1 when a command of a script"), std::string::npos);
  host.send("quit");
  EXPECT_EQ(host.finish(), 0);
}

TEST(HostSessionTest, AFailedCommandCountsInAScriptButNotWhenTypedAtATerminal) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    platform::TestEnvironment env;
    ChildProcess host = hostSession(env, terminal ? ChildProcess::Input::Terminal : ChildProcess::Input::Pipe);
    ASSERT_TRUE(host.waitFor("tabs: [首页]")) << host.output;
    host.send("tap Nowhere");
    ASSERT_TRUE(host.waitFor("error: nothing on screen matches \"Nowhere\"")) << host.output;
    host.send("quit");
    EXPECT_EQ(host.finish(), terminal ? 0 : 1) << host.output;
  }
}

TEST(HostProcessTest, WaitPrintsTheScreenAfterTheTime) {
  platform::TestEnvironment env;
  std::string out;
  EXPECT_EQ(runHost(env, "wait 0.2\nwait soon\nquit\n", "", out), 1) << out;
  EXPECT_NE(out.find("> wait 0.2\nscreen ShopViewController\n"), std::string::npos) << out;
  EXPECT_NE(out.find("> wait soon\nerror: wait needs a number of seconds, not \"soon\""), std::string::npos)
      << out;
}

// A screen that shows the text lets the script go on at once, and the
// screen is printed; the sign-in, presented when the account tab is
// chosen, is waited for by its field. The waits' limits are ten minutes,
// longer than runHost lets the host run (two): a wait that took its limit
// would leave the run unfinished.
TEST(HostProcessTest, WaitUntilGoesOnAsSoonAsTheScreenShowsTheText) {
  platform::TestEnvironment env;
  std::string out;
  EXPECT_EQ(runHost(env, "wait until 首页 600\ntab 4\nwait until @accountTextField 600\nquit\n",
                    "--idle-limit 600", out),
            0)
      << "a wait took its limit\n" << out;
  EXPECT_NE(out.find("> wait until 首页 600\nscreen ShopViewController\n"), std::string::npos) << out;
  EXPECT_NE(out.find("> wait until @accountTextField 600\nscreen LoginViewController\n"), std::string::npos)
      << out;
}

// A text that the screen never shows fails the command once the limit has
// passed, and the script; the screen is printed as it was. Wrong words fail
// at once.
TEST(HostProcessTest, WaitUntilATextThatDoesNotShowFailsTheScript) {
  struct Case {
    const char* command;
    const char* error;
  } cases[] = {
      {"wait until 没有的文字 0.5", "error: the screen did not show \"没有的文字\" within 0.5 s\nscreen ShopViewController\n"},
      {"wait until 首页 abc", "error: wait until needs a number of seconds, not \"abc\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    platform::TestEnvironment env;
    std::string out;
    EXPECT_EQ(runHost(env, std::string(c.command) + "\nquit\n", "", out), 1) << out;
    EXPECT_NE(out.find("> " + std::string(c.command) + "\n" + c.error), std::string::npos) << out;
  }
}

TEST(HostProcessTest, BackOnATabsRootKeepsTheTabsAndToolbarItemsTakeTaps) {
  platform::TestEnvironment env;
  std::string out;
  // The first tab's page, once shown again, has a page to go back to in
  // its own history; its navigation bar is hidden.
  runHost(env,
          "tab 1\ntab 0\nback\nscreen\n"
          "tap lastPage\ntap 关闭\n"
          "quit\n",
          "", out);
  auto after = [&](const std::string& command) {
    auto at = out.find("> " + command + "\n");
    return at == std::string::npos ? std::string() : out.substr(at, out.find("\n> ", at + 1) - at);
  };
  EXPECT_NE(after("back").find("error: there is no way back: ShopViewController shows no navigation bar"),
            std::string::npos)
      << out;
  EXPECT_NE(after("screen").find("tabs: [首页] 商城 生活 理财 我的账户"), std::string::npos)
      << "the tab bar stays\n" << out;
  EXPECT_EQ(after("tap lastPage").find("error"), std::string::npos) << out;
  EXPECT_EQ(after("tap lastPage").find("tabs:"), std::string::npos)
      << "the toolbar's back opened the earlier page over the tabs\n" << out;
  EXPECT_NE(after("tap 关闭").find("tabs: [首页]"), std::string::npos)
      << "the toolbar's close took it away\n" << out;
}

TEST(HostProcessTest, TabsCoveredByASheetOrAPresentedScreenSayWhy) {
  platform::TestEnvironment env;
  std::string out;
  runHost(env, "tap Action\ntab 1\nalert 取消\ntab 4\ntab 1\nquit\n", "", out);
  EXPECT_NE(out.find("> tab 1\nerror: a sheet covers the tabs: answer it first (alert BUTTON)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("> tab 1\nerror: the tabs are covered by LoginViewController, presented over "
                     "them: close it first (back or bar)"),
            std::string::npos)
      << "signed out, the account tab presents sign-in\n" << out;
}

// The alert takes the touch meant for the navigation bar or the screen
// under it, as it takes a tap: each is refused and changes nothing (the
// screen and the alert stay); once answered, the bar item works.
TEST(HostProcessTest, TouchesUnderAnAlertAreRefusedUntilItIsAnswered) {
  platform::TestEnvironment env;
  std::string out;
  EXPECT_EQ(runHost(env,
                    "tab 4\nclear @accountTextField\ntap @submitBtn\n"
                    "bar back\nback\nselect 快速注册\nscreen\n"
                    "alert 知道了\nbar back\nquit\n",
                    "", out),
            1)
      << out;
  const std::string alerted = host_reader_test::outputOf(out, "tap @submitBtn");
  const auto alertAt = alerted.find("\nalert \"");
  ASSERT_NE(alertAt, std::string::npos) << out;
  const std::string alertLine = alerted.substr(alertAt + 1, alerted.find('\n', alertAt + 1) - alertAt);
  struct Refused {
    const char* command;
    const char* covered;
  } refused[] = {{"bar back", "the navigation bar"}, {"back", "the navigation bar"}, {"select 快速注册", "the screen"}};
  for (const auto& c : refused) {
    EXPECT_EQ(host_reader_test::outputOf(out, c.command),
              "> " + std::string(c.command) + "\nerror: an alert covers " + c.covered + ": answer it first (alert BUTTON)")
        << out;
  }
  const std::string after = host_reader_test::outputOf(out, "screen");
  EXPECT_NE(after.find("screen LoginViewController\n"), std::string::npos) << "the screen stays\n" << out;
  EXPECT_NE(after.find(alertLine), std::string::npos) << "the alert stays\n" << out;
  EXPECT_NE(host_reader_test::outputOf(out, "alert 知道了").find("screen LoginViewController"), std::string::npos)
      << out;
  EXPECT_NE(out.find("> bar back\nscreen ShopViewController"), std::string::npos) << "the sign-in closed\n" << out;
}

// The host in front of a running stand-in payment server.
class HostWithServerTest : public host_reader_test::ServerHostTest {
 protected:
  // Runs the script with the configuration in `configFile`; adds the
  // host's output to `out`.
  int run(const std::string& script, const std::string& configFile, std::string& out) {
    std::string more;
    const int status = host_reader_test::runHostScript(env, script, configFile, more);
    out += more;
    return status;
  }
};

TEST_F(HostWithServerTest, APayURLWithoutASessionAsksForSignInFirstThenRegistersTheOrder) {
  std::string out;
  int status = run(
      "open-url \"orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=abc\"\n"
      "alert 确定\n"
      "open-url \"orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=1500&orderDesc=T1\"\n"
      "sign-in 13800138000 demo123\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("alert \"提示\": \"订单金额错误\" [确定]"), std::string::npos)
      << "an amount that is no number is refused\n" << out;
  auto signIn = out.find("> sign-in");
  auto login = out.find("screen LoginViewController");
  EXPECT_LT(login, signIn) << "signed out, the pay URL asks for sign-in first\n" << out;
  EXPECT_EQ(out.find("登录已失效"), std::string::npos) << out;
  EXPECT_NE(out.find("screen RequestOrderViewController", signIn), std::string::npos)
      << "after the sign-in, the order and its checkout\n" << out;

  auto orders = requestsOf("RequestOrder");
  ASSERT_EQ(orders.size(), 1u) << "one order, and only after the sign-in";
  EXPECT_EQ(platform::stringOf(orders[0]["fields"], "orderAmt"), "1500");
  EXPECT_EQ(platform::stringOf(orders[0]["fields"], "mobileNo"), "13800138000");
  EXPECT_EQ(orders[0]["respCode"], "0000");
}

// The phone keeps a session that the server has ended (the member signed
// in on another phone): the pay URL's order is refused for it, and after
// the sign-in that the refusal brings, the same order reaches the checkout
// and is paid, registered once.
TEST_F(HostWithServerTest, APayURLWithASessionTheServerEndedIsPaidAfterTheSignIn) {
  std::string out;
  ASSERT_EQ(run("sign-in 13800138000 demo123\nquit\n", config, out), 0) << out;
  ASSERT_TRUE(platform::boolOf(server.control({{"signIn", "13800138000"}}), "ok"));

  const std::string url =
      "orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=1500&orderDesc=T5";
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                        " --open-url '" + url + "'",
                    ChildProcess::Input::Pipe);
  for (const char* line : {"alert 确定", "sign-in 13800138000 demo123", "select 支付方式",
                           "pick 账户支付", "tap Done", "bar 下一步", "tap 获取短信验证码", "screen"})
    host.send(line);
  // The host takes the next command once the tap's request is answered:
  // the code was sent by then.
  ASSERT_TRUE(host.waitFor("> screen\n")) << host.output;
  const std::string code = platform::stringOf(server.control({{"mobileMac", "13800138000"}}), "code");
  ASSERT_FALSE(code.empty()) << "no text-message code was sent\n" << host.output;
  host.send("type @psdInputTextField demo123");
  host.send("type @smsCodeTextField " + code);
  host.send("tap 确认支付");
  host.closeInput();
  EXPECT_EQ(host.finish(), 0) << host.output;
  out = host.output;

  EXPECT_EQ(out.find("error:"), std::string::npos) << out;
  const auto opened = out.find("> open-url");
  EXPECT_NE(out.find("登录已失效，请重新登录", opened), std::string::npos) << out;
  EXPECT_NE(out.find("screen RequestOrderViewController", out.find("> sign-in", opened)), std::string::npos)
      << "after the sign-in, the pay URL's checkout\n" << out;
  auto orders = requestsOf("RequestOrder");
  ASSERT_EQ(orders.size(), 2u) << "refused for the ended session, then registered once";
  EXPECT_EQ(orders[0]["respCode"], "0002");
  EXPECT_EQ(orders[1]["respCode"], "0000");
  EXPECT_EQ(platform::stringOf(orders[1]["fields"], "orderDesc"), "T5");
  EXPECT_EQ(platform::stringOf(orders[1]["fields"], "orderAmt"), "1500");
  auto pays = requestsOf("TivoxAcctPay");
  ASSERT_EQ(pays.size(), 1u) << out;
  EXPECT_EQ(pays[0]["respCode"], "0000") << pays[0].dump();
  EXPECT_EQ(platform::stringOf(pays[0]["fields"], "orderAmt"), "1500");
}

TEST_F(HostWithServerTest, APayURLWithTheServerUnreachableSaysSoOverTheScreen) {
  std::string out;
  ASSERT_EQ(run("sign-in 13800138000 demo123\nquit\n", config, out), 0) << out;
  // The same phone (its session kept), the server gone.
  std::string unreachable = env.dataRoot() + "/unreachable.json";
  host_reader_test::writeHostConfig(unreachable, server.port());
  server.stop();
  out.clear();
  run("open-url \"orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=1500\"\n"
      "quit\n",
      unreachable, out);
  // The notice covers the screen for a moment: the host prints it, and the
  // screen once it is gone.
  const std::string opened = host_reader_test::outputOf(
      out, "open-url orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=1500");
  ASSERT_FALSE(opened.empty()) << out;
  EXPECT_NE(opened.find("message: 网络连接失败"), std::string::npos) << out;
  EXPECT_NE(opened.find("screen ShopViewController"), std::string::npos) << "over the screen the person was on\n"
                                                                         << out;
}

TEST_F(HostWithServerTest, AnOrderOfTheHostIsPaidOnTheBanksPage) {
  std::string out;
  int status = run(
      "order 1999 0000005 0000006\n"
      "sign-in 13800138000 demo123\n"
      "order 1999 0000005 9999999\n"
      "order 1999 0000005 0000006\n"
      "select 支付方式\n"
      "pick 网银无卡支付\n"
      "tap Done\n"
      "bar 下一步\n"
      "page-result {\"RESULT\":\"0000\",\"MSG\":\"ok\"}\n"
      "alert 确定\n"
      "page-result {}\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 1) << "the mistaken commands fail the script\n" << out;
  EXPECT_NE(out.find("error: nobody is signed in"), std::string::npos) << out;
  EXPECT_NE(out.find("error: unknown pay type 9999999"), std::string::npos) << out;
  auto orders = requestsOf("RequestOrder");
  ASSERT_EQ(orders.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(orders[0]["fields"], "orderAmt"), "1999");
  EXPECT_NE(out.find("web \"https://pay.bank.example/nocard?orderId="), std::string::npos)
      << "the bank's page after the two steps\n" << out;
  EXPECT_NE(out.find("alert \"交易成功\": \"ok\" [确定]"), std::string::npos) << out;
  EXPECT_NE(out.find("error: the bank's page is not in front"), std::string::npos) << out;
}

TEST_F(HostWithServerTest, AnOrderOfTheHostIsPaidOnTheForm) {
  std::string out;
  int status = run(
      "sign-in 13800138000 demo123\n"
      "order 2500 0000006\n"
      "bar 下一步\n"
      "type @teleNo 13800138000\n"
      "type @name 张三\n"
      "type @identification 110101199003071234\n"
      "type @cardNo 6222021234567890\n"
      "type @CVN2 123\n"
      "type @validity 1226\n"
      "tap 确认支付\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 0) << out;
  auto payments = requestsOf("HXNoCardPay");
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(payments[0]["respCode"], "0000") << payments[0].dump();
  EXPECT_NE(out.find("alert \"提示\": \"交易成功\""), std::string::npos) << out;
}

TEST_F(HostWithServerTest, AnOrderOfTheHostIsPaidWithTheSimulatedTerminal) {
  std::string out;
  int status = run(
      "terminal swipe\n"
      "terminal on\n"
      "sign-in 13800138000 demo123\n" +
          host_reader_test::kTerminalOrderUpToTheCard +
          "terminal swipe\n"
      "terminal keys confirm\n"
      "terminal keys 123456 confirm\n"
      "terminal screen\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 1) << "the swipe before the terminal was on fails the script\n" << out;
  EXPECT_NE(out.find("error: the terminal is not on"), std::string::npos) << out;
  EXPECT_NE(out.find("请刷卡或插卡"), std::string::npos) << out;
  EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
  EXPECT_NE(out.find("terminal: 交易成功，请按确认键返回"), std::string::npos) << out;
  // The host's log (on standard error) calls nothing of a normal payment
  // an error.
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  auto pays = requestsOf("TivoxCardPay");
  ASSERT_EQ(pays.size(), 1u) << out;
  EXPECT_TRUE(platform::stringOf(pays[0]["fields"], "cardInfo").starts_with("FB00")) << pays[0].dump();
  EXPECT_EQ(pays[0]["respCode"], "0000");
}

TEST_F(HostWithServerTest, AButtonInsideATableRowIsTappedByItsText) {
  // A gift pack waits for a second member among the received packs: each
  // pack is a button inside a row.
  ASSERT_TRUE(platform::boolOf(
      server.control({{"user", {{"mobileNo", "13900139000"}, {"password", "demo123"}}}}), "ok"));
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string today = platform::formatDate(now, "yyyyMMdd");
  ASSERT_TRUE(platform::boolOf(server.control({{"giftPack",
                                                {{"bagid", "GB1"},
                                                 {"sender", "13800138000"},
                                                 {"recever", "13900139000"},
                                                 {"bagamount", "8.80"},
                                                 {"status", "1"},
                                                 {"sendbagdate", today},
                                                 {"sendbagtime", "090000"},
                                                 {"planonintoaccountdate", "20991231"}}}}),
                               "ok"));
  std::string out;
  int status = run(
      "sign-in 13900139000 demo123\n"
      "tab 我的账户\n"
      "select 实用工具\n"
      "select 礼包\n"
      "tap 收到的礼包\n"
      "tap 查询\n"
      "tap ￥9.90\n"
      "tap ￥8.80\n"
      "back\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 1) << "the tap on a pack that is not there failed\n" << out;
  EXPECT_NE(out.find("error: nothing on screen matches \"￥9.90\""), std::string::npos) << out;
  EXPECT_NE(out.find("row \"￥8.80 未打开 138****8000"), std::string::npos) << out;
  EXPECT_NE(out.find("row \"￥8.80 已打开 138****8000"), std::string::npos) << out;
  auto openings = requestsOf("QKOpenGiftBag");
  ASSERT_EQ(openings.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(openings[0]["fields"], "giftId"), "GB1");
  EXPECT_EQ(openings[0]["respCode"], "0000");
}

}  // namespace

namespace {

TEST_F(HostWithServerTest, EveryRowOfTheAccountTabAndOfTheMoreMenuOpensItsScreen) {
  ASSERT_TRUE(platform::boolOf(
      server.control({{"user", {{"mobileNo", "13800138000"}, {"authenFlag", "3"}}}}), "ok"));
  struct Row {
    const char* title;
    const char* screen;
    const char* leave = "back";
  };
  const Row accountRows[] = {
      {"商城会员", "ShopViewController"},
      {"我的微店", "QKEMBViewController"},
      {"我要提现", "WithdrawCardTableViewController"},
      {"交易记录", "TradeRecordViewController"},
      {"消息中心", "MessageViewController"},
      {"我的预付卡", "CardManagerViewController"},
      {"我的刷卡器", "UserSwipeCardController"},
      // The reader fee asks for a reader first.
      {"刷卡器缴费", "PayDeviceViewController", "back\nback"},
      // The lessons open from the points screen (their page, on a news
      // platform not running here, fails to load).
      {"我的积分", "MyPointsViewController", "tap 积分课堂\nback\nback"},
      // The partner's page shows no navigation bar: its toolbar closes it.
      {"理财账户", "DiRarIrod", "tap 关闭"},
      {"实用工具", "AppsViewController"},
      {"安全中心", "PersonalSecViewController"},
  };
  const Row moreRows[] = {{"关于我们", "AboutViewController"},
                          {"联系我们", "ContactUsViewController"},
                          {"用户反馈", "FeedBackViewController"}};
  std::string script = "sign-in 13800138000 demo123\ntab 我的账户\n";
  for (const auto& row : accountRows)
    script += std::string("select ") + row.title + "\n" + row.leave + "\n";
  script += "select 更多\n";
  for (const auto& row : moreRows)
    script += std::string("select ") + row.title + "\n" + row.leave + "\n";
  script +=
      "select 分享给好友\nalert 取消\n"
      "select 意见建议\ntap 取消\n"
      "select 商务合作热线\nalert 取消\n"
      "select 检查更新\n"
      "back\n"
      // The withdrawal account opens from the utilities menu only.
      "select 实用工具\nselect 提现账户设定\nback\n"
      "select 提现账户\nback\n"
      "tab 我的账户\n"
      "select 我的预付卡\n"
      "bar 新增\n"
      "type @cardNumberTxt 8800000000000009\n"
      "quit\n";
  std::string out;
  EXPECT_EQ(run(script, config, out), 0) << out;
  for (const auto& row : accountRows)
    EXPECT_NE(out.find(std::string("screen ") + row.screen), std::string::npos) << row.title;
  for (const auto& row : moreRows)
    EXPECT_NE(out.find(std::string("screen ") + row.screen), std::string::npos) << row.title;
  for (const char* shown :
       {"screen MoreViewController", "sheet \"分享\"", "screen BankCardAddViewController",
        "screen BankCardInfoViewController", "screen LectureList",
        "screen MFMailComposeViewController", "alert \"400-820-5566\"", "当前已是最新版本!",
        "screen CardAddViewController", "\"8800 0000 0000 0009\""}) {
    EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
  }
  EXPECT_EQ(out.find("即将推出"), std::string::npos) << out;
}

TEST_F(HostWithServerTest, AFlightIsSearchedOnADayPickedOnTheWheelAndBooked) {
  // The contact is the member by the real name on file.
  ASSERT_TRUE(platform::boolOf(
      server.control({{"user", {{"mobileNo", "13800138000"}, {"realName", "演示用户"}}}}), "ok"));
  ASSERT_TRUE(platform::boolOf(server.control({{"linkMan",
                                                {{"CNAME", "张三"},
                                                 {"PID", "110101199003077777"},
                                                 {"PIDTYPE", "NI"},
                                                 {"MOBILENO", "13700137000"}}},
                                               {"mobile", "13800138000"}}),
                               "ok"));
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string day = platform::formatDate(now + 3 * 86400, "yyyy-MM-dd");
  std::string out;
  int status = run(
      "sign-in 13800138000 demo123\n"
      "open PlaneViewController\n"
      "tap @startTextField\n"
      "type @searchBarView PEK\n"
      "select 北京首都\n"
      "tap @endTextField\n"
      "type @searchBarView SHA\n"
      "select 上海虹桥\n"
      "tap @dateTextField\n"
      "pick " + day + "\n"
      "tap Done\n"
      "tap \"搜 索\"\n"
      "select 仓位：Y\n"
      "bar 添加乘机人\n"
      "select 张三\n"
      "tap \"提 交\"\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("field @dateTextField \"" + day + "\""), std::string::npos) << out;
  auto queries = requestsOf("QKAriFlightQuery");
  ASSERT_EQ(queries.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(queries[0]["fields"], "date"), day);
  auto bookings = requestsOf("KDHWMakeAirOrder");
  ASSERT_EQ(bookings.size(), 1u) << out;
  EXPECT_EQ(bookings[0]["respCode"], "0000");
  auto orders = requestsOf("RequestOrder");
  ASSERT_EQ(orders.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(orders[0]["fields"], "merchantId"), "0001000005");
  EXPECT_NE(out.find("screen RequestOrderViewController"), std::string::npos) << out;
}

}  // namespace

namespace {

TEST_F(HostWithServerTest, AHotelRoomIsBookedFromTheServiceMenuInTheCityWhereThePhoneStands) {
  // The contact is the member by the real name on file.
  ASSERT_TRUE(platform::boolOf(
      server.control({{"user", {{"mobileNo", "13800138000"}, {"realName", "演示用户"}}}}), "ok"));
  std::string out;
  int status = run(
      "sign-in 13800138000 demo123\n"
      "tab 我的账户\n"
      "select 实用工具\n"
      "select 酒店\n"
      "select \"查 询\"\n"
      "select 锦程大酒店\n"
      "select 标准间\n"
      "select 房客姓名1\n"
      "type @textView 张三\n"
      "bar Done\n"
      "bar 预订\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("row \"城市名称\" \"上海市\""), std::string::npos) << out;
  auto searches = requestsOf("QKHotelSearchPub");
  ASSERT_EQ(searches.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(searches[0]["fields"], "cityname"), "上海市");
  auto bookings = requestsOf("QKHotelOrderPub");
  ASSERT_EQ(bookings.size(), 1u) << out;
  EXPECT_EQ(bookings[0]["respCode"], "0000");
  EXPECT_EQ(platform::stringOf(bookings[0]["fields"], "guestnames"), "张三");
  // The passing notice is said, and the screen is printed once it went.
  EXPECT_NE(out.find("message: 预订成功\nscreen HotelDetailViewController"), std::string::npos) << out;
  EXPECT_EQ(out.find("hud \"预订成功\""), std::string::npos) << out;
  const platform::Value kept = server.control({{"get", "hotelBookings"}, {"mobile", "13800138000"}});
  EXPECT_EQ(kept["hotelBookings"].size(), 1u) << kept.dump();
}

}  // namespace

namespace {

// A script without waits: each command runs once the answers of the one
// before have come, the order's registration before its checkout is used.
TEST_F(HostWithServerTest, EachCommandOfAScriptWaitsUntilTheApplicationIsIdle) {
  std::string out;
  int status = run(
      "sign-in 13800138000 demo123\n"
      "open-url \"orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=1500&orderDesc=T1\"\n"
      "select 支付方式\n"
      "pick 账户支付\n"
      "tap Done\n"
      "bar 下一步\n"
      "tap 获取短信验证码\n"
      "type @psdInputTextField demo123\n"
      "tap 确认支付\n"
      "quit\n",
      config, out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("error:"), std::string::npos) << out;
  EXPECT_EQ(requestsOf("RequestOrder").size(), 1u) << out;
  EXPECT_EQ(requestsOf("GetMobileMac").size(), 1u) << "the code was asked for on the payment screen\n" << out;
  // The notice of the code covers the screen for a moment: the host waits
  // until it is gone, as a person would, and the next tap reaches the
  // button under it.
  EXPECT_NE(host_reader_test::outputOf(out, "tap 获取短信验证码").find("message: 获取验证码成功"), std::string::npos)
      << out;
  EXPECT_EQ(host_reader_test::outputOf(out, "type @psdInputTextField demo123").find("hud"), std::string::npos)
      << "the notice was gone before the next command\n"
      << out;
  EXPECT_EQ(out.find("at exit:"), std::string::npos) << "nothing was left pending\n" << out;
}

// The server keeps the order's answer: the command waits for it as long as
// the limit says, says so, and the run ends saying what it left pending,
// failed. Leaving the notice over the screen by name leaves only the
// notice: the request in flight the script did not name still fails it.
TEST_F(HostWithServerTest, AnAnswerThatDoesNotComeHoldsACommandUpToTheLimitAndFailsTheScriptAtItsEnd) {
  std::string out;
  ASSERT_EQ(run("sign-in 13800138000 demo123\nquit\n", config, out), 0) << out;
  ASSERT_TRUE(platform::boolOf(server.control({{"fault", "hang"}, {"count", 1}}), "ok"));
  out.clear();
  std::string file = env.dataRoot() + "/hang.txt";
  std::ofstream(file) << "open-url \"orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000"
                         "&orderAmt=1500&orderDesc=T2\"\nscreen\n"
                         "quit leaving \"a notice covers the screen (加载中，请稍后...)\"\n";
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                    " --idle-limit 1.5 --script " + file);
  // The request is held until the run is over: a host that waited for it
  // at the end of the script would not end by itself (the wait's limit
  // only guards against that hang).
  int status = host.finish(120);
  server.control({{"release", true}});
  out = host.output;
  EXPECT_EQ(status, 1) << "the run ended with a request unanswered\n" << out;
  // The oldest work under way is named: the notice over the screen while
  // the request is in flight.
  const std::string opened = host_reader_test::outputOf(
      out, "open-url orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=1500&orderDesc=T2");
  const auto busy = opened.find("\nbusy: ");
  ASSERT_NE(busy, std::string::npos) << out;
  EXPECT_TRUE(opened.substr(busy + 1, opened.find('\n', busy + 1) - busy - 1)
                  .ends_with(" after 1.5 s; the next command runs anyway"))
      << out;
  EXPECT_NE(out.find("> screen\n"), std::string::npos) << out;
  EXPECT_NE(out.find("at exit: still under way: a request is in flight\n"), std::string::npos)
      << "the end of the script ends the host\n" << out;
  EXPECT_NE(out.find("exit status 1: the script ended with 1 request in flight unanswered\n"), std::string::npos)
      << "the status is said in a line\n" << out;
}

// The notice over the screen while a pay URL's order is registered, in
// the words quit says it.
const std::string kOrderNotice = "a notice covers the screen (加载中，请稍后...)";

// A console's device-information loop owns only its own requests: a
// transfer started during it is nobody's, so it is waited for as any
// other and named at the end beside the loop. The script leaves it in
// flight by name, which it can only do if the transfer is nobody's: the
// loop's own requests would be neither under way nor waited for.
TEST_F(HostWithServerTest, ATransferStartedDuringAConsolesLoopIsWaitedForAndSaid) {
  std::string out;
  ASSERT_EQ(run("sign-in 13800138000 demo123\nquit\n", config, out), 0) << out;
  ASSERT_TRUE(platform::boolOf(server.control({{"fault", "hang"}, {"count", 1}}), "ok"));
  out.clear();
  const std::string openUrl =
      "open-url orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000&orderAmt=1500&orderDesc=T3";
  std::string file = env.dataRoot() + "/loop.txt";
  std::ofstream(file) << "reader pad on\n" + host_reader_test::kPinPadConsoleConnected +
                             "tap \"Loop Device Info\"\n"
                             "open-url \"orinpay://shop.example/pay?merchantId=0001000001&productId=0000000000"
                             "&orderAmt=1500&orderDesc=T3\"\n"
                             "quit leaving \"a request is in flight\" \"" + kOrderNotice + "\"\n";
  ChildProcess host(std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/app --config " + config +
                    " --script " + file);
  const int status = host.finish(120);
  server.control({{"release", true}});
  out = host.output;
  EXPECT_EQ(status, 0) << "the transfer was left in flight as the script said\n" << out;
  EXPECT_EQ(out.find("\nbusy: "), std::string::npos)
      << "the loop's own requests keep nobody waiting, and the transfer was waited for until it was all that was "
         "left\n"
      << out;
  const std::string quit = host_reader_test::outputOf(out, "quit leaving a request is in flight " + kOrderNotice);
  EXPECT_NE(quit.find("at exit: the PIN pad's console runs its device-information loop until Stop Loop\n"),
            std::string::npos)
      << out;
  EXPECT_NE(quit.find("at exit: still under way: a request is in flight\n"), std::string::npos) << out;
  EXPECT_EQ(quit.find("error:"), std::string::npos) << out;
}

}  // namespace

namespace {

// The terminal waits for a card when the script ends: by quit, or by the
// end of the commands piped in. The host says so and ends while the
// terminal still waits (no card ever comes; the wait for the host's end
// only guards against a hang).
TEST_F(HostWithServerTest, QuitOrTheEndOfTheInputEndsTheHostWhileTheTerminalWaitsForACard) {
  const std::string upToTheCard =
      "terminal on\n" + host_reader_test::kSignIn + host_reader_test::kTerminalOrderUpToTheCard;
  struct Case {
    const char* name;
    bool piped;
  } cases[] = {{"quit", false}, {"piped", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = env.dataRoot() + "/" + c.name + ".txt";
    std::ofstream(file) << upToTheCard << (c.piped ? "" : "quit\n");
    const std::string host = std::string(ORIN_HOST_PATH) + " --data " + env.dataRoot() + "/" + c.name +
                             " --config " + config;
    ChildProcess run(c.piped ? "cat " + file + " | " + host : host + " --script " + file);
    ASSERT_TRUE(run.waitFor("请刷卡或插卡")) << "the terminal waits for the card\n" << run.output;
    EXPECT_EQ(run.finish(120), 0) << "the host ended by itself\n" << run.output;
    EXPECT_NE(run.output.find("at exit: the terminal waits for a card"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("did not end"), std::string::npos) << "the readers' threads ended in order\n"
                                                                 << run.output;
  }
}

}  // namespace

// The host's grammar refuses what a person could not do, with its reason:
// a touch under an alert, a wait past the idle limit, a terminal switched
// on twice. Each case runs after the sign-in's alert is up when it says so.
TEST(HostProcessTest, CommandsAPersonCouldNotDoAreRefused) {
  platform::TestEnvironment env;
  const std::string underAlert = "tab 4\nclear @accountTextField\ntap @submitBtn\n";
  struct Case {
    const char* before;
    const char* command;
    const char* said;
  } cases[] = {
      {"alert", "tap 快速注册", "error: an alert covers the screen: answer it first (alert BUTTON)"},
      {"alert", "open ReceiptViewController", "error: an alert covers the screen: answer it first (alert BUTTON)"},
      {"alert", "open-url orinpay://shop.example/refund",
       "error: an alert covers the screen: answer it first (alert BUTTON)"},
      // Typing and a swipe aim at the screen as a tap does.
      {"alert", "type @accountTextField 13800138000",
       "error: an alert covers the screen: answer it first (alert BUTTON)"},
      {"alert", "swipe left", "error: an alert covers the screen: answer it first (alert BUTTON)"},
      {"alert", "swipe up @accountTextField", "error: an alert covers the screen: answer it first (alert BUTTON)"},
      {"", "wait until 首页 100000",
       "error: wait until waits at most 30 s (the idle limit, or 30 s if it is less), not 100000 s "
       "(--idle-limit SECONDS gives more)"},
      {"terminal on\n", "terminal on", "error: the terminal is already on"},
  };
  for (const auto& c : cases) {
    std::string out;
    const std::string before = std::string(c.before) == "alert" ? underAlert : c.before;
    EXPECT_EQ(runHost(env, before + c.command + "\nquit\n", "", out), 1) << c.command << "\n" << out;
    EXPECT_NE(out.find("> " + std::string(c.command) + "\n" + c.said + "\n"), std::string::npos) << c.command << "\n" << out;
  }
}

// One table holds the host's commands: help lists each of them with its
// words, and a command given too few or too many words is refused with
// its usage as help shows it, whether built in or added by the
// composition.
TEST(HostProcessTest, HelpListsEveryCommandAndAWrongNumberOfWordsIsRefusedWithTheUsage) {
  platform::TestEnvironment env;
  struct Case {
    const char* command;
    const char* said;
  } cases[] = {
      {"tap", "error: tap takes 1 word, not 0; usage:\n  tap TARGET             tap a button"},
      {"type @amount", "error: type takes 2 words, not 1; usage:\n  type TARGET TEXT       type into a field"},
      {"back now", "error: back takes no words, not 1; usage:\n  back                   the back of"},
      {"wait", "error: wait takes 1 word, not 0; usage:\n  wait SECONDS "},
      {"wait until 首页 1 2", "error: wait until takes 1 or 2 words, not 3; usage:\n  wait until TEXT [SECONDS]  "},
      {"wait idle", "error: wait idle takes 1 word, not 0; usage:\n  wait idle SECONDS  "},
      {"wait idle 31", "error: wait idle waits at most 30 s (the idle limit, or 30 s if it is less), not 31 s"},
      {"help me", "error: help takes no words, not 1; usage:\n  help "},
      {"quit now",
       "error: quit takes no words, or leaving and the work it leaves under way (quit leaving \"a request is in "
       "flight\"), not \"now\""},
      {"sign-in 13800138000", "error: sign-in takes 2 words, not 1; usage:\n  sign-in MOBILE PASSWORD  sign in"},
      {"order", "error: order takes at least 2 words, not 0; usage:\n  order FEN PAYTYPE...   "},
      {"clock now later", "error: clock takes at most 1 word, not 2; usage:\n  clock [TIME|now]       "},
      {"reader", "error: reader takes at least 1 word, not 0; usage:\n  reader plug FAMILY     "},
      {"console simulator on approve now",
       "error: console takes 1 to 3 words, not 4; usage:\n  console KIND           present"},
  };
  std::string script = "help\n";
  for (const auto& c : cases) script += std::string(c.command) + "\n";
  std::string out;
  EXPECT_EQ(runHost(env, script + "quit\n", "", out), 1) << out;
  const std::string help = host_reader_test::outputOf(out, "help");
  for (const char* command : {"screen", "tap", "type", "clear", "return", "select", "pick", "alert", "back", "bar",
                              "tab", "open-url", "wait", "wait until", "wait idle", "help", "sign-in", "order", "page-result",
                              "terminal", "open", "console", "clock", "reader", "sign", "scan", "camera", "swipe",
                              "quit", "exit"}) {
    EXPECT_NE(help.find("\n  " + std::string(command) + " "), std::string::npos) << command << "\n" << help;
  }
  for (const auto& c : cases) {
    EXPECT_EQ(host_reader_test::outputOf(out, c.command).find("> " + std::string(c.command) + "\n" + c.said), 0u)
        << c.command << "\n" << out;
  }
}
