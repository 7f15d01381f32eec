// The PIN pad console's answers to its alerts and its picker, and the
// values an amount goes with: no cashback, the currency "840" with the
// characters 18, 37, 26, transaction type 6. The pad takes the PIN on its
// own keypad, so no flow of this console asks for it in an alert.
#include "readers/first_vendor/consoles/dire_ruz_console.h"

#include <vector>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_platform.h"

std::string DireRuz_ViewController::getCurrencyCode() {
  const std::string currencyCode = "840";
  consoleLog(platform::format("currencyCode: %@", currencyCode));
  return currencyCode;
}

platform::Value DireRuz_ViewController::getCurrencyCharacterArray() const { return platform::Value{18, 37, 26}; }

void DireRuz_ViewController::sendAmount(const std::string& amount) {
  std::vector<int> characters;
  for (const auto& character : getCurrencyCharacterArray())
    characters.push_back(static_cast<int>(platform::asInt64(character)));
  // The pad takes the amount at once; its refusal comes as an error.
  controller_->setAmount(amount, std::string(), getCurrencyCode(), kTransactionType, characters);
}

void DireRuz_ViewController::answerSetAmountAlert(bool confirmed, const std::string& enteredText) {
  if (!confirmed) {
    setGeneralText(consoles::localizedText("Processing"));
    controller_->cancelSetAmount();
    return;
  }
  sendAmount(enteredText);
  if (lblAmount) lblAmount->setText(platform::format("%@: ¥ %@", consoles::localizedText("Amount"), enteredText));
  showAmountView();
}

void DireRuz_ViewController::answerFinalConfirmAlert(bool confirmed) {
  setGeneralText(consoles::localizedText("Processing"));
  controller_->sendFinalConfirmResult(confirmed);
}

void DireRuz_ViewController::controllerSelectApplication(int index) { controller_->selectApplication(index); }

void DireRuz_ViewController::controllerCancelSelectApplication() { controller_->cancelSelectApplication(); }
