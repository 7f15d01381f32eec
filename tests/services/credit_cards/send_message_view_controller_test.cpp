// The bank text-message form and its composer: the parts as the form shows
// them, the body they make, and what is said when the device cannot send
// or the message fails.
#include "services/credit_cards/send_message_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device/composers.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using device::MessageComposeResult;
using device::MessageComposeViewController;

// Type 0 is text that goes into the message as it stands; the form shows it in a label.
Value fixedPart(const std::string& text) { return {{"type", 0}, {"desc", text}}; }
// Type 1 is a value the user types, and its name becomes part of the placeholder. Keyboard 0, the
// default here, gives the number pad and 1 the ordinary keyboard.
Value typedPart(const std::string& name, int keyboard = 0) {
  return {{"type", 1}, {"desc", name}, {"keyboardType", keyboard}};
}

class BankMessageFormTest : public services_test::ServicesTest {
 protected:
  void TearDown() override {
    // Both switches are static and would reach into the next test. They are reset here and not at
    // the end of a test, because a failed ASSERT leaves a test early.
    MessageComposeViewController::setAvailable(true);
    MessageComposeViewController::setCanSendText(true);
    ServicesTest::TearDown();
  }

  std::shared_ptr<SendMessageViewController> openForm(const Value& parts) {
    auto form = std::make_shared<SendMessageViewController>();
    // The data is set before the push, so it is there when the form builds its fields and its
    // title from it.
    form->setData({{"name", "余额查询"}, {"phone", "95588"}, {"parts", parts}});
    nav->pushViewController(form, false);
    env.runUntilIdle();
    return form;
  }

  // The composer shown over the application, if any.
  std::shared_ptr<MessageComposeViewController> composer() const {
    return std::dynamic_pointer_cast<MessageComposeViewController>(nav->presentedViewController());
  }
};

TEST_F(BankMessageFormTest, TwoPartsAreAFixedTextAndATypedValue) {
  auto form = openForm(Value::array({fixedPart("YECX#"), typedPart("卡号后四位")}));
  EXPECT_EQ(form->title(), "余额查询");
  EXPECT_EQ(form->part1Label->text(), "YECX#");
  EXPECT_EQ(form->part2Field->placeholder(), "请输入卡号后四位");
  EXPECT_EQ(form->part2Field->keyboardType(), ui::KeyboardType::NumberPad);
  EXPECT_TRUE(form->part2Field->isFirstResponder());
  // Two parts need only the first label and the field beside it; the controls for a third and a
  // fourth part are hidden.
  EXPECT_TRUE(form->part3LeftLabel->isHidden());
  EXPECT_TRUE(form->part3RightLabel->isHidden());
  EXPECT_TRUE(form->part4Field->isHidden());
  EXPECT_TRUE(form->part4BgView->isHidden());
  driver.type("@part2Field", "7890");
  driver.tap("发送短信");
  auto sheet = composer();
  ASSERT_TRUE(sheet) << driver.screen();
  EXPECT_EQ(sheet->body(), "YECX#7890");
  EXPECT_EQ(sheet->recipients(), std::vector<std::string>{"95588"});
  // The cast turns the form's pointer into one to its delegate base, so both sides of the
  // comparison have the same type.
  EXPECT_EQ(sheet->messageComposeDelegate().get(), static_cast<device::MessageComposeViewControllerDelegate*>(form.get()));
  sheet->finish(MessageComposeResult::Cancelled);
  env.runUntilIdle();
  EXPECT_FALSE(composer());
  EXPECT_FALSE(shownAlert()) << "a cancelled message says nothing";
  EXPECT_EQ(form->part2Field->text(), "7890") << "the form keeps its inputs";
}

