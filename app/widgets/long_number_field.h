// The long-number field for card numbers: digits grouped by four with
// blanks as they are typed, at most 32 digits.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/text_input.h"

// The grouping filter: applies accepted changes itself and moves the caret.
class LongNumberFieldDelegate : public ui::TextFieldDelegate {
 public:
  bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                              const std::string& replacement) override;
};

class LongNumberField : public ui::TextField {
 public:
  // Text colour 6f7278.
  LongNumberField();
  explicit LongNumberField(ui::Rect frame);

  // Drawing sets a new grouping filter as the field's delegate. The field
  // draws when it comes on screen and before it takes the focus.
  void drawRect(ui::Rect rect);

  // The text without blanks: the bare digits.
  std::string numberText() const;

  bool becomeFirstResponder() override;
  void didMoveToWindow() override;

 private:
  std::shared_ptr<LongNumberFieldDelegate> filter_;
};
