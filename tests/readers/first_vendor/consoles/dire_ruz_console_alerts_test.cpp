// The PIN pad console's alerts and picker: what their buttons send to the
// pad's controller, with the console's amount values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/text_input.h"
#include "tests/readers/first_vendor/consoles/dire_ruz_console_fixture.h"

namespace {

// Plays the tester answering the pad's requests: a callback is called on the console as the pad
// would call it, the alert or picker it brings up is answered through the driver, and the calls
// that reach the fake controller are compared as text. newCalls() hands over the calls made since
// it was last asked, so each comparison also clears the way for the next. The event loop has to
// run between a request and its answer, or there is no alert or picker to answer yet.
class DireRuzConsoleAlertsTest : public DireRuzConsoleTest {
 protected:
  // The calls made while the console opens are dropped here, so that the exact lists in the tests
  // hold only what an answer sent.
  void SetUp() override {
    open();
    automatic(false, false, false);
    newCalls();
  }
  // The pad asks for the amount and the tester answers in the alert.
  void answerAmountAlert(const std::string& typed, const std::string& buttonKey) {
    // A failed ASSERT leaves only this helper, not the test that called it; the checks after the
    // call still run.
    console->onDireRuzRequestSetAmount();
    env.runUntilIdle();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->title(), text("AlertTitle_SetAmount"));
    // The text goes in before the button is pressed, because the press is what sends it.
    alert->textFieldAtIndex(0)->setText(typed);
    driver.alert(text(buttonKey));
  }
};

TEST_F(DireRuzConsoleAlertsTest, TheAmountAlertSendsTheTrimmedTextInDollarsAndShowsIt) {
  struct Case {
    const char* typed;
    const char* sent;
  } cases[] = {{" 12.5 ", "12.5"}, {"\n7\t", "7"}, {"", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    answerAmountAlert(c.typed, "AlertBtnOk_SetAmount");
    EXPECT_EQ(console->alertType, "SetAmount");
    // The cashback is empty and the currency, type and characters stay the same whatever is typed;
    // only the amount varies. An empty field is sent as 0.
    EXPECT_EQ(newCalls(),
              (Calls{std::string("setAmount ") + c.sent + " cashback= currency=840 type=6 characters=18,37,26"}));
    // The label shows the amount as sent, not as typed: " 12.5 " reads 12.5.
    EXPECT_EQ(label("@lblAmount"), text("Amount") + ": ¥ " + c.sent);
    EXPECT_FALSE(console->viewAmount->isHidden());
    EXPECT_FALSE(shownAlert());
  }
  EXPECT_TRUE(logged("currencyCode: 840"));
}

TEST_F(DireRuzConsoleAlertsTest, ARefusedAmountIsNotAskedAgain) {
  // Makes the fake refuse the amount. The console still shows it, and exactly one call means that
  // nothing was sent again.
  fake->setAmountAnswer = false;
  answerAmountAlert("0.00", "AlertBtnOk_SetAmount");
  EXPECT_EQ(newCalls().size(), 1u);
  EXPECT_FALSE(shownAlert()) << "the pad reports a refusal as an error";
  EXPECT_EQ(label("@lblAmount"), text("Amount") + ": ¥ 0.00");
}

TEST_F(DireRuzConsoleAlertsTest, CancellingTheAmountCancelsItOnThePad) {
  answerAmountAlert("5", "AlertCancel_SetAmount");
  EXPECT_EQ(newCalls(), (Calls{"cancelSetAmount"}));
  EXPECT_EQ(status(), text("Processing"));
  EXPECT_TRUE(console->viewAmount->isHidden());
}

TEST_F(DireRuzConsoleAlertsTest, TheFinalConfirmButtonsSendYesAndNo) {
  struct Case {
    const char* buttonKey;
    const char* sent;
  } cases[] = {{"AlertBtnOk_FinalConfirm", "sendFinalConfirmResult YES"},
               {"AlertCancel_FinalConfirm", "sendFinalConfirmResult NO"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buttonKey);
    console->onDireRuzRequestFinalConfirm();
    env.runUntilIdle();
    ASSERT_TRUE(shownAlert());
    EXPECT_EQ(shownAlert()->title(), text("AlertTitle_FinalConfirm"));
    // Besides checking that nothing went out, this empties the list before the button is pressed.
    EXPECT_TRUE(newCalls().empty()) << "nothing before the tester answers";
    driver.alert(text(c.buttonKey));
    EXPECT_EQ(newCalls(), (Calls{c.sent}));
    EXPECT_EQ(status(), text("Processing"));
  }
}

TEST_F(DireRuzConsoleAlertsTest, ThePickerSelectsTheChosenApplicationOrCancels) {
  const platform::Value applications{"VISA CREDIT", "UNIONPAY DEBIT", "MASTERCARD"};
  console->onDireRuzRequestSelectApplication(applications);
  env.runUntilIdle();
  ASSERT_FALSE(console->pickerSelectValue->isHidden());
  EXPECT_EQ(console->pickerSelectValue->numberOfRowsInComponent(0), 3);
  // Rows count from 0, so row 2 is MASTERCARD, and the same 2 is what selectApplication receives.
  console->pickerSelectValue->selectRow(2, 0);
  driver.tap(text("Picker_Confirm"));
  EXPECT_EQ(newCalls(), (Calls{"selectApplication 2"}));
  EXPECT_EQ(status(), text("Processing"));
  EXPECT_TRUE(console->pickerSelectValue->isHidden());

  // Confirming has hidden the picker, so cancelling needs a second request from the pad.
  console->onDireRuzRequestSelectApplication(applications);
  env.runUntilIdle();
  driver.tap(text("Picker_Cancel"));
  EXPECT_EQ(newCalls(), (Calls{"cancelSelectApplication"}));
  EXPECT_TRUE(console->pickerSelectValue->isHidden());
}

}  // namespace
