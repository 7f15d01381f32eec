/*
 * Reads the field's text as an amount in whole fen, using integers throughout. fenOf does the
 * parsing, and both money and hasPayableAmount rest on it, so the value handed out and the check
 * agree on what counts as an amount.
 */
#include "app/widgets/money_text_field.h"

#include <limits>

#include "app/widgets/field_text_color.h"
#include "platform/foundation/text.h"

MoneyTextField::MoneyTextField() { setTextColor(fieldTextColor()); }

MoneyTextField::MoneyTextField(ui::Rect frame) : NumberTextField(frame) {
  setTextColor(fieldTextColor());
}

void MoneyTextField::drawRect(ui::Rect rect) {
  NumberTextField::drawRect(rect);
  // Only the default keyboard is replaced; one chosen by a screen stays.
  if (keyboardType() == ui::KeyboardType::Default) setKeyboardType(ui::KeyboardType::DecimalPad);
}

std::optional<std::int64_t> MoneyTextField::fenOf(std::string_view text) {
  const std::string amount = platform::text::replaceAll(text, "￥", "");
  const std::size_t point = amount.find('.');
  // Without a point, find gives npos and the whole text is taken. In "1.2.3" the second point
  // falls into the decimals and fails the digit check.
  const std::string_view whole = std::string_view(amount).substr(0, point);
  const std::string_view decimals =
      point == std::string::npos ? std::string_view() : std::string_view(amount).substr(point + 1);
  auto digitsOnly = [](std::string_view s) {
    return s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digitsOnly(whole) || !digitsOnly(decimals) || decimals.size() > 2) return std::nullopt;
  if (whole.empty() && decimals.empty()) return std::nullopt;

  // Read in fen, exactly: no binary fraction on the way.
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  std::int64_t fen = 0;
  auto add = [&](char digit) {
    const int d = digit - '0';
    // Tested before multiplying, so the sum cannot overflow; once at the limit it stays there for
    // the remaining digits.
    fen = fen > (kMost - d) / 10 ? kMost : fen * 10 + d;
  };
  for (char c : whole) add(c);
  // Missing decimals count as zeros: "12.5" adds 1, 2, 5, 0 and gives 1250.
  for (std::size_t i = 0; i < 2; ++i) add(i < decimals.size() ? decimals[i] : '0');
  return fen;
}

std::int32_t MoneyTextField::money() const {
  const std::int64_t fen = fenOf(text()).value_or(0);
  return fen > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                        : static_cast<std::int32_t>(fen);
}

bool MoneyTextField::hasPayableAmount() const {
  const auto fen = fenOf(text());
  // A maximum that does not parse counts as 0, so no amount is payable.
  return fen && *fen > 0 && *fen <= fenOf(maxNumber()).value_or(0);
}
