#include "app/widgets/number_text_field.h"

#include <algorithm>

#include "app/screens/global_info_ui.h"
#include "app/widgets/money_text_field.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/progress_hud.h"
#include "server/models/yuan_amount.h"

namespace {

namespace text = platform::text;

constexpr std::string_view kYuan = "￥";

std::string withoutYuan(std::string_view s) { return text::replaceAll(s, kYuan, ""); }

// What the decimal keypad types: digits and one point at most.
bool isKeypadNumber(std::string_view number) {
  return number.find_first_not_of("0123456789.") == std::string_view::npos &&
         std::count(number.begin(), number.end(), '.') <= 1;
}

// An amount as it is typed, on its way: a keypad number with no more than
// two digits after its point. An amount is sent in whole fen: a third
// decimal would be cut off in the request while the field, rounding,
// showed another amount.
bool isAmountOnItsWay(std::string_view amount) {
  const auto point = amount.find('.');
  return isKeypadNumber(amount) &&
         (point == std::string_view::npos || amount.size() - point - 1 <= 2);
}

// Whether the field's message is on screen now.
bool showsMessage(const std::string& message) {
  for (const auto& window : ui::Application::shared()->windows()) {
    if (!window) continue;
    for (const auto& hud : ui::ProgressHUD::allShown(*window)) {
      if (hud->labelText() == message) return true;
    }
  }
  return false;
}

// Refuses a change: an amount field says so (once while its message is up),
// a number field as the keypad does, silently.
bool refuse(ui::TextField& field) {
  if (dynamic_cast<MoneyTextField*>(&field) && !showsMessage(MoneyTextField::kWrongAmount))
    GlobalInfoUI::showErrorMsg(MoneyTextField::kWrongAmount);
  return false;
}

}  // namespace

bool NumberTextFieldDelegate::textFieldShouldChangeCharactersInRange(
    ui::TextField& field, ui::Range range, const std::string& replacement) {
  if (replacement.empty()) return true;
  const bool amount = dynamic_cast<MoneyTextField*>(&field) != nullptr;
  if (replacement == ".") {
    if (text::contains(field.text(), ".")) return refuse(field);
    // The point goes at the caret: the digits after it become decimals.
    if (amount && !isAmountOnItsWay(withoutYuan(
                      text::utf16Replace(field.text(), range.location, range.length, "."))))
      return refuse(field);
    return true;
  }

  // Typing always adds at the end, whatever the caret.
  const std::string candidate = withoutYuan(field.text() + replacement);
  if (!isKeypadNumber(candidate) || (amount && !isAmountOnItsWay(candidate))) return refuse(field);
  auto* numberField = dynamic_cast<NumberTextField*>(&field);
  const double maximum = numberField ? text::doubleValue(numberField->maxNumber()) : 0;
  if (text::doubleValue(candidate) - maximum > 0) return refuse(field);
  field.setText(candidate);
  return false;
}

void NumberTextFieldDelegate::textFieldDidBeginEditing(ui::TextField& field) {
  if (!dynamic_cast<MoneyTextField*>(&field)) return;
  if (MoneyTextField::fenOf(field.text()) == 0) field.setText("");
}

bool NumberTextFieldDelegate::textFieldShouldEndEditing(ui::TextField& field) {
  if (dynamic_cast<MoneyTextField*>(&field)) {
    // A text that holds no amount stays as it is, for its form to refuse.
    if (const auto fen = MoneyTextField::fenOf(field.text()))
      field.setText(*fen == 0 ? std::string() : std::string(kYuan) + yuanTextOfFen(*fen));
  } else if (auto* numberField = dynamic_cast<NumberTextField*>(&field)) {
    field.setText(text::replaceAll(field.text(), " ", ""));
    const double value = text::doubleValue(field.text());
    if (value == 0 || value < text::doubleValue(numberField->minNumber())) {
      field.setText("");
    } else {
      field.setText(platform::format("%0.0f", value));
    }
  }
  return true;
}

NumberTextField::NumberTextField() = default;

NumberTextField::NumberTextField(ui::Rect frame) : CustomTextField(frame) {}

void NumberTextField::drawRect(ui::Rect) {
  if (keyboardType() == ui::KeyboardType::Default) setKeyboardType(ui::KeyboardType::DecimalPad);
  if (!obj_) obj_ = std::make_shared<NumberTextFieldDelegate>();
  setDelegate(obj_);
}

bool NumberTextField::becomeFirstResponder() {
  if (!isFirstResponder()) drawRect(bounds());
  return CustomTextField::becomeFirstResponder();
}

void NumberTextField::didMoveToWindow() {
  CustomTextField::didMoveToWindow();
  if (window()) drawRect(bounds());
}
