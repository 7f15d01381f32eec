// The unified console's alerts, picker and dispatcher: what each answer
// sends to the controller, the automatic answers by switches and loop
// mode, and a typed PIN kept out of the console log.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/foundation/text.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

using consoles::localizedText;

// Plays the person and the controller against the console: it raises an alert, a picker or a
// controller request, answers it by button text, tag or switch, and compares the calls that reach
// the fake controller. Requests travel from the callback through the dispatcher, which either
// answers by itself, according to the switches and isLoopTransaction, or leaves an alert or the
// picker on screen. What is being asked is kept in alertType, pickerType and
// pickerDataSourceArray, which several tests set or read directly. newCalls() is drained just
// before the step under test, so that earlier calls do not mix in. The class itself adds helpers
// for the expected amount call, for answering an alert and for choosing the transaction type.
class EmvDeviceConsoleAlertsTest : public EmvDeviceConsoleTest {
 protected:
  // The amount dictionary the console sends for `amount`.
  static std::string amountCall(const std::string& amount, const std::string& cashback, int type) {
    // Compared as text, so the order of the keys counts. Amounts are quoted strings and the type
    // is a bare number: for "20", "100" and 2 the dictionary starts with "amount":"20" and ends
    // with "transactionType":2.
    return R"(setAmount {"amount":")" + amount + R"(","cashbackAmount":")" + cashback +
           R"(","currencyCode":"368","currencyCharacters":[8,16,3],"transactionType":)" + std::to_string(type) + "}";
  }
  // Types `text` into the alert on top and presses the button with the key's text.
  void answer(const std::string& text, const std::string& buttonKey) {
    auto alert = topAlert();
    // A failed ASSERT leaves this helper only, not the test that called it; the test goes on to
    // its own checks.
    ASSERT_TRUE(alert);
    // An alert without a text field just has its button pressed.
    if (auto field = alert->textFieldAtIndex(0)) field->setText(text);
    driver.alert(localizedText(buttonKey));
  }
  void selectType(int type) {
    auto types = find<ui::SegmentedControl>("#10000");
    // When the control is not found the selection stays as it was, and the type in the expected
    // call shows the difference.
    if (types) types->setSelectedSegmentIndex(type);
  }
};

TEST_F(EmvDeviceConsoleAlertsTest, TheAmountAlertSendsTheTrimmedTextWithTheCashbackOfType2) {
  struct Case {
    const char* typed;
    int type;
    const char* sent;
    const char* cashback;
  } cases[] = {{" 12.5 ", ui::SegmentedControl::kNoSegment, "12.5", ""},
               {"\n 7 \t", 0, "7", ""},
               {"", 1, "0", ""},
               {"20", 2, "20", "100"},
               {"3.10", 6, "3.10", ""}};
  // The rows cover blanks, line breaks and tabs around the number, an empty field that is sent as
  // "0", and the cashback, which is "100" for type 2 and empty for the other types tried.
  for (const auto& c : cases) {
    selectType(c.type);
    newCalls();
    console->popUpAlertView_SetAmount();
    EXPECT_TRUE(logged("popUpAlertView_SetAmount"));
    answer(c.typed, "AlertBtnOk_SetAmount");
    // With no segment selected the index is negative, and the console must then send type 0.
    EXPECT_EQ(newCalls(), (Calls{amountCall(c.sent, c.cashback, c.type < 0 ? 0 : c.type)})) << c.typed;
    // The label shows the trimmed amount, the same text that was sent.
    EXPECT_EQ(console->lblAmount->text(), localizedText("Amount") + ": ¥ " + c.sent) << c.typed;
    EXPECT_FALSE(console->viewAmount->isHidden());
    EXPECT_TRUE(logged(std::string("numberString  : ") + c.sent)) << "an amount is logged as typed";
    EXPECT_EQ(topAlert(), nullptr) << "answered: gone";
  }
  // Spelled out in full once, since the loop takes the word from the string table on both sides
  // and would not notice it changing.
  EXPECT_EQ(console->lblAmount->text(), "Amount: ¥ 3.10");
}

