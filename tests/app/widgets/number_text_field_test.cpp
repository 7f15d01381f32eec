/*
 * Checks a text field for whole numbers, which works in two stages. While typing, each character
 * is let in or refused on its own, with only the maximum applied. When editing ends, the text is
 * rounded to a whole number and emptied if it is below the minimum. The last test covers the text
 * inset of the base field.
 */
#include "app/widgets/number_text_field.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/orin_test.h"

namespace {

class NumberTextFieldTest : public OrinTest {
 protected:
  std::shared_ptr<NumberTextField> field(const std::string& minimum, const std::string& maximum) {
    auto f = std::make_shared<NumberTextField>(ui::Rect{0, 0, 200, 40});
    f->setMinNumber(minimum);
    f->setMaxNumber(maximum);
    return f;
  }
};

// With 10 to 500, "501" stops at "50" because the last 1 would pass the maximum. "5" can be typed,
// since more digits may follow, and is emptied only at the end.
TEST_F(NumberTextFieldTest, WholeNumbersBetweenMinimumAndMaximum) {
  struct Case {
    const char* typed;
    const char* whileTyping;
    const char* ended;
  } cases[] = {
      {"5", "5", ""},      {"20", "20", "20"},    {"12.5", "12.5", "12"}, {"13.5", "13.5", "14"},
      {"501", "50", "50"}, {"500", "500", "500"}, {"0", "0", ""},         {"", "", ""},
      // Only what the decimal keypad types: "1e2" is not read as 100.
      {"1e2", "12", "12"}, {"-50", "50", "50"},
  };
  for (const auto& c : cases) {
    auto f = field("10", "500");
    f->becomeFirstResponder();
    f->typeText(c.typed);
    EXPECT_EQ(f->text(), c.whileTyping) << c.typed;
    EXPECT_TRUE(f->resignFirstResponder());
    EXPECT_EQ(f->text(), c.ended) << c.typed;
  }
  auto pasted = field("10", "500");
  pasted->becomeFirstResponder();
  // A paste is taken or refused whole, so the e leaves nothing, whereas typing the same text drops
  // the e and keeps "12".
  EXPECT_FALSE(pasted->replace({0, 0}, "1e2"));
  EXPECT_EQ(pasted->text(), "");
}

// A tie goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4, while 2.6 is no tie and goes to
// 3.
TEST_F(NumberTextFieldTest, HalvesRoundToEven) {
  struct Case {
    const char* text;
    const char* rounded;
  } cases[] = {{"2.5", "2"}, {"3.5", "4"}, {"0.5", "0"},     {"1.5", "2"},
               {"2.4", "2"}, {"2.6", "3"}, {"1 000", "1000"}};
  for (const auto& c : cases) {
    // With an empty minimum the 0 that comes from "0.5" stays instead of being emptied.
    auto f = field("", "100000");
    f->becomeFirstResponder();
    // setText puts in texts that the keypad filter would not let through, such as the blank in "1
    // 000", which is gone after the edit ends.
    f->setText(c.text);
    f->resignFirstResponder();
    EXPECT_EQ(f->text(), c.rounded) << c.text;
  }
}

// MoneyTextField clears a zero when editing starts; this field keeps it.
TEST_F(NumberTextFieldTest, OnlyAmountFieldsEmptyAZeroWhenEditingStarts) {
  auto f = field("", "100");
  f->setText("0");
  f->becomeFirstResponder();
  EXPECT_EQ(f->text(), "0");
  EXPECT_EQ(f->keyboardType(), ui::KeyboardType::DecimalPad);
}

// Five points come off the left and the right: x goes from 3 to 8 and the width from 100 to 90,
// while y and the height stay.
TEST_F(NumberTextFieldTest, TheInsetOfTheKitsFields) {
  CustomTextField plain;
  const ui::Rect bounds{0, 0, 200, 40};
  EXPECT_EQ(plain.textRectForBounds(bounds), (ui::Rect{5, 0, 190, 40}));
  EXPECT_EQ(plain.editingRectForBounds({3, 4, 100, 30}), (ui::Rect{8, 4, 90, 30}));
}

}  // namespace
