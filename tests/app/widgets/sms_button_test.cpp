/*
 * Tests the one shared button that requests a verification code by text message, against a payment
 * server running as its own process. A small screen hosts the button and gives it its purpose and
 * the source of the number. A tap checks the number, sends the request and, once a readable answer
 * arrives, starts a countdown that keeps the button disabled. The tests move the clock by hand and
 * ask the server which requests reached it.
 */
#include "app/widgets/sms_button.h"

#include <gtest/gtest.h>

#include <string>

#include "app/screens/msg_help.h"
#include "app/screens/orin_view_controller.h"
#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/layout.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/text_input.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "tests/support/payserver_process.h"

using platform::Value;

namespace {

// This number gets an account on the server during setup; the other one stays unregistered, so
// that registering it can succeed.
constexpr const char* kSmsMember = "13800138000";
constexpr const char* kNewcomer = "13911112222";

// A screen that asks for a code, laid out like the account screens: a
// number field and the button's host.
class CodeScreen : public OrinViewController {
 public:
  CodeScreen(std::string title, std::string smsType, bool forSelf)
      : smsType_(std::move(smsType)), forSelf_(forSelf) {
    setTitle(std::move(title));
    // Ties the names used in the layout to these fields. It must happen before the view loads,
    // which is when the fields are filled.
    declareOutlet("phoneField", phoneField);
    declareOutlet("smsHost", smsHost);
  }
  std::shared_ptr<ui::TextField> phoneField;
  std::shared_ptr<NVButtonSMS> smsHost;

  void loadView() override {
    // The layout below names the kind "NVButtonSMS", which the loader can build only once it is
    // registered.
    registerSMSButtonViewKind();
    Value layout = {
        {"view",
         {{"kind", "view"},
          {"frame", {0, 0, 320, 504}},
          {"subviews",
           {{{"kind", "textField"}, {"outlet", "phoneField"}, {"frame", {10, 20, 190, 40}}},
            {{"kind", "NVButtonSMS"}, {"outlet", "smsHost"}, {"frame", {210, 20, 100, 40}}}}}}}};
    setView(ui::loadInterface(layout, *this));
  }
  void viewDidLoad() override {
    OrinViewController::viewDidLoad();
    // The button is shared by the screens, so a newly loaded screen replaces the settings left by
    // the one before it.
    auto button = SMSButton::sharedSMSButton();
    button->setSmsType(smsType_);
    button->setForSelf(forSelf_);
    // With the user's own number there is no field to read, and a field left from an earlier
    // screen must be cleared.
    button->setTxtField(forSelf_ ? std::shared_ptr<ui::TextField>() : phoneField);
  }

 private:
  std::string smsType_;
  bool forSelf_;
};

class SMSButtonTest : public PayServerTest {
 protected:
  std::shared_ptr<CodeScreen> registration =
      std::make_shared<CodeScreen>("注册", "UserRegister", false);
  std::shared_ptr<ui::NavigationController> nav;
  ui::Driver driver;