TEST_F(EmvDeviceConsoleAlertsTest, TheSetAmountButtonSendsTheAutomaticAmountOrAsks) {
  selectType(2);
  console->switchIsAutoSetAmount->setOn(true);
  fake->setAmountAnswer = false;  // the automatic amount does not look at the answer
  newCalls();
  driver.tap("Set Amount");
  EXPECT_TRUE(logged("btnAction_SetAmount"));
  // The automatic amount is a fixed 123.45, but the transaction type is still read from the
  // control, so type 2 brings its cashback along.
  EXPECT_EQ(newCalls(), (Calls{amountCall("123.45", "100", 2)}));
  // The fake refused this amount, and still no alert may ask for another.
  EXPECT_EQ(topAlert(), nullptr);
  EXPECT_TRUE(logged(R"([[EmvDeviceController sharedController] setAmount:{"amount":"123.45","cashbackAmount":"100","currencyCode":"368","currencyCharacters":[8,16,3],"transactionType":2})"));

  console->switchIsAutoSetAmount->setOn(false);
  driver.tap("Set Amount");
  // Asking sends nothing; the controller hears of an amount only once the alert is answered.
  EXPECT_EQ(newCalls(), Calls{});
  ASSERT_TRUE(topAlert());
  EXPECT_EQ(topAlert()->title(), localizedText("AlertTitle_SetAmount"));
  EXPECT_EQ(topAlert()->textFieldAtIndex(0)->placeholder(), localizedText("AlertPlaceHolder_SetAmount"));
  EXPECT_EQ(topAlert()->textFieldAtIndex(0)->keyboardType(), ui::KeyboardType::DecimalPad);
  closeAlerts();
}

