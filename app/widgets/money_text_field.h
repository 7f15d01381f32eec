// The amount field: a number field shown as "￥" with two decimals, which
// hands screens the amount in fen. No more than two decimals can be typed,
// so the amount shown is the amount sent.
#pragma once

#include <cstdint>

#include "app/widgets/number_text_field.h"

class MoneyTextField : public NumberTextField {
 public:
  // Text colour 6f7278.
  MoneyTextField();
  explicit MoneyTextField(ui::Rect frame);

  void drawRect(ui::Rect rect) override;

  // The amount in fen: the text without "￥" times 100, printed with six
  // decimals and cut at the point (so 19.99 gives 1999); 0 for an empty or
  // non-numeric text; saturated at the 32-bit limits.
  std::int32_t money() const;
};
