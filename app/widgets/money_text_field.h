// The amount field: a number field shown as "￥" with two decimals, which
// hands screens the amount in fen. It takes digits with at most two
// decimals and no more than its maximum, and says so when it refuses what
// was typed or pasted, so the amount shown is the amount sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/widgets/number_text_field.h"

class MoneyTextField : public NumberTextField {
 public:
  // What the field says when it refuses a typed or pasted change; the
  // forms say the same of an amount they cannot take.
  static constexpr const char* kWrongAmount = "请输入正确的金额!";

  // Text colour 6f7278.
  MoneyTextField();
  explicit MoneyTextField(ui::Rect frame);

  void drawRect(ui::Rect rect) override;

  // The fen of an amount as the field holds it, its "￥" signs aside:
  // digits with at most one point and at most two digits after it, and a
  // digit at least ("12", "12.5", "12.", ".5", "0"); saturated at the
  // 64-bit limit. Nothing for any other text: empty, signed ("-5"), an
  // exponent ("1e3"), blanks, a third decimal.
  static std::optional<std::int64_t> fenOf(std::string_view text);

  // The amount in fen: fenOf the text, 0 when it holds no amount;
  // saturated at the 32-bit limit.
  std::int32_t money() const;
  // The field holds an amount that can be paid: above zero and not above
  // its maximum.
  bool hasPayableAmount() const;
};