TEST_F(EmvDeviceConsoleAlertsTest, ARefusedAmountAsksAgainAndTheLabelKeepsIt) {
  fake->setAmountAnswer = false;
  newCalls();
  console->popUpAlertView_SetAmount();
  answer("99999", "AlertBtnOk_SetAmount");
  EXPECT_EQ(newCalls(), (Calls{amountCall("99999", "", 0)}));
  // The answered alert is gone by now, so whatever is on top was raised because of the refusal.
  auto again = topAlert();
  ASSERT_TRUE(again) << "the amount alert again";
  EXPECT_EQ(again->title(), localizedText("AlertTitle_SetAmount"));
  EXPECT_EQ(again, console->genericAlert);
  EXPECT_EQ(again->textFieldAtIndex(0)->text(), "") << "a new alert";
  EXPECT_EQ(console->alertType, "SetAmount");
  // The label is set although the controller refused, so it shows the amount last tried.
  EXPECT_EQ(console->lblAmount->text(), "Amount: ¥ 99999");

  // Cancelled: the controller's amount request is cancelled.
  driver.alert(localizedText("AlertCancel_SetAmount"));
  // Just the cancellation: the refused amount is not sent a second time.
  EXPECT_EQ(newCalls(), (Calls{"cancelSetAmount"}));
  EXPECT_EQ(status(), localizedText("Processing"));
  EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(EmvDeviceConsoleAlertsTest, ThePinAlertSendsWhatIsTypedAndNeverLogsIt) {
  newCalls();
  console->popUpAlertView_PinEntry();
  // Typed with blanks around it; the call below must hold the bare digits.
  answer(" 2468 ", "AlertBtnOk_PinEntry");
  EXPECT_EQ(newCalls(), (Calls{"sendPinEntryResult 2468"}));
  EXPECT_TRUE(logged("numberString  : ****"));
  // Goes through every line and not just the masked one, so that the digits cannot slip out
  // through another message, such as one that logs the call.
  for (const auto& line : consoleLines) EXPECT_EQ(line.find("2468"), std::string::npos) << line;

  // An empty field sends "0" (the controller refuses it) and does not ask again.
  console->popUpAlertView_PinEntry();
  answer("", "AlertBtnOk_PinEntry");
  EXPECT_EQ(newCalls(), (Calls{"sendPinEntryResult 0"}));
  EXPECT_EQ(topAlert(), nullptr);

  console->popUpAlertView_PinEntry();
  // Digits are typed before cancelling to show that they are dropped: the cancellation goes out
  // alone.
  answer("1234", "AlertCancel_PinEntry");
  EXPECT_EQ(newCalls(), (Calls{"cancelPinEntry"}));
  EXPECT_EQ(status(), localizedText("Processing"));
}

TEST_F(EmvDeviceConsoleAlertsTest, TheFinalConfirmButtonsSendYesAndNo) {
  const std::pair<const char*, const char*> cases[] = {{"AlertBtnOk_FinalConfirm", "sendFinalConfirmResult YES"},
                                                       {"AlertCancel_FinalConfirm", "sendFinalConfirmResult NO"}};
  for (const auto& [button, call] : cases) {
    // Empties the status so that "Processing" in the second round comes from that round's button
    // and is not left over from the first.
    console->setGeneralText("");
    console->popUpAlertView_FinalConfirm();
    EXPECT_EQ(topAlert()->message(), localizedText("AlertMsg_FinalConfirm"));
    // Drained after the alert is up, so the comparison covers the button press alone.
    newCalls();
    driver.alert(localizedText(button));
    EXPECT_EQ(newCalls(), (Calls{call})) << button;
    EXPECT_EQ(status(), localizedText("Processing")) << button;
  }
}

TEST_F(EmvDeviceConsoleAlertsTest, HidingAnAlertSendsNothing) {
  // Pointers to the three methods, which share one signature, let a single body check each alert.
  for (auto show : {&EmvDevice_ViewController::popUpAlertView_SetAmount, &EmvDevice_ViewController::popUpAlertView_PinEntry,
                    &EmvDevice_ViewController::popUpAlertView_FinalConfirm}) {
    ((*console).*show)();
    ASSERT_TRUE(topAlert());
    newCalls();
    // Hiding is not the same as cancelling: neither a cancellation nor a "NO" may reach the
    // controller.
    console->hideAlertView();
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(newCalls(), Calls{});
  }
}

TEST_F(EmvDeviceConsoleAlertsTest, TheResultAlertResetsTheScreenAndAnotherTitleIsOnlyDismissed) {
  console->setGeneralText("Transaction Result - 2");
  // The title matches none of the alerts the console knows, so its button must leave the screen,
  // including the status set above, as it is.
  console->popUpAlertView_General("Something else", "message", "Fine");
  driver.alert("Fine");
  EXPECT_EQ(status(), "Transaction Result - 2");
  EXPECT_TRUE(logged("alertView clickedButtonAtIndex"));

  console->lblAmount->setText("Amount: ¥ 1");
  // The amount has to be visible first, otherwise finding it hidden at the end would not prove a
  // reset.
  console->showAmountView();
  console->popUpAlertView_General(localizedText("TransactionResult"), "declined", localizedText("AlertBtnOk_General"));
  EXPECT_TRUE(logged("popUpAlertView_General"));
  driver.alert(localizedText("AlertBtnOk_General"));
  EXPECT_EQ(status(), "");
  EXPECT_TRUE(console->viewAmount->isHidden());
  // Nothing was drained in this test, so the count runs from the opening of the console and shows
  // that neither alert sent anything.
  EXPECT_EQ(newCalls().size(), 2u) << "set-up's two calls only";
}

// The handler tells the alerts by their titles and the buttons by their
// texts: those of the string table must tell them apart.
TEST_F(EmvDeviceConsoleAlertsTest, TheStringTableTellsTheAlertsAndTheirButtonsApart) {
  const std::set<std::string> titles = {localizedText("AlertTitle_SetAmount"), localizedText("AlertTitle_PinEntry"),
                                        localizedText("AlertTitle_FinalConfirm"), localizedText("TransactionResult")};
  // A set drops equal entries, so a size of four means that no two titles are the same.
  EXPECT_EQ(titles.size(), 4u);
  for (const char* alert : {"SetAmount", "PinEntry", "FinalConfirm"}) {
    const std::string ok = localizedText(std::string("AlertBtnOk_") + alert);
    const std::string cancel = localizedText(std::string("AlertCancel_") + alert);
    EXPECT_NE(ok, cancel) << alert;
    // A text equal to its own key would mean that the key has no entry in the table.
    EXPECT_NE(ok, std::string("AlertBtnOk_") + alert) << "in the table";
    EXPECT_NE(cancel, std::string("AlertCancel_") + alert) << "in the table";
  }
}

TEST_F(EmvDeviceConsoleAlertsTest, ThePickerConfirmsTheSelectedRowOrSaysThereIsNone) {
  auto panel = console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel);
  console->pickerType = "SelectApplication";
  // Shown without any rows set, so the confirm button has nothing to pick from.
  console->showPickerView();
  newCalls();
  driver.tap("#1000");
  EXPECT_EQ(status(), "No picker value available to select.");
  EXPECT_EQ(newCalls(), Calls{});
  EXPECT_FALSE(panel->isHidden()) << "nothing more happens";

  console->pickerType = "SelectApplication";
  console->pickerDataSourceArray = {"VISA", "UNIONPAY", "MASTERCARD"};
  console->showPickerView();
  ASSERT_FALSE(panel->isHidden());
  // Rows count from 0: row 2 of component 0 is MASTERCARD, and the same 2 goes to the controller
  // as the application's index.
  ASSERT_TRUE(console->pickerSelectValue->spinTo(2, 0));
  EXPECT_TRUE(logged("pickerView didSelectRow: 2"));
  driver.tap("#1000");
  EXPECT_EQ(newCalls(), (Calls{"selectApplication 2"}));
  EXPECT_EQ(status(), localizedText("Processing"));
  EXPECT_TRUE(panel->isHidden());
  // Type and rows are emptied after the answer, so the next picker does not start with this one's.
  EXPECT_TRUE(console->pickerType.empty());
  EXPECT_TRUE(console->pickerDataSourceArray.empty());
}