  void SetUp() override {
    PayServerTest::SetUp();
    // The base setup may skip or fail, for example without a server. Such a result only ends that
    // function, so it has to be tested here before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    installShellServicesOfApp();
    PyConn::setBaseUrl(server.baseUrl());
    PyConn::setSignKey("c03e7a1b92d85f46e0a4b7c21d963f58");
    // Creates the account that the refusal test and the payment test rely on.
    ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", kSmsMember}}}}), "ok"));
    nav = ui::NavigationController::withRoot(registration);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  std::shared_ptr<SMSButton> button() { return SMSButton::sharedSMSButton(); }
  // Enters a number and taps the button as a user would, then runs pending work so that the answer
  // has been handled on return. The tap finds the button by its normal title, so this cannot be
  // used while a countdown is showing.
  void ask(const std::string& number) {
    driver.clear("@phoneField");
    driver.type("@phoneField", number);
    driver.tap("获取短信验证码");
    env.runUntilIdle();
  }
  // Counts requests in the server's own log, which proves that a refused tap never reached it and
  // not merely that no answer came.
  int codeRequests() {
    int n = 0;
    const Value log = server.control({{"get", "log"}});
    for (const Value& entry : log["log"])
      if (platform::stringOf(entry, "action") == "GetMobileMac") ++n;
    return n;
  }
  // Null both when no alert is showing and when several are, so a test that expects one also
  // catches a doubled alert.
  static std::shared_ptr<ui::AlertView> onlyAlert() {
    auto alerts = ui::AlertView::visibleAlerts();
    return alerts.size() == 1 ? alerts[0] : nullptr;
  }
};

TEST_F(SMSButtonTest, LooksOfTheSharedButtonInItsHost) {
  auto b = button();
  EXPECT_EQ(b, SMSButton::sharedSMSButton()) << "one button in the process";
  // A view has one parent at a time, so the shared button sits in the host of the screen being
  // shown.
  EXPECT_EQ(b->superview(), registration->smsHost) << "the host on screen holds it";
  EXPECT_EQ(b->frame(), (ui::Rect{0, 0, 100, 40}));
  EXPECT_EQ(b->autoresizingMask(), ui::kFlexibleWidth | ui::kFlexibleHeight);
  EXPECT_TRUE(b->isEnabled());
  EXPECT_EQ(b->currentTitle(), "获取短信验证码");
  EXPECT_EQ(b->titleColorForState(ui::kStateNormal), ui::Color::whiteColor());
  EXPECT_EQ(b->titleFont(), ui::Font::system(14));
  EXPECT_DOUBLE_EQ(b->layer().cornerRadius, 2);
  EXPECT_TRUE(b->clipsToBounds());
  auto background = b->backgroundImageForState(ui::kStateNormal);
  ASSERT_TRUE(background);
  EXPECT_EQ(background->pixel(0, 0), (ui::Rgba{230, 66, 57, 255}));
}

TEST_F(SMSButtonTest, ANumberThatIsNotAMobileNumberIsRefusedAndNothingIsSent) {
  ask("1380013800");  // ten digits
  auto alert = onlyAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "请填写正确的手机号码");
  // Closes the first alert; otherwise the second one below would make two and onlyAlert() would
  // give null.
  driver.alert("知道了");
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_EQ(codeRequests(), 0);

  // The user's own number, with nobody signed in: no number at all.
  button()->setForSelf(true);
  driver.tap("获取短信验证码");
  env.runUntilIdle();
  ASSERT_TRUE(onlyAlert());
  EXPECT_EQ(onlyAlert()->message(), "请填写正确的手机号码");
  EXPECT_EQ(codeRequests(), 0);
}

TEST_F(SMSButtonTest, ASentCodeCountsDownOneHundredAndTwentySecondsByTheClock) {
  ask(kNewcomer);
  EXPECT_NE(driver.screen().find("获取验证码成功"), std::string::npos) << driver.screen();
  // The server itself confirms that it holds a code for this number, apart from what the screen
  // says.
  EXPECT_TRUE(platform::boolOf(server.control({{"mobileMac", kNewcomer}}), "ok"));
  EXPECT_FALSE(button()->isEnabled());
  EXPECT_EQ(button()->currentTitle(), "请等待短信,120秒");

  env.advance(30);
  EXPECT_EQ(button()->currentTitle(), "请等待短信,90秒");
  EXPECT_FALSE(button()->isEnabled());
  // 30 + 90 uses up the 120 seconds, but the button stays disabled while it shows 0. It takes one
  // more second to come back, 121 in all.
  env.advance(90);
  EXPECT_EQ(button()->currentTitle(), "请等待短信,0秒");
  EXPECT_FALSE(button()->isEnabled());
  env.advance(1);
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_EQ(button()->currentTitle(), "获取短信验证码");
  EXPECT_EQ(codeRequests(), 1);
}

TEST_F(SMSButtonTest, ARefusalShowsTheServersTextAndStillCountsDown) {
  ask(kSmsMember);  // registering a number that has an account
  auto alert = onlyAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "该手机号码已注册");
  // A refusal is still a readable answer, so it starts the same wait as a sent code.
  EXPECT_FALSE(button()->isEnabled());
  env.advance(121);
  EXPECT_TRUE(button()->isEnabled());
}

