// Password recovery from the sign-in screen: the checks of both steps, the
// strength meter following the keypad, and the new password set at the
// stand-in payment server.
#include "account/signin/find_password_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "account/signin/reset_password_view_controller.h"
#include "account/signin/security_password_field.h"
#include "app/widgets/jx_text_field.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "server/models/model_trade_control.h"
#include "tests/account/account_test_support.h"

namespace {

using platform::Value;

// Walks password recovery from the sign-in screen through its two steps. The first step checks the
// phone, identity number and code and hands them on with the name; the second compares the
// passwords, shows their strength and sends the one request that carries everything. SetUp puts
// the member at the server, openRecovery and openStep2 lead to the screens, and typeOnKeypad works
// the real keypad where the keys matter. Results are read from messages, the request log and a
// sign-in sent straight to the server.
constexpr const char* kForgetfulMember = "13900139000";
// Stored with the member in SetUp. The refusal test swaps in a number with other last digits, so a
// match on the first part alone would not be enough.
constexpr const char* kForgetfulIdentity = "110105199001011234";

// Every button under the view, depth first.
void collectKeypadButtons(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<ui::Button>>& out) {
  // Hidden buttons are collected too; the caller has to sort out which ones can be seen.
  if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) out.push_back(button);
  for (const auto& sub : view->subviews()) collectKeypadButtons(sub, out);
}

class FindPasswordTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // A fatal failure in the base SetUp does not end this function, so it has to be asked for
    // before the member is added.
    if (HasFatalFailure()) return;
    // The name, the identity number and the code sent by text are what the server compares; old123
    // is the password that must stop working after a successful recovery and go on working after a
    // refused one.
    addUser({{"mobileNo", kForgetfulMember}, {"password", "old123"}, {"authenFlag", "3"},
             {"realName", "赵六"}, {"certPid", kForgetfulIdentity}});
  }

  // Sign-in, then its recovery link.
  std::shared_ptr<FindPasswordViewController> openRecovery() {
    app->openLoginViewController();
    env.runUntilIdle();
    driver.tap("忘记密码?");
    auto screen = std::dynamic_pointer_cast<FindPasswordViewController>(driver.topScreen());
    // Not fatal, because the function returns a value: with another screen on top the result is
    // null, and the callers have to check it.
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  void fillStep1(FindPasswordViewController& screen, const std::string& phone, const std::string& identity,
                 const std::string& name, const std::string& code) {
    screen.phoneTextField->setText(phone);
    screen.cardNoField->setText(identity);
    screen.nameTextField->setText(name);
    screen.macTxt->setText(code);
  }

  std::shared_ptr<ResetPasswordViewController> openStep2(const std::string& code = "123456",
                                                          const std::string& name = "赵六") {
    // The default code was not sent by the server. It is good enough to reach the second step,
    // since the first step checks the entries on the device and sends nothing.
    auto step1 = openRecovery();
    if (!step1) return nullptr;
    fillStep1(*step1, kForgetfulMember, kForgetfulIdentity, name, code);
    driver.tap("下一步");
    auto step2 = std::dynamic_pointer_cast<ResetPasswordViewController>(driver.topScreen());
    EXPECT_TRUE(step2) << driver.screen();
    return step2;
  }

  // The visible key with the title, if any.
  std::shared_ptr<ui::Button> visibleKey(SecurityPasswordField& field, const std::string& title) {
    // Collected afresh on each call, since switching the pad or pressing shift changes which keys
    // can be seen. The visibility test keeps a key on a hidden pad from being tapped.
    std::vector<std::shared_ptr<ui::Button>> all;
    collectKeypadButtons(field.keypad(), all);
    for (const auto& b : all)
      if (b->currentTitle() == title && b->isVisibleInTree()) return b;
    return nullptr;
  }

  // Types the text on the field's keypad as a person would: the pad with
  // the character first, the shift key for the other case.
  void typeOnKeypad(SecurityPasswordField& field, const std::string& text) {
    // The field needs the focus before its keypad is used. The text is then walked byte by byte,
    // so it has to be plain ASCII.
    field.becomeFirstResponder();
    env.runUntilIdle();
    for (char c : text) {
      const std::string title(1, c);
      std::shared_ptr<ui::Button> key;
      // For the C in abC123 the number pad has no match, the letter pad may show the small c, and
      // shift then brings up C. For a sign such as ! the letter pad fails in both cases and the
      // third pad is tried.
      for (int segment : {SecurityPasswordField::kNumbersSegmentTag, SecurityPasswordField::kCharactersSegmentTag,
                          SecurityPasswordField::kSignsSegmentTag}) {
        std::dynamic_pointer_cast<ui::Control>(field.keypad()->viewWithTag(segment))->simulateTap();
        key = visibleKey(field, title);
        // Shift is pressed just when the letter pad lacks the title, so it does not matter in
        // which case an earlier character left the pad.
        if (!key && segment == SecurityPasswordField::kCharactersSegmentTag) {
          std::dynamic_pointer_cast<ui::Control>(field.keypad()->viewWithTag(SecurityPasswordField::kShiftKeyTag))
              ->simulateTap();
          key = visibleKey(field, title);
        }
        if (key) break;
      }
      // ASSERT leaves this function and not the test, so the caller goes on with the text typed so
      // far.
      ASSERT_TRUE(key) << "no key " << title;
      key->simulateTap();
    }
  }

  // The code the server sent for recovery to the number.
  std::string recoveryCode(FindPasswordViewController& screen) {
    // The code is sent to the number in this field, so it has to be filled in before the button is
    // tapped.
    screen.phoneTextField->setText(kForgetfulMember);
    driver.tap("获取短信验证码");
    // Reads the code from the server in place of the text message. The type is checked as well,
    // because a code sent for another purpose would not show that this screen asks for the right
    // one.
    Value sent = server.control({{"mobileMac", kForgetfulMember}});
    EXPECT_EQ(platform::stringOf(sent, "appType"), "RetrievePassword") << sent.dump();
    env.advance(2);
    return platform::stringOf(sent, "code");
  }

  // Goes past the screens and asks the server directly, which shows the password it really holds:
  // 0000 for accepted, 0004 for a wrong one.
  Value signInAtServer(const std::string& password) {
    return send({{"application", "UserLogin"}, {"mobileNo", kForgetfulMember}, {"password", password},
                 {"encodetype", "userpassword"}});
  }
};

