// The text colour of the app's own input fields.
#pragma once

#include "app/widgets/utils.h"

inline ui::Color fieldTextColor() {
  return Utils::colorWithHexString("6f7278").value_or(ui::Color::rgb255(111, 114, 120));
}