TEST_F(SMSButtonTest, AnUnreadableAnswerStartsNoCountdown) {
  // Spoils one answer only. The button must stay usable, since nothing readable came back to start
  // the wait.
  server.control({{"fault", "malformedXml"}, {"count", 1}});
  ask(kNewcomer);
  auto alert = onlyAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->message(), "网络错误，请稍后重试");
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_EQ(button()->currentTitle(), "获取短信验证码");
}

TEST_F(SMSButtonTest, TheCountdownCarriesOnOnTheNextScreenAndBack) {
  ask(kNewcomer);
  env.advance(30);
  auto recovery = std::make_shared<CodeScreen>("找回密码", "RetrievePassword", false);
  nav->pushViewController(recovery, false);
  env.runUntilIdle();
  EXPECT_EQ(button()->superview(), recovery->smsHost);
  // Moving the button to the new host takes it out of the old one.
  EXPECT_TRUE(registration->smsHost->subviews().empty());
  EXPECT_EQ(button()->smsType(), "RetrievePassword") << "the new screen's settings";
  EXPECT_EQ(button()->currentTitle(), "请等待短信,90秒");
  EXPECT_NE(driver.screen().find("请等待短信,90秒"), std::string::npos) << driver.screen();
  EXPECT_FALSE(button()->isEnabled());

  // The count goes on from the tap and not from the change of screen: 120 - 30 - 45 = 45.
  // Advancing 46 passes the second at 0 and enables the button again.
  env.advance(45);
  nav->popViewController(false);
  env.runUntilIdle();
  EXPECT_EQ(button()->superview(), registration->smsHost);
  EXPECT_EQ(button()->currentTitle(), "请等待短信,45秒");
  env.advance(46);
  EXPECT_TRUE(button()->isEnabled());
}

TEST_F(SMSButtonTest, TheUsersOwnNumberComesFromTheSession) {
  // A payment code goes only to the number of a live session.
  const std::string token = platform::stringOf(server.control({{"signIn", kSmsMember}}), "token");
  // The session must be stored before the tap, because the button takes both the number and the
  // proof of sign-in from there.
  ModelUserInfo::setUserInfoDic({{"mobileNo", kSmsMember}, {"token", token}, {"userName", "z"}});
  auto pay = std::make_shared<CodeScreen>("余额支付", "TivoxAcctPay", true);
  nav->pushViewController(pay, false);
  env.runUntilIdle();
  driver.tap("获取短信验证码");
  env.runUntilIdle();
  Value sent = server.control({{"mobileMac", kSmsMember}});
  ASSERT_TRUE(platform::boolOf(sent, "ok")) << sent.dump();
  // The screen's purpose travels with the request and is kept by the server beside the code.
  EXPECT_EQ(platform::stringOf(sent, "appType"), "TivoxAcctPay");
  EXPECT_FALSE(button()->isEnabled());
}

TEST_F(SMSButtonTest, ASwitchedOffActionSendsNothing) {
  // An entry for the action with status "1" stops the request on the client and its reason becomes
  // the alert text. The number typed is a valid one, so the number check cannot be the cause.
  ModelTradeControl::setModelTradeControlData({{"GetMobileMac.Req_1111111111_1111111111",
                                                {{"status", "1"}, {"reason", "短信服务维护中"}}}});
  ask(kNewcomer);
  auto alert = onlyAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "友情提示");
  EXPECT_EQ(alert->message(), "短信服务维护中");
  EXPECT_EQ(codeRequests(), 0);
  // Nothing was sent, so no countdown starts and the user can try again at once.
  EXPECT_TRUE(button()->isEnabled());
}

}  // namespace