// Each row breaks one entry and leaves the others good; the second has a phone number of 10 digits
// instead of 11. The screen must stay in all four.
TEST_F(FindPasswordTest, TheFirstStepChecksItsEntriesInOrderAndSendsNothing) {
  struct Case {
    const char* phone;
    const char* identity;
    const char* code;
    const char* shown;
  } cases[] = {
      {"", kForgetfulIdentity, "123456", "请填写手机号码"},
      {"1380013800", kForgetfulIdentity, "123456", "请输入正确的手机号！"},
      {kForgetfulMember, "", "123456", "请填写证件号码"},
      {kForgetfulMember, kForgetfulIdentity, "", "请填写短信验证码"},
  };
  // Shuts the gate for the recovery request beforehand. If the first step asked it, an alert would
  // come up instead of the second step.
  ModelTradeControl::setModelTradeControlData({{"RetrievePassword.Req_1111111111_1111111111",
                                           {{"status", "1"}, {"reason", "暂停"}}}});
  auto screen = openRecovery();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "找回密码");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fillStep1(*screen, c.phone, c.identity, "赵六", c.code);
    driver.tap("下一步");
    EXPECT_TRUE(showsHud(c.shown)) << driver.screen();
    EXPECT_EQ(driver.topScreen(), screen);
    // Waits until the message is gone, so the next row cannot be satisfied by the one before.
    env.advance(2);
  }
  // An empty name passes; the gate is not asked at this step.
  fillStep1(*screen, kForgetfulMember, kForgetfulIdentity, "", "654321");
  driver.tap("下一步");
  auto step2 = std::dynamic_pointer_cast<ResetPasswordViewController>(driver.topScreen());
  ASSERT_TRUE(step2) << driver.screen();
  EXPECT_FALSE(shownAlert());
  // The second step gets the entries as typed, the empty name included, because it is the one that
  // builds the request.
  EXPECT_EQ(step2->phoneNo, kForgetfulMember);
  EXPECT_EQ(step2->cardNo, kForgetfulIdentity);
  EXPECT_EQ(step2->nameTxt, "");
  EXPECT_EQ(step2->macTxt, "654321");
  EXPECT_TRUE(requestsOf("RetrievePassword").empty());
}

