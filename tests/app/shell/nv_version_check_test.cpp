/*
 * Covers the update check, from comparing two version strings to what the user and the caller get
 * to see. A check asks the test server for the announced version, compares it with the one in the
 * main bundle, and ends in an alert, a notice or silence. Its callback receives the update address
 * or a text explaining the result. Tests set the installed version and the server's answer first,
 * then run the check, which has to keep itself alive because its caller drops it at once.
 */
#include "app/shell/nv_version_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/screens/msg_help.h"
#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/progress_hud.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"
#include "tests/support/payserver_process.h"

using platform::Value;

namespace {

// The first differing field decides, so 2.10 is newer than 2.9 because 10 exceeds 9. Equal
// versions are not newer, leading zeros and outer spaces don't count, and an empty version is
// older than 2.1. In the longest pair the first fields differ in their last digit, so the 9 after
// the point no longer matters.
TEST(NVVersionCheckCompare, VersionsCompareFieldByFieldAsNumbers) {
  struct Case {
    const char* candidate;
    const char* installed;
    bool newer;
  } cases[] = {
      {"2.10", "2.9", true},
      {"2.9", "2.10", false},
      {"10.0", "9.9.9", true},
      {"2.1.1", "2.1", true},
      {"2.1.0", "2.1", false},  // a missing field is 0
      {"2.1", "2.1.0", false},
      {"2.1", "2.1", false},
      {"02.01", "2.1", false},
      {"2.1.0B", "2.1.0b", false},  // letter case ignored
      {"2.1.0-RC2", "2.1.0-rc1", true},
      {" 2.2 ", "2.1", true},
      {"", "2.1", false},
      {"2.1", "", true},
      {"123456789012345678901.0", "123456789012345678900.9", true},  // beyond 64 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NVVersionCheck::isNewerVersion(c.candidate, c.installed), c.newer)
        << "\"" << c.candidate << "\" against \"" << c.installed << "\"";
  }
}

class NVVersionCheckTest : public PayServerTest {
 protected:
  // Texts the callback received, in order; empty means that it never ran.
  std::vector<std::string> outcomes;
  // Weak, so a test can see when the checker is gone without keeping it alive itself.
  std::weak_ptr<NVVersionCheck> checker;
  ui::Driver driver;

  void SetUp() override {
    PayServerTest::SetUp();
    // A skip or fatal failure in the base SetUp leaves only that function, so this one must stop
    // by itself before it uses the server.
    if (IsSkipped() || HasFatalFailure()) return;
    installShellServicesOfApp();
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    window->makeKeyAndVisible();
    install("2.9");
  }

  // This installation's version, in a bundle of its own.
  void install(const std::string& version) {
    const std::string root = platform::pathJoin(env.dataRoot(), "bundle-" + version);
    ASSERT_TRUE(platform::createDirectories(root));
    ASSERT_TRUE(platform::plist::writeFile(root + "/Info.plist",
                                           {{"CFBundleShortVersionString", version}}));
    // The installed version is read from the main bundle's Info.plist, so a test can change it
    // midway by switching bundles.
    platform::Bundle::setMainBundleRoot(root);
  }
  void announce(const Value& update) {
    ASSERT_TRUE(platform::boolOf(server.control({{"clientUpdate", update}}), "ok"));
  }
  // A check as the callers make it: started and dropped at once.
  void check(bool showMsg) {
    auto made = std::make_shared<NVVersionCheck>();
    checker = made;
    made->startCheck(showMsg, [this](const std::string& text) { outcomes.push_back(text); });
    // From here on only the pending request or the open alert can hold the checker.
    made.reset();
    env.runUntilIdle();
  }
  // Null for no alert and also for several, so a test that gets one knows there is no second.
  static std::shared_ptr<ui::AlertView> onlyAlert() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.size() == 1 ? alerts[0] : nullptr;
  }
  static std::string notice() {
    auto hud = MsgHelp::defaultMsgHelp()->progressHUD();
    return hud ? hud->labelText() : std::string();
  }
};

// A must of lower-case y takes away the button for later. The notes follow the heading one to a
// line, and the address is opened and reported only after the tap.
TEST_F(NVVersionCheckTest, ACompulsoryUpdateHasOnlyTheUpdateButton) {
  announce({{"version", "2.10"},
            {"must", "y"},
            {"updateUrl", "https://dl.orinpay.example/app-2.10"},
            {"notes", {"1. 支持电子发票", "2. 修复闪退"}}});
  check(false);
  auto alert = onlyAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "已发现新版本，请更新");
  EXPECT_EQ(alert->message(), "更新说明\n1. 支持电子发票\n2. 修复闪退");
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "马上更新");
  EXPECT_FALSE(checker.expired()) << "the checker waits for the tap";
  EXPECT_TRUE(outcomes.empty());

  driver.alert("马上更新");
  env.runUntilIdle();
  EXPECT_EQ(ui::Application::shared()->openedExternalURLs(),
            std::vector<std::string>{"https://dl.orinpay.example/app-2.10"});
  EXPECT_EQ(outcomes, std::vector<std::string>{"https://dl.orinpay.example/app-2.10"});
  EXPECT_TRUE(checker.expired()) << "gone once its callback ran";
}

