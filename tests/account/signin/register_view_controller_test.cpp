// Registration, pushed from sign-in: the checks in their order, the code
// sent by text message, the request and what the server keeps.
#include "account/signin/register_view_controller.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/widgets/jx_text_field.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "server/models/model_user_info.h"
#include "tests/account/account_test_support.h"

namespace {

using platform::Value;

// No user is added for this number, so the server has no account for it until a test registers
// one.
constexpr const char* kNewcomer = "13911112222";

class RegisterTest : public account_test::AccountTest {
 protected:
  // Sign-in, then its registration link.
  std::shared_ptr<RegisterViewController> openRegistration() {
    // Opens sign-in directly and not through a request for a session, so no callback waits for it
    // to close.
    app->openLoginViewController();
    env.runUntilIdle();
    driver.tap("快速注册");
    auto screen = std::dynamic_pointer_cast<RegisterViewController>(driver.topScreen());
    // A wrong screen gives null here and is recorded as a failure; the caller's ASSERT_TRUE then
    // ends the test before the pointer is used.
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  // The defaults pass all the checks of the screen, so a case names just the fields it spoils. The
  // code is a made-up one and would not do for a real registration.
  struct Entries {
    std::string phone = kNewcomer;
    std::string password = "abc123";
    std::string again = "abc123";
    std::string code = "123456";
    std::string referrer{};
  };
  void fill(RegisterViewController& screen, const Entries& e) {
    screen.phoneTxt->setText(e.phone);
    screen.passwdTxt->setText(e.password);
    screen.passwdTxt2->setText(e.again);
    screen.macTxt->setText(e.code);
    screen.recommentNo->setText(e.referrer);
  }
  // Asks for a registration code for the number; answers the code sent.
  std::string requestCode(RegisterViewController& screen, const std::string& phone) {
    // The number must be in its field before the tap, since the code is requested for what is
    // typed there.
    screen.phoneTxt->setText(phone);
    driver.tap("获取短信验证码");
    Value sent = server.control({{"mobileMac", phone}});
    EXPECT_EQ(platform::stringOf(sent, "appType"), "UserRegister") << sent.dump();
    // Lets the success message disappear, so that a later showsHud sees the message of the step
    // under test.
    env.advance(2);  // "获取验证码成功" goes
    return platform::stringOf(sent, "code");
  }
};

TEST_F(RegisterTest, TheScreenStartsAgreedWithItsFieldsSetUp) {
  auto screen = openRegistration();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "注册");
  EXPECT_TRUE(screen->agreeButton->isSelected());
  EXPECT_TRUE(screen->passwdTxt->isSecureTextEntry());
  EXPECT_TRUE(screen->passwdTxt2->isSecureTextEntry());
  EXPECT_EQ(screen->phoneTxt->textColor(), ui::Color::rgb255(0x6f, 0x72, 0x78));
  EXPECT_EQ(screen->macTxt->textColor(), ui::Color::whiteColor());
  EXPECT_EQ(screen->agreeBgView->layer().cornerRadius, 8);
  EXPECT_EQ(screen->registerBtn->layer().cornerRadius, 2);
  ASSERT_TRUE(screen->macTxt->leftView());
  // The static cast relies on the left view being an image view; a change of its type has to be
  // made here as well.
  EXPECT_EQ(std::static_pointer_cast<ui::ImageView>(screen->macTxt->leftView())->image()->name(), "login_sms@2x.png");
}

TEST_F(RegisterTest, TheFirstFailingCheckIsShownAndNothingIsSent) {
  // The rows follow the order of the checks, each passing those before it. The pair "abc123" and
  // "abc12" breaks two rules, being unequal and too short, and must get the length message because
  // length is checked first.
  struct Case {
    Entries entries;
    bool agreed;
    const char* shown;
  } cases[] = {
      {{.phone = ""}, true, "请填写手机号码"},
      {{.phone = "1391111222"}, true, "请填写正确的手机号码"},
      {{.password = "", .again = ""}, true, "请填写密码"},
      {{.password = "abc12", .again = "abc12"}, true, "密码不能少于6位"},
      {{.password = "abc123", .again = "abc12"}, true, "密码不能少于6位"},
      {{.password = "abc123", .again = "abc124"}, true, "两次密码不一致"},
      {{.password = "abc123", .again = "abc123", .code = ""}, true, "请填写短信验证码"},
      {{}, false, "请阅读并同意注册协议"},
  };
  auto screen = openRegistration();
  ASSERT_TRUE(screen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fill(*screen, c.entries);
    // A tap toggles the box and the screen is shared by all the cases, so it is tapped when its
    // state differs from the wanted one. With this table that happens once, in the last row.
    if (screen->agreeButton->isSelected() != c.agreed) driver.tap("@agreeButton");
    driver.tap("@registerBtn");
    EXPECT_TRUE(showsHud(c.shown)) << driver.screen();
    EXPECT_EQ(driver.topScreen(), screen);
    env.advance(2);
    EXPECT_FALSE(showsHud(c.shown)) << "gone after 2 s";
  }
  // Checked after the loop, so it covers every row at once.
  EXPECT_TRUE(requestsOf("UserRegister").empty());
}

TEST_F(RegisterTest, TheAgreementBoxAndLinkAndThePasswordSwitch) {
  auto screen = openRegistration();
  ASSERT_TRUE(screen);
  driver.tap("@agreeButton");
  EXPECT_FALSE(screen->agreeButton->isSelected());
  EXPECT_TRUE(screen->imageViewAgree->isHidden());
  EXPECT_EQ(screen->agreeButton->backgroundImageForState(ui::kStateNormal)->name(), "agree.png");
  driver.tap("@agreeButton");
  EXPECT_FALSE(screen->imageViewAgree->isHidden()) << "the tick comes back";
  EXPECT_EQ(screen->agreeButton->backgroundImageForState(ui::kStateNormal)->name(), "agree_a.png");

  // Takes the tick away first; otherwise the agreement opened by the link could not be seen to set
  // it.
  driver.tap("@agreeButton");
  driver.tap("《用户注册协议》");
  EXPECT_EQ(driver.topScreen()->className(), "ReadProtocolViewController") << driver.screen();
  EXPECT_TRUE(screen->agreeButton->isSelected()) << "opening the agreement agrees";
  // Leaves the agreement, as the taps that follow need the registration screen in front again.
  driver.tapBarItem("同意");

  driver.tap("@showPasswdSwt");
  EXPECT_FALSE(screen->passwdTxt->isSecureTextEntry());
  EXPECT_FALSE(screen->passwdTxt2->isSecureTextEntry());
  EXPECT_EQ(screen->showPasswdSwt->imageForState(ui::kStateNormal)->name(), "remember_on.png");
  // Puts the password field into editing, so that switching back to hidden text has an edit to
  // end.
  driver.type("@passwdTxt", "a");
  driver.tap("@showPasswdSwt");
  EXPECT_TRUE(screen->passwdTxt->isSecureTextEntry());
  EXPECT_FALSE(screen->passwdTxt->isEditing()) << "the field being edited ends";
  EXPECT_EQ(screen->showPasswdSwt->imageForState(ui::kStateNormal)->name(), "remember_off.png");

  driver.pressReturn("@phoneTxt");
  env.advance(0.1);
  EXPECT_TRUE(screen->passwdTxt->isFirstResponder()) << "the number leads on to the password";
}

TEST_F(RegisterTest, ARegistrationIsKeptAtTheServerAndLeadsBackToSignIn) {
  // The second round adds a referrer and also shows that registration can be repeated in the same
  // run of the app.
  struct Case {
    const char* phone;
    const char* referrer;
  } cases[] = {{kNewcomer, ""}, {"13911113333", "13800138000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phone);
    auto screen = openRegistration();
    ASSERT_TRUE(screen);
    // The code has to be fetched before the form is filled: it belongs to this number, and the
    // server refuses a wrong one.
    std::string code = requestCode(*screen, c.phone);
    fill(*screen, {.phone = c.phone, .password = "secret1", .again = "secret1", .code = code,
                   .referrer = c.referrer});
    driver.tap("@registerBtn");
    EXPECT_TRUE(showsHud("注册成功,请登录")) << driver.screen();

    Value user = serverUser(c.phone);
    ASSERT_TRUE(user.is_object()) << "the server knows the user";
    EXPECT_FALSE(platform::has(user, "password")) << "the server keeps it to itself";
    EXPECT_EQ(user["referrerMobileNo"], c.referrer);
    EXPECT_EQ(user["certType"], "01");
    EXPECT_EQ(user["token"], "") << "nobody is signed in";
    EXPECT_FALSE(ModelUserInfo::userDidLogin());
    // Takes the latest request, since those of the earlier round are still in the list.
    auto sent = requestsOf("UserRegister").back();
    EXPECT_EQ(sent["attributes"]["token"], "0001");
    EXPECT_EQ(sent["secrets"]["password"]["ok"], true) << "encrypted for the typed number";

    // The two steps close in on the delay: at 1.9 s the registration screen is still in front, and
    // at 2.0 s sign-in has replaced it.
    env.advance(1.9);
    EXPECT_EQ(driver.topScreen(), screen);
    env.advance(0.1);
    EXPECT_EQ(driver.topScreen()->className(), "LoginViewController") << "back to sign-in\n" << driver.screen();
    EXPECT_FALSE(showsHud("注册成功,请登录"));
    // Closes sign-in, so that the next round opens its own from the start.
    driver.back();
    env.advance(120);  // the code button waits before it asks again
  }
  // Checked when both registrations are done, so the second is also shown to have left the first
  // one's password alone.
  for (const auto& c : cases) EXPECT_TRUE(serverTakesPassword(c.phone, "secret1")) << c.phone;
}

TEST_F(RegisterTest, WrongCodesAreRefusedAndASecondTapSendsASecondRequest) {
  auto screen = openRegistration();
  ASSERT_TRUE(screen);
  std::string code = requestCode(*screen, kNewcomer);
  // Picks a code that cannot be the right one by chance: "000000", unless that is the code sent,
  // and then "111111".
  fill(*screen, {.code = code == "000000" ? "111111" : "000000"});
  driver.tap("@registerBtn");
  EXPECT_TRUE(showsHud("短信验证码错误")) << driver.screen();
  EXPECT_FALSE(serverUser(kNewcomer).is_object());
  env.advance(2);

  // Two taps before the answer: the screen shows no waiting state.
  fill(*screen, {.code = code});
  // Taps the button itself and leaves the event loop alone, so both taps land before any answer is
  // handled. A wait between them would let the first registration finish.
  screen->registerBtn->simulateTap();
  screen->registerBtn->simulateTap();
  env.runUntilIdle();
  auto sent = requestsOf("UserRegister");
  // One request with the wrong code and two from the double tap; the indices 1 and 2 below depend
  // on this count.
  ASSERT_EQ(sent.size(), 3u) << "nothing stops the second tap";
  // Whichever reaches the server first registers; the other is refused.
  std::multiset<std::string> outcomes = {platform::stringOf(sent[1], "respDesc"),
                                         platform::stringOf(sent[2], "respDesc")};
  // A multiset ignores the order of the answers but still demands exactly one success and one
  // refusal.
  EXPECT_EQ(outcomes, (std::multiset<std::string>{"注册成功", "该手机号码已注册"}));
}

}  // namespace