// The second row is both too short and unequal, and the message is about the difference, which
// shows that the comparison comes first. Two empty fields are equal and so fall through to the
// length check.
TEST_F(FindPasswordTest, TheSecondStepComparesBeforeItCountsAndThePickerHasNoRows) {
  struct Case {
    const char* first;
    const char* second;
    const char* shown;
  } cases[] = {
      {"", "", "密码不能少于6位"},
      {"12345", "123456", "两次密码输入不一致"},
      {"12345", "12345", "密码不能少于6位"},
  };
  auto step2 = openStep2();
  ASSERT_TRUE(step2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    step2->psdField1->setText(c.first);
    step2->psdField2->setText(c.second);
    driver.tap("@nextBtn");
    EXPECT_TRUE(showsHud(c.shown)) << driver.screen();
    env.advance(2);
  }
  EXPECT_TRUE(requestsOf("RetrievePassword").empty());

  driver.back();
  auto step1 = std::dynamic_pointer_cast<FindPasswordViewController>(driver.topScreen());
  ASSERT_TRUE(step1);
  EXPECT_EQ(step1->phoneTextField->text(), kForgetfulMember) << "the entries stay";
  // A bare picker is enough as an argument. With no rows to offer, a title asked for row 0 must
  // still come back as an empty string and not read past the end of a list.
  ui::PickerView picker;
  EXPECT_EQ(step1->numberOfComponentsInPickerView(picker), 1);
  EXPECT_EQ(step1->pickerViewNumberOfRowsInComponent(picker, 0), 0);
  EXPECT_EQ(step1->pickerViewTitleForRowForComponent(picker, 0, 0), "");
}

// The strength follows the number of character kinds and not the length: a! has two kinds and is
// as medium as abc123, while 123456 has one. Each further kind moves the mark by 97, giving 0, 97
// and 194.
TEST_F(FindPasswordTest, TheMeterFollowsEachKeyOfTheFirstField) {
  struct Case {
    const char* text;
    const char* label;
    ui::Color color;
    double x;
  } cases[] = {
      {"123456", "弱", ui::Color::rgba(1, 0, 0), 0},
      {"abc123", "中", ui::Color::rgba(0.27, 0.51, 0.98), 97},
      {"abC123", "强", ui::Color::rgba(0, 1, 0), 194},
      {"a!", "中", ui::Color::rgba(0.27, 0.51, 0.98), 97},
  };
  auto step2 = openStep2();
  ASSERT_TRUE(step2);
  EXPECT_EQ(step2->strongCheckLabel->text(), "密码强度") << "as laid out until the first key";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Empties the field first, as kinds left over from the previous row would count towards this
    // one.
    step2->psdField1->setText("");
    typeOnKeypad(*step2->psdField1, c.text);
    EXPECT_EQ(step2->psdField1->text(), c.text);
    EXPECT_EQ(step2->strongCheckLabel->text(), c.label);
    EXPECT_EQ(step2->strongCheckLabel->textColor(), c.color);
    EXPECT_EQ(step2->strongCheckBar->backgroundColor(), c.color);
    // Bar and label share the same x, so they have to be moved together.
    EXPECT_EQ(step2->strongCheckBar->frame().origin.x, c.x);
    EXPECT_EQ(step2->strongCheckLabel->frame().origin.x, c.x);
  }
  // Key by key: "a" alone is weak, "aB" medium, "aB3" strong; clearing
  // everything is weak at 0 again.
  step2->psdField1->setText("");
  const char* steps[][2] = {{"a", "弱"}, {"B", "中"}, {"3", "强"}};
  for (const auto& s : steps) {
    // The field is not emptied between these steps, so the text grows from a to aB to aB3 and the
    // label is checked after each key.
    typeOnKeypad(*step2->psdField1, s[0]);
    EXPECT_EQ(step2->strongCheckLabel->text(), s[1]) << step2->psdField1->text();
  }
  // Three characters are in the field, hence three taps. The meter has to follow the deleting key
  // as well as the typing ones.
  for (int i = 0; i < 3; ++i) visibleKey(*step2->psdField1, "清除")->simulateTap();
  EXPECT_EQ(step2->psdField1->text(), "");
  EXPECT_EQ(step2->strongCheckLabel->text(), "弱");
  EXPECT_EQ(step2->strongCheckBar->frame().origin.x, 0);
  // The second field does not move the meter.
  typeOnKeypad(*step2->psdField2, "aB3!");
  // This text would count as strong in the first field, so an unchanged label shows that the
  // second is not wired to the meter.
  EXPECT_EQ(step2->strongCheckLabel->text(), "弱");
}

