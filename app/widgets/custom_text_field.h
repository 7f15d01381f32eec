// The kit's text field with a 5-point inset on both sides of its text.
#pragma once

#include "platform/ui/text_input.h"

class CustomTextField : public ui::TextField {
 public:
  CustomTextField();
  explicit CustomTextField(ui::Rect frame);

  // The bounds with x + 5 and width - 10.
  ui::Rect textRectForBounds(ui::Rect bounds) const;
  ui::Rect editingRectForBounds(ui::Rect bounds) const;
};

// Makes the kit's input fields available to interface files under their
// class names ("CustomTextField", "NumberTextField", "MoneyTextField",
// "LongNumberField", "JXTextField"); number fields read "maxNumber" and
// "minNumber" texts from their node. Safe to call more than once.
void registerInputFieldViewKinds();
