#include "app/widgets/jx_text_field.h"

#include "app/widgets/utils.h"

namespace {

ui::Color fieldTextColor() {
  return Utils::colorWithHexString("6f7278").value_or(ui::Color::rgb255(111, 114, 120));
}

}  // namespace

JXTextField::JXTextField() { setTextColor(fieldTextColor()); }

JXTextField::JXTextField(ui::Rect frame) : ui::TextField(frame) { setTextColor(fieldTextColor()); }