TEST_F(FindPasswordTest, ANewPasswordIsSetAndTheSignInScreenComesBack) {
  auto step1 = openRecovery();
  ASSERT_TRUE(step1);
  // This test needs the code the server really sent, unlike those that stop short of the server.
  const std::string code = recoveryCode(*step1);
  ASSERT_FALSE(code.empty());
  fillStep1(*step1, kForgetfulMember, kForgetfulIdentity, "赵六", code);
  driver.tap("下一步");
  auto step2 = std::dynamic_pointer_cast<ResetPasswordViewController>(driver.topScreen());
  ASSERT_TRUE(step2);
  // Typed on the keypad and not set, so the whole way from key to request is run.
  typeOnKeypad(*step2->psdField1, "new456");
  typeOnKeypad(*step2->psdField2, "new456");
  driver.tap("@nextBtn");

  auto sent = requestsOf("RetrievePassword");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["respCode"], "0000") << sent[0].dump();
  // The type of the document is sent as a fixed 01, although the picker of the first step has no
  // rows to choose from.
  EXPECT_EQ(sent[0]["fields"]["certType"], "01");
  EXPECT_EQ(sent[0]["fields"]["realName"], "赵六");
  EXPECT_TRUE(showsHud("修改密码成功")) << driver.screen();
  // Both recovery screens must be gone while the message is still showing; one controller left
  // means that the sign-in screen is the root again.
  auto nav = presentedSignIn();
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "back at the sign-in screen at once";
  EXPECT_EQ(driver.topScreen()->className(), "LoginViewController");

  // Both passwords are tried: the new one being accepted would not by itself show that the old one
  // had stopped working.
  EXPECT_EQ(signInAtServer("old123")["respCode"], "0004");
  EXPECT_EQ(signInAtServer("new456")["respCode"], "0000");
}

// One entry is wrong in each row and the rest match the member, so each of the three comparisons
// has to refuse on its own.
TEST_F(FindPasswordTest, TheServerRefusesWhatDoesNotMatchTheUser) {
  struct Case {
    const char* what;
    const char* identity;
    const char* name;
    bool rightCode;
    const char* respDesc;
  } cases[] = {
      // Told alike: a stranger learns from the answer neither whether the
      // identity was the member's nor whether a guessed code was right.
      {"wrong code", kForgetfulIdentity, "赵六", false, "证件号码、姓名或短信验证码有误"},
      {"other identity number", "110105199001019999", "赵六", true, "证件号码、姓名或短信验证码有误"},
      {"other name", kForgetfulIdentity, "钱七", true, "证件号码、姓名或短信验证码有误"},
  };
  std::string code;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto step1 = openRecovery();
    ASSERT_TRUE(step1);
    // One code for all: the button waits 120 s before it sends another.
    if (code.empty()) code = recoveryCode(*step1);
    // In the first row 000000 takes the place of the code that was sent; the other rows use the
    // right one with a wrong number or name.
    fillStep1(*step1, kForgetfulMember, c.identity, c.name, c.rightCode ? code : "000000");
    driver.tap("下一步");
    auto step2 = std::dynamic_pointer_cast<ResetPasswordViewController>(driver.topScreen());
    ASSERT_TRUE(step2);
    // Set directly, since the meter plays no part here and the server's answer is what counts.
    step2->psdField1->setText("new456");
    step2->psdField2->setText("new456");
    driver.tap("@nextBtn");
    EXPECT_TRUE(showsHud(c.respDesc)) << driver.screen();
    EXPECT_EQ(driver.topScreen(), step2) << "the screen stays";
    // The entries stay too, so the user does not have to type the password again after a refusal.
    EXPECT_EQ(step2->psdField1->text(), "new456");
    env.advance(2);
    // Closes the sign-in screen with the recovery screens on it, so that the next round opens a
    // new one from the start.
    presentedSignIn()->dismissViewController(false);
    env.runUntilIdle();
  }
  // After all three refusals the old password still signs in, so none of them changed the record.
  EXPECT_EQ(signInAtServer("old123")["respCode"], "0000");
}

}  // namespace