TEST_F(EmvDeviceConsoleAlertsTest, ThePickerCancelsAndAPickerOfAnotherTypeIsAnError) {
  auto panel = console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel);
  struct Case {
    const char* type;
    std::vector<std::string> rows;
    int button;
    Calls calls;
    bool error;
  } cases[] = {{"SelectApplication", {"VISA"}, 1001, {"cancelSelectApplication"}, false},
               {"SelectApplication", {}, 1001, {}, false},
               {"SelectAccount", {"SAVINGS"}, 1001, {}, true},
               {"SelectAccount", {"SAVINGS"}, 1000, {}, true}};
  // Button 1001 cancels and 1000 confirms. Cancelling an application picker reaches the controller
  // only if it had rows, and a type the console does not handle is logged as an error whichever
  // button is pressed.
  for (const auto& c : cases) {
    // logged() searches the lines gathered so far, so the log is cleared to keep one row's error
    // from counting for the next.
    consoleLines.clear();
    console->setGeneralText("");
    console->pickerType = c.type;
    console->pickerDataSourceArray = c.rows;
    console->showPickerView();
    newCalls();
    driver.tap("#" + std::to_string(c.button));
    EXPECT_EQ(newCalls(), c.calls) << c.type << c.button;
    EXPECT_EQ(logged("UI implementation error."), c.error) << c.type << c.button;
    // The panel closes in all four rows, even after an error, unlike confirming an application
    // picker that has no rows, which leaves it open.
    EXPECT_TRUE(panel->isHidden()) << c.type << c.button;
    EXPECT_EQ(status(), localizedText("Processing")) << c.type << c.button;
  }
}

// ---- The dispatcher ----

