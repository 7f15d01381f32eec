// The number field: a decimal keypad and a filter that refuses values
// above `maxNumber` while typing and tidies the value when editing ends.
#pragma once

#include <memory>
#include <string>

#include "app/widgets/custom_text_field.h"

// The number filter, installed by every NumberTextField as its delegate.
class NumberTextFieldDelegate : public ui::TextFieldDelegate {
 public:
  // A deletion passes; "." passes once; anything else is appended at the
  // end of the text (without "￥") by the filter itself when the text stays
  // what the decimal keypad types (digits, one point) and its value within
  // the field's maximum, and otherwise refused. An amount field also
  // refuses whatever would give it a third decimal, and shows its message
  // (MoneyTextField::kWrongAmount) whenever it refuses.
  bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                              const std::string& replacement) override;
  // An amount field showing a zero amount starts empty.
  void textFieldDidBeginEditing(ui::TextField& field) override;
  // Amounts become "￥" and the yuan with two decimals (empty for zero; a
  // text that holds no amount stays as it is); whole numbers are rounded,
  // and cleared when zero or below the minimum.
  bool textFieldShouldEndEditing(ui::TextField& field) override;
};

class NumberTextField : public CustomTextField {
 public:
  NumberTextField();
  explicit NumberTextField(ui::Rect frame);

  // The largest value accepted while typing, the smallest kept when editing
  // ends; decimal texts, an unset bound reads as 0.
  const std::string& maxNumber() const { return maxNumber_; }
  void setMaxNumber(std::string value) { maxNumber_ = std::move(value); }
  const std::string& minNumber() const { return minNumber_; }
  void setMinNumber(std::string value) { minNumber_ = std::move(value); }

  // Drawing: the default keyboard becomes the decimal keypad, and the
  // field's own filter becomes its delegate again (replacing any other).
  // The field draws when it comes on screen and before it takes the focus.
  virtual void drawRect(ui::Rect rect);

  const std::shared_ptr<NumberTextFieldDelegate>& obj() const { return obj_; }

  bool becomeFirstResponder() override;
  void didMoveToWindow() override;

 private:
  std::shared_ptr<NumberTextFieldDelegate> obj_;
  std::string maxNumber_;
  std::string minNumber_;
};
