// Sign-in as a person meets it: presented over the tab bar when a session
// is needed, checked, sent to the stand-in payment server, and closed once
// the user information has arrived.
#include "account/signin/login_view_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/screens/msg_help.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/text_input.h"
#include "server/models/model_user_info.h"
#include "tests/account/account_test_support.h"

namespace {

using platform::Value;

// A screen of the first tab that notes how it comes back into sight when
// the sign-in over it closes, and what the session held then.
class ReappearanceRecorder : public ui::ViewController {
 public:
  // Keeps a reference to the caller's vector, so that vector must still exist whenever this screen
  // comes into sight.
  explicit ReappearanceRecorder(std::vector<std::string>& events) : events_(events) {}
  void viewWillAppear(bool animated) override {
    // A missing userIdentify reads as an empty string and counts as no information; a value counts
    // from nine bytes up.
    const bool informed = ModelUserInfo::valueOfUserInfoDicForKey("userIdentify").value_or("").size() > 8;
    events_.push_back(std::string(animated ? "animated" : "unanimated") +
                      (informed ? " with the user information" : " without the user information"));
  }

 private:
  std::vector<std::string>& events_;
};

constexpr const char* kSignInMember = "13912345678";
constexpr const char* kSignInPassword = "pass123";

// Every test here starts with one known account at the server. The screens and the waiting
// callback both write to the fixture's vectors, which is how a test compares what happened and in
// which order.
class LoginTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the user would be added to a half-built environment.
    if (HasFatalFailure()) return;
    addUser({{"mobileNo", kSignInMember}, {"password", kSignInPassword}, {"authenFlag", "0"}});
  }

  // Asks for a session as a screen would: sign-in comes up; the callback
  // records each session it is run with.
  std::shared_ptr<LoginViewController> askForSession() {
    // The callback is kept until sign-in closes and writes through the captured fixture, so a test
    // sees nothing in sessions while the screen is still up.
    ModelUserInfo::checkLoginStatus([this](const Value& session) {
      sessions.push_back(session);
      events.push_back("callback");
    });
    env.runUntilIdle();
    auto nav = presentedSignIn();
    if (!nav) {
      // ASSERT macros cannot be used in a function that returns a value. The failure is recorded
      // here and the null pointer stops the test at the caller's own ASSERT_TRUE.
      ADD_FAILURE() << "no sign-in\n" << driver.screen();
      return nullptr;
    }
    // The cast gives null if some other screen is at the bottom of the presented stack, and the
    // caller's check catches that too.
    return std::dynamic_pointer_cast<LoginViewController>(nav->viewControllers().front());
  }

  // Sets the texts directly, without focus or key events, and replaces what an earlier case left
  // behind.
  void fill(LoginViewController& login, const std::string& account, const std::string& password) {
    login.accountTextField->setText(account);
    login.passwordTextField->setText(password);
  }

  std::vector<Value> sessions;
  std::vector<std::string> events;  // the callback's runs among other happenings
};

TEST_F(LoginTest, TheScreenComesUpWithItsLookAndTheLastAccount) {
  // Has to come before the screen is made, since the account field is expected to be filled
  // already when sign-in shows.
  ModelUserInfo::setLastLoginAccount("13800138000");
  auto login = askForSession();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->title(), "登录");
  EXPECT_EQ(login->accountTextField->text(), "13800138000");
  EXPECT_EQ(login->accountTextField->placeholder(), "请输入登录手机号码");
  EXPECT_EQ(login->passwordTextField->placeholder(), "请输入登录密码");
  EXPECT_TRUE(login->passwordTextField->isSecureTextEntry());
  ASSERT_TRUE(login->accountTextField->leftView());
  EXPECT_EQ(login->accountTextField->leftView()->frame().size, (ui::Size{40, 25}));
  EXPECT_EQ(login->accountTextField->leftViewMode(), ui::ViewMode::Always);
  EXPECT_EQ(login->submitBtn->layer().cornerRadius, 2);
  EXPECT_EQ(login->view()->backgroundColor(), ui::Color::rgb255(239, 239, 244));
  EXPECT_EQ(requestsOf("ClientUpdate2").size(), 1u) << "the version check starts, silently";
  EXPECT_FALSE(shownAlert()) << driver.screen();
}