struct DispatchCase {
  const char* name;
  // Pointers to members and not switches, so that the table can be written once and applied to
  // whichever console is open when the case runs.
  std::vector<std::shared_ptr<ui::Switch> EmvDevice_ViewController::*> switchesOn;
  bool loop;
  // Makes the request on the delegate; `callback` below names the same request for play().
  std::function<void(EmvDeviceControllerDelegate&)> request;
  EmvDeviceControllerDelegate::Callback callback;
  // Compared as a whole, so an empty list means that nothing may be sent.
  std::vector<std::string> calls;
  // The title key of the alert asked, "picker", or "" for none.
  std::string asks;
  // Left empty, the status is not checked for that case.
  std::string statusText;
};

TEST_F(EmvDeviceConsoleAlertsTest, TheDispatcherAnswersByTheSwitchesAndLoopMode) {
  using C = EmvDevice_ViewController;
  using D = EmvDeviceControllerDelegate;
  const auto amount = [](D& d) { d.onEmvDeviceRequestSetAmount(); };
  const auto apps = [](D& d) { d.onEmvDeviceRequestSelectApplication(platform::Value::array({"VISA", "UNIONPAY"})); };
  // An empty list of applications is a case of its own: there is nothing to select and nothing to
  // show.
  const auto noApps = [](D& d) { d.onEmvDeviceRequestSelectApplication(platform::Value::array()); };
  const auto pin = [](D& d) { d.onEmvDeviceRequestPinEntry(); };
  const auto confirm = [](D& d) { d.onEmvDeviceRequestFinalConfirm(); };
  const auto online = [](D& d) { d.onEmvDeviceRequestOnlineProcess("8A023030"); };
  const std::string autoAmount = amountCall("123.45", "", 0);
  // Read together, the rows give the order of precedence. A switch answers its own request; loop
  // mode alone answers the application (index 0) and the final confirmation, but still asks for
  // amount and PIN. Bypassing the PIN wins over entering it when both are on. An online request
  // raises no alert: it goes to the simulator if that switch is on, is dropped if sending is
  // switched off, and is otherwise answered with the TLV it came with.
  const std::vector<DispatchCase> cases = {
      {"amount auto", {&C::switchIsAutoSetAmount}, false, amount, Callback::onEmvDeviceRequestSetAmount, {autoAmount}, "", ""},
      {"amount by hand in a loop", {}, true, amount, Callback::onEmvDeviceRequestSetAmount, {}, "AlertTitle_SetAmount", ""},
      {"amount by hand", {}, false, amount, Callback::onEmvDeviceRequestSetAmount, {}, "AlertTitle_SetAmount", ""},
      {"application auto", {&C::switchIsAutoSelectApplication}, false, apps,
       Callback::onEmvDeviceRequestSelectApplication, {"selectApplication 0"}, "", "Auto select first application"},
      {"application in a loop", {}, true, apps, Callback::onEmvDeviceRequestSelectApplication, {"selectApplication 0"}, "", ""},
      {"no application", {}, false, noApps, Callback::onEmvDeviceRequestSelectApplication, {}, "", ""},
      {"application by hand", {}, false, apps, Callback::onEmvDeviceRequestSelectApplication, {}, "picker", ""},
      {"PIN bypassed before entered", {&C::switchIsAutoBypassEmvFlowPin, &C::switchIsAutoEnterPin}, false, pin,
       Callback::onEmvDeviceRequestPinEntry, {"bypassPinEntry"}, "", ""},
      {"PIN auto", {&C::switchIsAutoEnterPin}, false, pin, Callback::onEmvDeviceRequestPinEntry, {"sendPinEntryResult 3619"}, "", ""},
      {"PIN by hand even in a loop", {}, true, pin, Callback::onEmvDeviceRequestPinEntry, {}, "AlertTitle_PinEntry", ""},
      {"confirm auto", {&C::switchIsAutoFinalConfirm}, false, confirm, Callback::onEmvDeviceRequestFinalConfirm,
       {"sendFinalConfirmResult YES"}, "", "Auto final confirm"},
      {"confirm in a loop", {}, true, confirm, Callback::onEmvDeviceRequestFinalConfirm, {"sendFinalConfirmResult YES"}, "", ""},
      {"confirm by hand", {}, false, confirm, Callback::onEmvDeviceRequestFinalConfirm, {}, "AlertTitle_FinalConfirm", ""},
      {"online to the simulator", {&C::switchIsConnectToSimulatorServer}, false, online,
       Callback::onEmvDeviceRequestOnlineProcess, {}, "", ""},
      {"online to the simulator, silent", {&C::switchIsConnectToSimulatorServer, &C::switchIsNotSendOnlineProcessResult},
       false, online, Callback::onEmvDeviceRequestOnlineProcess, {}, "", ""},
      {"online approved", {}, false, online, Callback::onEmvDeviceRequestOnlineProcess, {"sendOnlineProcessResult 8A023030"}, "", ""},
      {"online silent", {&C::switchIsNotSendOnlineProcessResult}, false, online, Callback::onEmvDeviceRequestOnlineProcess, {}, "", ""},
  };
  for (const auto& c : cases) {
    // Removes an alert left by the previous case, which topAlert() would otherwise report for this
    // one.
    closeAlerts();
    open();
    // All seven switches are turned off before the case's own are turned on, so the result does
    // not depend on what open() leaves set.
    for (const auto& toggle : {&C::switchIsAutoSetAmount, &C::switchIsAutoSelectApplication, &C::switchIsAutoEnterPin,
                               &C::switchIsAutoBypassEmvFlowPin, &C::switchIsAutoFinalConfirm,
                               &C::switchIsNotSendOnlineProcessResult, &C::switchIsConnectToSimulatorServer})
      ((*console).*toggle)->setOn(false);
    for (const auto& toggle : c.switchesOn) ((*console).*toggle)->setOn(true);
    console->isLoopTransaction = c.loop;
    // Drops the calls made while opening the console, so that only the dispatcher's answer is
    // compared.
    newCalls();
    play(c.callback, c.request);
    EXPECT_EQ(newCalls(), c.calls) << c.name;
    auto alert = topAlert();
    if (c.asks.empty() || c.asks == "picker") {
      EXPECT_EQ(alert, nullptr) << c.name;
    } else {
      ASSERT_TRUE(alert) << c.name;
      EXPECT_EQ(alert->title(), localizedText(c.asks)) << c.name;
    }
    const bool pickerShown = !console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel)->isHidden();
    // Checked for every case, so a picker that appears where an alert or an automatic answer was
    // due fails as well.
    EXPECT_EQ(pickerShown, c.asks == "picker") << c.name;
    if (pickerShown) {
      EXPECT_EQ(console->pickerType, "SelectApplication");
      // The rows are the application names from the request, in the order given, because the
      // selected row number is sent back as the index.
      EXPECT_EQ(console->pickerDataSourceArray, (std::vector<std::string>{"VISA", "UNIONPAY"}));
    }
    if (!c.statusText.empty()) {
      EXPECT_EQ(status(), c.statusText) << c.name;
    }
    if (c.asks == "AlertTitle_SetAmount" && !c.loop) {
      EXPECT_EQ(console->alertType, "SetAmount") << c.name;
    }
    EXPECT_TRUE(logged("handleUserInput - " + console->currentCallbackName)) << c.name;
    if (c.callback == Callback::onEmvDeviceRequestOnlineProcess && console->switchIsConnectToSimulatorServer->isOn()) {
      // No call goes to the controller in the simulator cases, so this is the evidence that the
      // request was taken up: its TLV is held by the link to the simulator, whether or not sending
      // the result is switched off.
      EXPECT_EQ(console->simulatorServerLink()->tempOnlineProcessTlv(), "8A023030") << c.name;
    }
  }
  closeAlerts();
}

}  // namespace
