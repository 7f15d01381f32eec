// The kit's plain text field with its text colour.
#pragma once

#include "platform/ui/text_input.h"

class JXTextField : public ui::TextField {
 public:
  // Text colour 6f7278.
  JXTextField();
  explicit JXTextField(ui::Rect frame);
};
