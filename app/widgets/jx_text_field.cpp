/*
 * Both constructors set the shared field colour; all other behaviour is the base text field's.
 */
#include "app/widgets/jx_text_field.h"

#include "app/widgets/field_text_color.h"

JXTextField::JXTextField() { setTextColor(fieldTextColor()); }

JXTextField::JXTextField(ui::Rect frame) : ui::TextField(frame) { setTextColor(fieldTextColor()); }
