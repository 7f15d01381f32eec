#include "app/widgets/number_text_field.h"

#include "app/widgets/money_text_field.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"

namespace {

namespace text = platform::text;

constexpr std::string_view kYuan = "￥";

std::string withoutYuan(std::string_view s) { return text::replaceAll(s, kYuan, ""); }

// An amount is sent in whole fen: a third decimal would be cut off in the
// request while the field, rounding, showed another amount.
bool isWholeFen(std::string_view amount) {
  const auto point = amount.find('.');
  return point == std::string_view::npos || text::utf16Length(amount.substr(point + 1)) <= 2;
}

}  // namespace

bool NumberTextFieldDelegate::textFieldShouldChangeCharactersInRange(
    ui::TextField& field, ui::Range range, const std::string& replacement) {
  if (replacement.empty()) return true;
  const bool amount = dynamic_cast<MoneyTextField*>(&field) != nullptr;
  if (replacement == ".") {
    if (text::contains(field.text(), ".")) return false;
    // The point goes at the caret: the digits after it become decimals.
    return !amount ||
           isWholeFen(withoutYuan(text::utf16Replace(field.text(), range.location, range.length, ".")));
  }

  // Typing always adds at the end, whatever the caret.
  const std::string candidate = withoutYuan(field.text() + replacement);
  if (amount && !isWholeFen(candidate)) return false;
  auto* numberField = dynamic_cast<NumberTextField*>(&field);
  const double maximum = numberField ? text::doubleValue(numberField->maxNumber()) : 0;
  if (text::doubleValue(candidate) - maximum > 0) return false;
  field.setText(candidate);
  return false;
}

void NumberTextFieldDelegate::textFieldDidBeginEditing(ui::TextField& field) {
  if (!dynamic_cast<MoneyTextField*>(&field)) return;
  if (text::doubleValue(withoutYuan(field.text())) * 100 == 0) field.setText("");
}

bool NumberTextFieldDelegate::textFieldShouldEndEditing(ui::TextField& field) {
  if (dynamic_cast<MoneyTextField*>(&field)) {
    const double value = text::doubleValue(withoutYuan(field.text()));
    const std::string formatted = platform::format("￥%.2f", value);
    field.setText(text::doubleValue(withoutYuan(formatted)) == 0 ? std::string() : formatted);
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