// Only lower-case y compels, so this alert offers both buttons. Choosing later still hands the
// callback the address, so a caller can't take it as a sign that the user agreed. Without notes
// the message is the heading alone.
TEST_F(NVVersionCheckTest, AnUpperCaseMustIsNotCompulsoryAndLaterOpensNothing) {
  announce({{"version", "3.0"},
            {"must", "Y"},
            {"updateUrl", "https://dl.orinpay.example/3.0"},
            {"notes", Value::array()}});
  check(true);
  auto alert = onlyAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "更新说明");
  ASSERT_EQ(alert->numberOfButtons(), 2);
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "以后再说");
  driver.alert("以后再说");
  env.runUntilIdle();
  EXPECT_TRUE(ui::Application::shared()->openedExternalURLs().empty());
  EXPECT_EQ(outcomes, std::vector<std::string>{"https://dl.orinpay.example/3.0"});
  EXPECT_TRUE(checker.expired());
}

TEST_F(NVVersionCheckTest, AnAlertTakenAwayWithoutATapReleasesTheChecker) {
  check(false);  // 2.1.0 announced, 2.9 installed: nothing newer
  EXPECT_EQ(outcomes, std::vector<std::string>{"当前已是最新版本!"});
  announce({{"version", "3.0"}});
  // Drops the text of the first check, so the empty list at the end speaks for the second one
  // only.
  outcomes.clear();
  check(false);
  auto alert = onlyAlert();
  ASSERT_TRUE(alert);
  EXPECT_FALSE(checker.expired());
  // Closed by code: the index names a real button, but nobody tapped it. The callback must stay
  // silent, and the checker must still let go of itself.
  alert->dismissWithClickedButtonIndex(0, false);
  env.runUntilIdle();
  EXPECT_TRUE(checker.expired());
  EXPECT_TRUE(outcomes.empty()) << "no button was tapped";
}

// The pairs are equal through a missing field, equal apart from letter case, and older on the
// server. The callback gets the text either way; showMsg decides only about the notice.
TEST_F(NVVersionCheckTest, NoNewerVersionIsToldOnlyWhenAsked) {
  struct Case {
    const char* installed;
    const char* announced;
  } cases[] = {{"2.1", "2.1.0"}, {"2.1.0b", "2.1.0B"}, {"2.10", "2.9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + " installed, " + c.announced + " announced");
    install(c.installed);
    announce({{"version", c.announced}, {"must", "n"}});
    outcomes.clear();
    // Removes the notice that the previous case's check(true) left, which the silent check would
    // otherwise seem to have shown.
    MsgHelp::defaultMsgHelp()->stopHUDmessage();

    check(false);
    EXPECT_EQ(outcomes, std::vector<std::string>{"当前已是最新版本!"});
    EXPECT_EQ(notice(), "") << "a silent check shows nothing";
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    check(true);
    EXPECT_EQ(notice(), "当前已是最新版本!");
    EXPECT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(checker.expired());
  }
}

// A code other than 0000 is a refusal, and so is a 0000 that belongs to another transaction; both
// report the server's respDesc. A broken body or an HTTP error reports the general network text
// instead.
TEST_F(NVVersionCheckTest, ARefusalOrAnUnreadableAnswerIsNotUpToDate) {
  struct Case {
    const char* fault;
    std::string body;
    std::string outcome;
  } cases[] = {
      {"raw",
       "<RLPay application=\"ClientUpdate2.Rsp\"><respCode>0098</respCode>"
       "<respDesc>系统维护中</respDesc></RLPay>",
       "系统维护中"},
      {"raw",
       "<RLPay application=\"UserLogin.Rsp\"><respCode>0000</respCode>"
       "<respDesc>另一个交易</respDesc></RLPay>",
       "另一个交易"},
      {"malformedXml", "", "网络错误，请稍后重试"},
      {"http500", "", "网络错误，请稍后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    outcomes.clear();
    server.control({{"fault", c.fault}, {"count", 1}, {"body", c.body}});
    check(true);
    EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome});
    EXPECT_EQ(notice(), c.outcome);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
  }
}

// The data element carries JSON text: summary has the version and address, resultBean the notes.
// 2.9.1 is newer than the installed 2.9, whose missing third field counts as 0.
TEST_F(NVVersionCheckTest, TheOlderActionNameIsHandledTheSame) {
  server.control({{"fault", "raw"},
                  {"count", 1},
                  {"body",
                   "<RLPay application=\"ClientUpdate.Rsp\"><respCode>0000</respCode>"
                   "<respDesc>ok</respDesc><dataType>json</dataType><data>"
                   "{\"summary\":{\"version\":\"2.9.1\",\"must\":\"n\",\"updateUrl\":\"u\"},"
                   "\"resultBean\":[{\"updateContent\":\"小改进\"}]}</data></RLPay>"}});
  check(false);
  auto alert = onlyAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "更新说明\n小改进");
}

// Two endings without a callback. A status of 1 in the control data stops the check before
// anything is sent and shows an alert; a stopped server makes the transfer itself fail. An HTTP
// error differs, since there an answer did arrive.
TEST_F(NVVersionCheckTest, ASwitchedOffCheckOrAFailedTransferRunsNoCallback) {
  ModelTradeControl::setModelTradeControlData(
      {{"ClientUpdate2.Req_1111111111_1111111111", {{"status", "1"}, {"reason", "暂停服务"}}}});
  check(true);
  ASSERT_TRUE(onlyAlert());
  EXPECT_EQ(onlyAlert()->title(), "友情提示");
  driver.alert("确定");
  // The empty log proves that no request reached the server.
  const Value log = server.control({{"get", "log"}});
  EXPECT_TRUE(log["log"].empty()) << log.dump();
  EXPECT_TRUE(checker.expired());

  // Lifts the switch, so the next check gets as far as the stopped server.
  ModelTradeControl::setModelTradeControlData(Value::object());
  server.stop();
  check(true);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
  EXPECT_TRUE(checker.expired());
}

}  // namespace