TEST_F(LoginTest, EntriesAreCheckedInOrderAndTheAlertFocusesTheFieldItIsAbout) {
  // The cases share one screen, so each also shows that the one before left it usable. A null
  // message marks an entry that passes the screen's checks and is answered by the server.
  struct Case {
    const char* account;
    const char* password;
    const char* message;  // nullptr: sent
    bool focusAccount;
  } cases[] = {
      {"", "abc123", "请输入正确的手机号码", true},
      {"138 0013 8000", "abc123", "请输入正确的手机号码", true},
      {"1391234567", "", "请输入正确的手机号码", true},  // ten digits, before the password
      {kSignInMember, "", "请输入登录密码", false},
      {kSignInMember, "x", nullptr, false},  // one character is sent: the server decides
      {kSignInMember, " ", nullptr, false},  // blanks are a password too: never trimmed
  };
  auto login = askForSession();
  ASSERT_TRUE(login);
  // Counts the cases that should reach the server: with this table it ends at 2, for the passwords
  // "x" and " ".
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " / " + c.password);
    fill(*login, c.account, c.password);
    driver.tap("@submitBtn");
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道了");
    if (!c.message) {
      ++sent;
      EXPECT_EQ(alert->message(), "手机号码或登录密码错误") << "the server's own word";
      driver.alert("知道了");
      // The server's refusal is not about one field, so the focus checks below are skipped for it.
      continue;
    }
    EXPECT_EQ(alert->message(), c.message);
    driver.alert("知道了");
    // Looked at after the alert is dismissed, because the focus is expected on the field once the
    // alert has gone.
    EXPECT_EQ(login->accountTextField->isFirstResponder(), c.focusAccount);
    EXPECT_EQ(login->passwordTextField->isFirstResponder(), !c.focusAccount);
  }
  auto requests = requestsOf("UserLogin");
  // Equal counts prove that the four entries refused by the screen sent nothing.
  ASSERT_EQ(requests.size(), sent);
  // Both of these passwords were refused, yet "ok" is expected to be true: it does not mean that
  // the password is the right one for the account.
  for (const auto& request : requests) EXPECT_EQ(request["secrets"]["password"]["ok"], true) << request.dump();
}

// Takes one screen through refused sign-ins, a server error and a lost connection. The same
// controller must survive all of them with its entries intact, so that the user can correct and
// try again.
TEST_F(LoginTest, RefusalsAndFailuresKeepTheFieldsAndStopTheIndicator) {
  auto login = askForSession();
  ASSERT_TRUE(login);
  struct Case {
    const char* account;
    const char* password;
    const char* fault;  // a server fault for the request, or nothing
    const char* shown;
  } cases[] = {
      // The server tells a number without an account as a wrong password.
      {"13900000000", "abc123", nullptr, "手机号码或登录密码错误"},
      {kSignInMember, "wrong1", nullptr, "手机号码或登录密码错误"},
      {kSignInMember, kSignInPassword, "http500", "网络错误，请稍后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fill(*login, c.account, c.password);
    // The fault is set once the screen has come up and its start-up requests are over, and a count
    // of 1 uses it up on the sign-in request, so later requests are answered normally.
    if (c.fault) server.control({{"fault", c.fault}, {"count", 1}});
    driver.tap("@submitBtn");
    auto alert = shownAlert();
    ASSERT_TRUE(alert) << driver.screen();
    EXPECT_EQ(alert->message(), c.shown);
    EXPECT_EQ(login->accountTextField->text(), c.account);
    EXPECT_EQ(login->passwordTextField->text(), c.password);
    EXPECT_FALSE(MsgHelp::defaultMsgHelp()->progressHUD()) << "the waiting indicator stopped";
    driver.alert("知道了");
    // Compares the controller itself: a sign-in screen closed and presented again would fail here
    // even if it looked the same.
    EXPECT_EQ(presentedSignIn()->viewControllers().front(), login);
  }
  EXPECT_FALSE(ModelUserInfo::userDidLogin());

  // Nobody listening: the road says so over this screen.
  fill(*login, kSignInMember, kSignInPassword);
  // Comes last because the cases above need a running server. A refused connection shows a passing
  // message, whereas the http500 case above shows an alert.
  server.stop();
  driver.tap("@submitBtn");
  EXPECT_TRUE(showsHud("网络连接失败")) << driver.screen();
  EXPECT_FALSE(MsgHelp::defaultMsgHelp()->progressHUD());
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(login->passwordTextField->text(), kSignInPassword);
}

TEST_F(LoginTest, ASignInStoresTheSessionAndClosesOnceTheUserInformationIsIn) {
  auto firstTab = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().front());
  ASSERT_TRUE(firstTab);
  // Pushed before sign-in is asked for, so that the recorder is the screen that sign-in covers and
  // uncovers.
  firstTab->pushViewController(std::make_shared<ReappearanceRecorder>(events), false);
  env.runUntilIdle();
  auto login = askForSession();
  ASSERT_TRUE(login);
  // Drops what was noted so far, such as an appearance when the recorder was pushed, so the list
  // below holds the closing alone.
  events.clear();
  fill(*login, kSignInMember, kSignInPassword);
  driver.tap("@submitBtn");

  EXPECT_EQ(tabs->presentedViewController(), nullptr) << "closed\n" << driver.screen();
  // Recorder and callback write to the same list, so this one comparison fixes three things: the
  // information was stored before the screen below came back, it came back without animation, and
  // the callback ran after that.
  EXPECT_EQ(events, (std::vector<std::string>{"unanimated with the user information", "callback"}))
      << "closed at once after the user information, then the callback";
  // The test's own pointer keeps the closed controller alive, so its emptied password field can
  // still be read.
  EXPECT_EQ(login->passwordTextField->text(), "");
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo"), kSignInMember);
  EXPECT_EQ(ModelUserInfo::lastLoginAccount(), kSignInMember);
  ASSERT_EQ(sessions.size(), 1u) << "the waiting callback runs once";
  EXPECT_EQ(platform::stringOf(sessions[0], "mobileNo"), kSignInMember);
  EXPECT_GT(platform::stringOf(sessions[0], "userIdentify").size(), 8u) << "after the user information";
  EXPECT_FALSE(MsgHelp::defaultMsgHelp()->progressHUD());

  auto signIns = requestsOf("UserLogin");
  ASSERT_EQ(signIns.size(), 1u);
  EXPECT_EQ(signIns[0]["attributes"]["phone"], kSignInMember);
  EXPECT_EQ(signIns[0]["attributes"]["token"], "0000");
  EXPECT_EQ(signIns[0]["secrets"]["password"]["ok"], true) << signIns[0].dump();
  auto notices = requestsOf("GetPublicNotice");
  // One sign-in fetches the notices twice, and the two content types must go out in this order.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0]["fields"]["content_type"], "1");
  EXPECT_EQ(notices[1]["fields"]["content_type"], "2");
  EXPECT_EQ(requestsOf("UserInfoQuery").size(), 1u);

  // The next sign-in starts with that account.
  ModelUserInfo::ClearUserInfoDic();
  auto next = askForSession();
  ASSERT_TRUE(next);
  // The old controller is still held by login, so the new one cannot have the same address and the
  // comparison is meaningful.
  EXPECT_NE(next, login);
  EXPECT_EQ(next->accountTextField->text(), kSignInMember);
  EXPECT_EQ(next->passwordTextField->text(), "");
}