TEST_F(BankMessageFormTest, ThreeAndFourPartsJoinInTheirOrder) {
  // The body is the parts joined in order with nothing added between them: "FQ#", "1234", "#" and
  // "12" give FQ#1234#12. An empty field adds nothing and does not stop the message, so an empty
  // second part gives FQ##6.
  const struct {
    const char* what;
    Value parts;
    const char* part2;
    const char* part4;
    const char* body;
  } cases[] = {
      {"third fixed", Value::array({fixedPart("JF#"), typedPart("卡号后四位"), fixedPart("#END")}), "1234", "",
       "JF#1234#END"},
      {"third typed", Value::array({fixedPart("ED#"), typedPart("卡号后四位"), typedPart("金额", 1)}), "1234", "500",
       "ED#1234500"},
      {"four", Value::array({fixedPart("FQ#"), typedPart("卡号后四位"), fixedPart("#"), typedPart("期数")}), "1234",
       "12", "FQ#1234#12"},
      {"four, the last empty", Value::array({fixedPart("FQ#"), typedPart("卡号后四位"), fixedPart("#"), typedPart("期数")}),
       "1234", "", "FQ#1234#"},
      {"the second empty", Value::array({fixedPart("FQ#"), typedPart("卡号后四位"), fixedPart("#"), typedPart("期数")}),
       "", "6", "FQ##6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto form = openForm(c.parts);
    driver.type("@part2Field", c.part2);
    // A fixed third part has no field to type in. A typed third part uses the fourth field, so
    // "ED#", "1234" and "500" give ED#1234500.
    if (!form->part4Field->isHidden()) driver.type("@part4Field", c.part4);
    driver.tap("发送短信");
    ASSERT_TRUE(composer()) << driver.screen();
    EXPECT_EQ(composer()->body(), c.body);
    // The composer is closed before the next case, whose form has to be the one the driver types
    // into.
    composer()->finish(MessageComposeResult::Sent);
    env.runUntilIdle();
    EXPECT_FALSE(shownAlert());
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(BankMessageFormTest, TheKeyboardsFollowThePartsAndOtherCountsLeaveTheForm) {
  // The two keyboards are the reverse of each other here, which shows that each field takes the
  // setting of its own part.
  auto form = openForm(Value::array({fixedPart("ED#"), typedPart("卡号后四位", 1), typedPart("金额", 0)}));
  EXPECT_EQ(form->part2Field->keyboardType(), ui::KeyboardType::Default);
  EXPECT_FALSE(form->part4Field->isHidden());
  EXPECT_EQ(form->part4Field->placeholder(), "请输入金额");
  EXPECT_EQ(form->part4Field->keyboardType(), ui::KeyboardType::NumberPad);
  nav->popToRootViewController(false);
  auto five = openForm(Value::array({fixedPart("A"), typedPart("B"), fixedPart("C"), typedPart("D"), fixedPart("E")}));
  // Five parts are not laid out at all: the label keeps its empty text and the fourth field stays
  // visible.
  EXPECT_EQ(five->part1Label->text(), "") << "as the layout has it";
  EXPECT_FALSE(five->part4Field->isHidden());
}

TEST_F(BankMessageFormTest, WhatIsSaidWhenNoMessageCanBeSentOrItFails) {
  auto form = openForm(Value::array({fixedPart("ZD"), typedPart("卡号后四位")}));
  // The composer exists but the device cannot send text, which has an alert of its own.
  MessageComposeViewController::setCanSendText(false);
  driver.tap("发送短信");
  EXPECT_FALSE(composer());
  EXPECT_EQ(alertText(), "设备没有短信功能|");
  driver.alert("关闭");
  // Sending text is still switched off here, yet the alert is the one about the missing composer,
  // so that check comes first.
  MessageComposeViewController::setAvailable(false);
  driver.tap("发送短信");
  EXPECT_EQ(alertText(), "iOS版本过低,iOS4.0以上才支持程序内发送短信|");
  driver.alert("关闭");
  MessageComposeViewController::setAvailable(true);
  MessageComposeViewController::setCanSendText(true);
  // The field is still empty, and the composer opens with the fixed text alone.
  driver.tap("发送短信");
  ASSERT_TRUE(composer());
  // Of the three results only a failure is followed by an alert; sent and cancelled close the
  // composer silently.
  composer()->finish(MessageComposeResult::Failed);
  env.runUntilIdle();
  EXPECT_EQ(alertText(), "短信发送失败|");
  EXPECT_FALSE(composer()) << "the composer goes all the same";
}

}  // namespace
