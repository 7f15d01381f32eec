// The consoles' alerts and application picker: the one alert slot, the
// entered text, the answer handler that tells the alerts by their titles,
// the picker's confirm and cancel, and the loop mode's cut of the log.
#include <memory>

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/alert.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/test_console.h"

namespace {

using consoles::localizedText;

// What a PIN looks like in the console log.
constexpr const char* kMaskedPin = "****";

}  // namespace

// ---- Alerts ----

void TestConsole::popUpAlertView_General(const std::string& title, const std::string& alertMsg,
                                         const std::string& cancelBtnText) {
  willShowAlert();
  consoleLog("popUpAlertView_General");
  alertWait_.end();  // the alert in the slot is replaced
  genericAlert = std::make_shared<ui::AlertView>(
      title, alertMsg, std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()), cancelBtnText);
  genericAlert->show();
}

namespace {

// An alert asking for one number: a plain text field with a decimal pad.
std::shared_ptr<ui::AlertView> numberAlert(const std::string& titleKey, const std::string& cancelKey,
                                           const std::string& okKey, const std::string& placeholderKey,
                                           std::weak_ptr<ui::AlertViewDelegate> delegate) {
  // The delegate arrives as a weak reference because the console owns the alert through
  // genericAlert; a strong reference back would keep both alive.
  auto alert = std::make_shared<ui::AlertView>(localizedText(titleKey), "", std::move(delegate),
                                               localizedText(cancelKey), std::vector<std::string>{localizedText(okKey)});
  // alertEnteredText() reads only alerts of this style, so an alert without it would answer with
  // an empty text.
  alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
  // Without a field the alert is still returned and can be shown, just without placeholder, keypad
  // and font.
  if (auto field = alert->textFieldAtIndex(0)) {
    field->setPlaceholder(localizedText(placeholderKey));
    field->setKeyboardType(ui::KeyboardType::DecimalPad);
    field->setFont(ui::Font::system(15));
  }
  return alert;
}

}  // namespace

// Shows the alert and returns at once. The answer comes later through
// alertViewClickedButtonAtIndex(), which knows this alert by its localized title and passes the
// amount to answerSetAmountAlert().
void TestConsole::popUpAlertView_SetAmount() {
  willShowAlert();
  consoleLog("popUpAlertView_SetAmount");
  genericAlert = numberAlert("AlertTitle_SetAmount", "AlertCancel_SetAmount", "AlertBtnOk_SetAmount",
                             "AlertPlaceHolder_SetAmount",
                             std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()));
  // Held until this alert is answered or another alert takes over the slot's wait.
  alertWait_ = platform::Work::forPerson("the console's alert waits for the amount");
  genericAlert->show();
}

// Built like the amount alert and answered the same way, through its title, but the field is made
// secure before the alert is shown.
void TestConsole::popUpAlertView_PinEntry() {
  willShowAlert();
  consoleLog("popUpAlertView_PinEntry");
  genericAlert = numberAlert("AlertTitle_PinEntry", "AlertCancel_PinEntry", "AlertBtnOk_PinEntry",
                             "AlertPlaceHolder_PinEntry",
                             std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()));
  // The typed PIN shows as dots, never as its digits.
  if (auto field = genericAlert->textFieldAtIndex(0)) field->setSecureTextEntry(true);
  // The controller holds the wait for this PIN ("... waits for the PIN on
  // the phone"): the alert adds no second entry for it.
  alertWait_.end();
  genericAlert->show();
}

// This alert has no text field: the answer is only which button was pressed, and
// answerFinalConfirmAlert() gets it as true or false.
void TestConsole::popUpAlertView_FinalConfirm() {
  willShowAlert();
  consoleLog("popUpAlertView_FinalConfirm");
  genericAlert = std::make_shared<ui::AlertView>(
      localizedText("AlertTitle_FinalConfirm"), localizedText("AlertMsg_FinalConfirm"),
      std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()), localizedText("AlertCancel_FinalConfirm"),
      std::vector<std::string>{localizedText("AlertBtnOk_FinalConfirm")});
  // The reader's wait ended with its request: the alert holds the wait for
  // the tester's answer.
  alertWait_ = platform::Work::forPerson("the console's alert waits for the final confirmation");
  genericAlert->show();
}

// Reads the alert in the slot, whichever alert the click handler was given. " 12 " gives "12" and
// a blank entry gives "0", so an empty result means that there was no field to read, not that
// nothing was typed.
std::string TestConsole::alertEnteredText() {
  if (!genericAlert || genericAlert->alertViewStyle() != ui::AlertViewStyle::PlainTextInput) return {};
  auto field = genericAlert->textFieldAtIndex(0);
  if (!field) return {};
  std::string text = platform::text::trim(field->text());
  if (text.empty()) text = "0";
  // Only the log line is masked; the caller still gets the text as typed. The check goes by the
  // localized title, so the PIN alert must keep the title key it was built with.
  const bool isPin = genericAlert->title() == localizedText("AlertTitle_PinEntry");
  consoleLog(platform::format("numberString  : %@", isPin ? std::string(kMaskedPin) : text));
  return text;
}

