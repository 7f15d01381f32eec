/*
 * Tests the text field that shows a long number in groups of four digits, along with the colours
 * and the interface loading of its sibling fields. The field filters each edit: it regroups the
 * digits, sets the text and the caret itself, and reports that nothing is left to insert, so
 * typeText answers 0 and replace answers false. The tests therefore judge an edit by the text and
 * the selected range afterwards.
 */
#include "app/widgets/long_number_field.h"

#include <gtest/gtest.h>

#include <string>

#include "app/widgets/custom_text_field.h"
#include "app/widgets/jx_text_field.h"
#include "app/widgets/money_text_field.h"
#include "app/widgets/utils.h"
#include "platform/foundation/value.h"
#include "platform/ui/layout.h"
#include "platform/ui/view_controller.h"
#include "tests/support/orin_test.h"

namespace {

class LongNumberFieldTest : public OrinTest {
 protected:
  // Gives the field the focus before the text, so that it is edited as it would be after a touch.
  std::shared_ptr<LongNumberField> field(const std::string& text = {}) {
    auto f = std::make_shared<LongNumberField>(ui::Rect{0, 0, 280, 40});
    f->becomeFirstResponder();
    f->setText(text);
    return f;
  }
};

TEST_F(LongNumberFieldTest, TypingGroupsByFourWithTheCaretAtTheEnd) {
  auto f = field();
  const std::string digits = "6222021234567890";
  const char* expected[] = {"6",
                            "62",
                            "622",
                            "6222",
                            "6222 0",
                            "6222 02",
                            "6222 021",
                            "6222 0212",
                            "6222 0212 3",
                            "6222 0212 34",
                            "6222 0212 345",
                            "6222 0212 3456",
                            "6222 0212 3456 7",
                            "6222 0212 3456 78",
                            "6222 0212 3456 789",
                            "6222 0212 3456 7890"};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    EXPECT_EQ(f->typeText(digits.substr(i, 1)), 0u);  // applied by the filter
    EXPECT_EQ(f->text(), expected[i]);
    // The caret counts blanks as well as digits: after the fifth digit the text is "6222 0" and
    // the caret stands at 6.
    EXPECT_EQ(f->selectedRange(), (ui::Range{f->text().size(), 0})) << expected[i];
  }
  // The number is handed out without the blanks that the display adds.
  EXPECT_EQ(f->numberText(), digits);
}

TEST_F(LongNumberFieldTest, ThirtyTwoDigitsAtMost) {
  // These are 31 digits, so the 8 typed next is the last to fit and the 9 after it is dropped.
  auto f = field("1234 5678 1234 5678 1234 5678 1234 567");
  f->typeText("8");
  EXPECT_EQ(f->text(), "1234 5678 1234 5678 1234 5678 1234 5678");
  // The 32 digits form eight groups with 7 blanks between them, which makes 39 characters.
  EXPECT_EQ(f->text().size(), 39u);
  f->typeText("9");
  EXPECT_EQ(f->text(), "1234 5678 1234 5678 1234 5678 1234 5678");
}

TEST_F(LongNumberFieldTest, LettersChangeNothing) {
  auto f = field("6222 02");
  f->setSelectedRange({3, 0});
  for (const char* typed : {"a", "X", "-", "."}) {
    f->typeText(typed);
    EXPECT_EQ(f->text(), "6222 02") << typed;
    EXPECT_EQ(f->selectedRange(), (ui::Range{3, 0})) << typed;
  }
  // A single letter has the whole insertion refused; the digits around it are not kept either.
  EXPECT_FALSE(f->replace({7, 0}, "12a4"));
  EXPECT_EQ(f->text(), "6222 02");
}