// Signing in has two stages: the session is stored first, then the user information arrives. Here
// the second stage fails, so the user counts as signed in while the callback still waits for the
// screen to close.
TEST_F(LoginTest, WithoutTheUserInformationTheScreenStaysAndClosingGivesTheNewSession) {
  server.control({{"user", {{"mobileNo", kSignInMember}, {"acctStatus", "1"}}}});  // information refused
  auto login = askForSession();
  ASSERT_TRUE(login);
  fill(*login, kSignInMember, kSignInPassword);
  driver.tap("@submitBtn");
  EXPECT_TRUE(ModelUserInfo::userDidLogin()) << "signed in";
  ASSERT_TRUE(presentedSignIn()) << "but the screen stays";
  EXPECT_TRUE(sessions.empty());

  driver.back();
  EXPECT_EQ(tabs->presentedViewController(), nullptr);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(platform::stringOf(sessions[0], "mobileNo"), kSignInMember);
}

TEST_F(LoginTest, ClosingWhileSignedOutRunsTheCallbackWithAnEmptySession) {
  auto login = askForSession();
  ASSERT_TRUE(login);
  driver.back();
  EXPECT_EQ(tabs->presentedViewController(), nullptr);
  ASSERT_EQ(sessions.size(), 1u);
  // Giving up still runs the callback, with an empty object and not null, so a caller has to check
  // for emptiness before it reads a session.
  EXPECT_TRUE(sessions[0].is_object() && sessions[0].empty()) << sessions[0].dump();
  driver.back();  // nothing left to close
  EXPECT_EQ(sessions.size(), 1u) << "forgotten after its run";
}

TEST_F(LoginTest, TheReturnKeyOfEitherFieldIsTheSignInButton) {
  auto login = askForSession();
  ASSERT_TRUE(login);
  fill(*login, kSignInMember, "");
  // The empty password tells the two possible behaviours apart: a return key that just moved on to
  // the next field would show no alert.
  driver.pressReturn("@accountTextField");
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->message(), "请输入登录密码");
  driver.alert("知道了");

  fill(*login, kSignInMember, kSignInPassword);
  driver.pressReturn("@passwordTextField");
  EXPECT_EQ(tabs->presentedViewController(), nullptr) << driver.screen();
  EXPECT_EQ(sessions.size(), 1u);
}

TEST_F(LoginTest, AnUnansweredContactsPromptLeavesTheScreenUsable) {
  // No answer at all is different from a refusal: the request stays pending until answerPrompt is
  // called further down.
  contacts->setPromptAnswer(std::nullopt);
  contacts->setPeople({device::Person{"三", {}, "张", {}}, device::Person{"四", {}, "李", {}}});
  // Starts from a number that differs from the two people above, so the 2 at the end can come from
  // nothing but a fresh count.
  ModelUserInfo::setContacts(99);
  auto login = askForSession();
  ASSERT_TRUE(login);
  EXPECT_EQ(contacts->pendingRequests(), 1u) << "access is asked for";
  fill(*login, kSignInMember, kSignInPassword);
  driver.tap("@submitBtn");
  EXPECT_EQ(tabs->presentedViewController(), nullptr) << "the sign-in went through";

  // The answer arrives after the sign-in screen has closed, and the count must still be stored.
  contacts->answerPrompt(true);
  env.runUntilIdle();
  EXPECT_EQ(ModelUserInfo::contacts(), 2) << "the contacts are counted once answered";
}

}  // namespace
