#include "app/widgets/money_text_field.h"

#include "app/widgets/field_text_color.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"

MoneyTextField::MoneyTextField() { setTextColor(fieldTextColor()); }

MoneyTextField::MoneyTextField(ui::Rect frame) : NumberTextField(frame) {
  setTextColor(fieldTextColor());
}

void MoneyTextField::drawRect(ui::Rect rect) {
  NumberTextField::drawRect(rect);
  if (keyboardType() == ui::KeyboardType::Default) setKeyboardType(ui::KeyboardType::DecimalPad);
}

std::int32_t MoneyTextField::money() const {
  namespace text = platform::text;
  const double value = text::doubleValue(text::replaceAll(this->text(), "￥", ""));
  // Printing with six decimals first rounds away the binary error of the
  // product (19.99 * 100 = 1998.9999999999998 prints as 1999.000000).
  return text::intValue(platform::format("%f", value * 100));
}