TEST_F(LongNumberFieldTest, DeletionsAndTheCaret) {
  // The new caret stands behind the digits that were before it, less the one deleted. In "8051
  // 7396" with the caret at 6, the 7 goes and four digits remain before it, so the caret lands at
  // 4, ahead of the blank and not behind it.
  struct Case {
    const char* before;
    std::size_t caret;  // the delete key removes the character before it
    const char* after;
    std::size_t newCaret;
  } cases[] = {
      {"8051 7", 6, "8051", 4},
      {"8051 7396", 6, "8051 396", 4},
      {"8051 7396", 2, "8517 396", 1},
      {"8051 7396", 9, "8051 739", 8},
      {"8051 7396", 5, "8051 7396", 4},  // the blank: the same digits, caret before it
      {"1234", 1, "234", 0},
  };
  for (const auto& c : cases) {
    auto f = field(c.before);
    f->setSelectedRange({c.caret, 0});
    f->deleteBackward();
    EXPECT_EQ(f->text(), c.after) << c.before << " at " << c.caret;
    EXPECT_EQ(f->selectedRange(), (ui::Range{c.newCaret, 0})) << c.before << " at " << c.caret;
  }
}

TEST_F(LongNumberFieldTest, PastingAndTypingInside) {
  auto f = field();
  EXPECT_FALSE(f->replace({0, 0}, "6222021234567890"));
  EXPECT_EQ(f->text(), "6222 0212 3456 7890");
  EXPECT_EQ(f->selectedRange(), (ui::Range{1, 0}));

  auto spaced = field();
  // Unlike letters, blanks in an inserted text are accepted, and the grouping comes out the same.
  spaced->replace({0, 0}, "6222 0212");
  EXPECT_EQ(spaced->text(), "6222 0212");

  auto inside = field("8051 7396");
  inside->setSelectedRange({2, 0});
  // The 9 goes in after the second digit, giving 809517396, and the groups are cut afresh from the
  // left.
  inside->typeText("9");
  EXPECT_EQ(inside->text(), "8095 1739 6");
  EXPECT_EQ(inside->selectedRange(), (ui::Range{3, 0}));
}

TEST_F(LongNumberFieldTest, TheKitsFieldColours) {
  const auto colour = *Utils::colorWithHexString("6f7278");
  EXPECT_EQ(LongNumberField().textColor(), colour);
  EXPECT_EQ(JXTextField().textColor(), colour);
  EXPECT_EQ(JXTextField({0, 0, 100, 30}).textColor(), colour);
  EXPECT_EQ(MoneyTextField().textColor(), colour);
  // CustomTextField is the exception here and keeps black text.
  EXPECT_EQ(CustomTextField().textColor(), ui::Color::blackColor());
}

TEST_F(LongNumberFieldTest, InterfaceFilesPlaceTheFields) {
  registerInputFieldViewKinds();
  registerInputFieldViewKinds();  // harmless twice
  const auto document = platform::Value::parse(R"({"view": {"kind": "view", "subviews": [
      {"kind": "MoneyTextField", "name": "amount", "maxNumber": "5000", "placeholder": "金额"},
      {"kind": "NumberTextField", "name": "count", "minNumber": "1", "maxNumber": "9"},
      {"kind": "LongNumberField", "name": "card"},
      {"kind": "JXTextField", "name": "plain"},
      {"kind": "CustomTextField", "name": "custom"}]}})");
  ui::ViewController owner;
  auto root = ui::loadInterface(document, owner);
  auto amount = std::dynamic_pointer_cast<MoneyTextField>(root->viewNamed("amount"));
  ASSERT_TRUE(amount);
  // Limits are written and read back as strings, not as numbers.
  EXPECT_EQ(amount->maxNumber(), "5000");
  EXPECT_EQ(amount->placeholder(), "金额");
  auto count = std::dynamic_pointer_cast<NumberTextField>(root->viewNamed("count"));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->minNumber(), "1");
  // The casts check which class was made for each kind, since another class would give null.
  EXPECT_TRUE(std::dynamic_pointer_cast<LongNumberField>(root->viewNamed("card")));
  EXPECT_TRUE(std::dynamic_pointer_cast<JXTextField>(root->viewNamed("plain")));
  EXPECT_TRUE(std::dynamic_pointer_cast<CustomTextField>(root->viewNamed("custom")));
}

}  // namespace