// Finds the alert's purpose by comparing its title with the localized titles, so the alert must be
// built from the same keys. A title that matches none is only dismissed. The wait ends only if the
// alert is the one in the slot: a late answer to a replaced alert must not end the wait of its
// successor.
void TestConsole::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
  consoleLog("alertView clickedButtonAtIndex");
  // Answered: the value is typed or refused.
  if (genericAlert.get() == &alert) alertWait_.end();
  const std::string& title = alert.title();
  const std::string button = alert.buttonTitleAtIndex(buttonIndex);
  if (title == localizedText("AlertTitle_SetAmount")) {
    // Only the OK button's text confirms; every other button counts as a refusal.
    const bool confirmed = button == localizedText("AlertBtnOk_SetAmount");
    // The field is read only on a confirmation, so a refused entry is passed on as an empty string
    // and its text is not logged.
    answerSetAmountAlert(confirmed, confirmed ? alertEnteredText() : std::string());
  } else if (title == localizedText("AlertTitle_PinEntry")) {
    const bool confirmed = button == localizedText("AlertBtnOk_PinEntry");
    answerPinEntryAlert(confirmed, confirmed ? alertEnteredText() : std::string());
  } else if (title == localizedText("AlertTitle_FinalConfirm")) {
    answerFinalConfirmAlert(button == localizedText("AlertBtnOk_FinalConfirm"));
  } else if (title == localizedText("TransactionResult")) {
    answerTransactionResultAlert();
  }
  // Dismissed last, after the branches above have read the text field.
  alert.dismissWithClickedButtonIndex(buttonIndex, true);
}

// ---- Picker ----

void TestConsole::btnAction_SelectPickerValue_Confirm() {
  consoleLog("btnAction_SelectPickerValue_Confirm");
  // With no list there is nothing to answer: the controller is not called and the picker is left
  // as it is.
  if (pickerDataSourceArray.empty()) {
    setGeneralText("No picker value available to select.");
    return;
  }
  // Without a picker view the first row counts as selected.
  const int row = pickerSelectValue ? pickerSelectValue->selectedRowInComponent(0) : 0;
  if (pickerType == kPickerTypeSelectApplication) {
    // A negative row means that nothing is selected and becomes 0: row -1 selects the first
    // application, row 2 is sent as 2.
    controllerSelectApplication(row < 0 ? 0 : row);
  } else {
    consoleLog("UI implementation error.");
  }
  // Type and list are cleared once the choice is sent, so a second press stops at the empty-list
  // check above and sends no second choice.
  pickerType.clear();
  pickerDataSourceArray.clear();
  hidePickerView();
  setGeneralText(localizedText("Processing"));
}

// Unlike the confirm button, this one hides the picker even when the list is empty; the controller
// is told only when an application list was up.
void TestConsole::btnAction_SelectPickerValue_Cancel() {
  consoleLog("btnAction_SelectPickerValue_Cancel");
  if (!pickerDataSourceArray.empty()) {
    if (pickerType == kPickerTypeSelectApplication) {
      controllerCancelSelectApplication();
    } else {
      consoleLog("UI implementation error.");
    }
  }
  hidePickerView();
  setGeneralText(localizedText("Processing"));
}

// Keeps no state: the confirm button asks the picker itself for the selected row.
void TestConsole::pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int /*component*/) {
  consoleLog(platform::format("pickerView didSelectRow: %d", row));
}

// ---- Results ----

void TestConsole::cutDebugLogInLoopMode(int transactionCount) {
  // The length is counted in UTF-16 units, and a log of exactly kLoopDebugLogLimit is still left
  // alone.
  if (!txtDebugMessage || platform::text::utf16Length(txtDebugMessage->text()) <= kLoopDebugLogLimit) return;
  // The whole log is replaced by this one line, not shortened.
  txtDebugMessage->setText(platform::format("****** Transaction count: %d ******\n", transactionCount));
}

// The caller passes its own controller's codes for the three outcomes, so consoles with different
// numbering can share the counting. With 1, 2 and 3 for approved, declined and terminated, a
// result of 9 raises loopCounter_TransactionOther.
void TestConsole::countTransactionResult(int result, int approved, int declined, int terminated) {
  if (result == declined) {
    ++loopCounter_TransactionDeclined;
  } else if (result == terminated) {
    ++loopCounter_TransactionTerminated;
  } else if (result == approved) {
    ++loopCounter_TransactionApproved;
    if (isLoopTransaction && isDebugLogEnabled())
      putOnTopOfDebugLog(platform::format("****** Approved count: %d ******\n", loopCounter_TransactionApproved));
  } else {
    ++loopCounter_TransactionOther;
  }
  consoleLog(platform::format("loopCounter_TransactionApproved  : %d", loopCounter_TransactionApproved));
  consoleLog(platform::format("loopCounter_TransactionDeclined  : %d", loopCounter_TransactionDeclined));
  consoleLog(platform::format("loopCounter_TransactionTerminated: %d", loopCounter_TransactionTerminated));
  consoleLog(platform::format("loopCounter_TransactionOther     : %d", loopCounter_TransactionOther));
  // The total is only read here; it must be raised before this call for the screen to include the
  // present transaction.
  if (lblTransactionCount) lblTransactionCount->setText(platform::format("%d", totalLoopTransactionCount));
  setGeneralText(platform::format("Transaction Result - %d\nCompleted Transaction Count: %d\nApproved count: %d",
                                  result, totalLoopTransactionCount, loopCounter_TransactionApproved));
  // Comes after the approved line, so in a logged loop an approved transaction adds two lines and
  // any other result one.
  if (isLoopTransaction && isDebugLogEnabled())
    putOnTopOfDebugLog(platform::format("****** Transaction count: %d ******\n", totalLoopTransactionCount));
}
