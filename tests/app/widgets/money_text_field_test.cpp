#include "app/widgets/money_text_field.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/widgets/utils.h"
#include "platform/ui/application.h"
#include "platform/ui/shown_messages.h"
#include "tests/support/orin_test.h"

namespace {

class MoneyTextFieldTest : public OrinTest {
 protected:
  std::shared_ptr<MoneyTextField> field(const std::string& maximum = "10000") {
    auto f = std::make_shared<MoneyTextField>(ui::Rect{0, 0, 200, 40});
    f->setMaxNumber(maximum);
    return f;
  }
};

TEST_F(MoneyTextFieldTest, TypingUpToTheMaximum) {
  auto f = field();
  struct Step {
    const char* key;
    bool accepted;
    const char* text;
  } steps[] = {{"1", false, "1"},     {"0", false, "10"},    {"0", false, "100"},
               {"0", false, "1000"},  {"0", false, "10000"}, {"0", false, "10000"},
               {".", true, "10000."}, {"5", false, "10000."}};
  for (const auto& s : steps) {
    // The filter writes accepted digits itself and answers no to the keyboard.
    EXPECT_EQ(f->typeText(s.key), s.accepted ? 1u : 0u) << s.key;
    EXPECT_EQ(f->text(), s.text) << s.key;
  }
  EXPECT_TRUE(f->resignFirstResponder());
  EXPECT_EQ(f->text(), "￥10000.00");
}

TEST_F(MoneyTextFieldTest, DigitsGoToTheEndWhateverTheCaret) {
  auto f = field();
  f->typeText("560");
  f->setSelectedRange({1, 0});
  f->typeText("7");
  EXPECT_EQ(f->text(), "5607");
  // A second point is refused; a deletion works at the caret.
  EXPECT_EQ(f->typeText("."), 1u);
  EXPECT_EQ(f->text(), "5607.");
  EXPECT_EQ(f->typeText("."), 0u);
  f->setSelectedRange({2, 0});
  EXPECT_TRUE(f->deleteBackward());
  EXPECT_EQ(f->text(), "507.");
}

TEST_F(MoneyTextFieldTest, EndingAnEdit) {
  struct Case {
    const char* typed;
    const char* shown;
  } cases[] = {{"12.5", "￥12.50"}, {"0", ""},        {"0.00", ""}, {"0.01", "￥0.01"},
               {"3", "￥3.00"},     {"12.", "￥12.00"}, {"", ""}};
  for (const auto& c : cases) {
    auto f = field();
    f->becomeFirstResponder();
    f->typeText(c.typed);
    EXPECT_TRUE(f->resignFirstResponder());
    EXPECT_EQ(f->text(), c.shown) << c.typed;
  }
  // A text given to the field that holds no amount is not read as one.
  auto given = field();
  given->becomeFirstResponder();
  given->setText("1e3");
  EXPECT_TRUE(given->resignFirstResponder());
  EXPECT_EQ(given->text(), "1e3");
  EXPECT_EQ(given->money(), 0);
}

TEST_F(MoneyTextFieldTest, StartingAnEdit) {
  auto zero = field();
  zero->setText("￥0.00");
  zero->becomeFirstResponder();
  EXPECT_EQ(zero->text(), "");

  auto amount = field();
  amount->setText("￥12.50");
  amount->becomeFirstResponder();
  EXPECT_EQ(amount->text(), "￥12.50");
  amount->deleteBackward();
  amount->typeText("3");
  EXPECT_EQ(amount->text(), "12.53");
}

// What the field shows is what it sends: a third decimal, which the fen
// would cut off and the shown amount round, is refused as it is typed.
TEST_F(MoneyTextFieldTest, AThirdDecimalIsRefusedAsTyped) {
  constexpr std::size_t kAtTheEnd = std::string::npos;
  struct Case {
    const char* before;
    std::size_t caret;
    const char* typed;
    const char* text;
    std::int32_t fen;
    const char* ended;
  } cases[] = {
      {"", kAtTheEnd, "99.999", "99.99", 9999, "￥99.99"},
      {"", kAtTheEnd, "0.005", "0.00", 0, ""},
      {"", kAtTheEnd, "12.3456", "12.34", 1234, "￥12.34"},
      {"", kAtTheEnd, "8.7", "8.7", 870, "￥8.70"},
      // The point goes at the caret: not where four decimals would follow.
      {"12345", 1, ".", "12345", 1234500, "￥12345.00"},
      {"12345", 3, ".", "123.45", 12345, "￥123.45"},
      {"￥12.50", kAtTheEnd, "3", "￥12.50", 1250, "￥12.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
    auto f = field("100000");
    f->setText(c.before);
    f->becomeFirstResponder();
    if (c.caret != kAtTheEnd) f->setSelectedRange({c.caret, 0});
    f->typeText(c.typed);
    EXPECT_EQ(f->text(), c.text);
    EXPECT_EQ(f->money(), c.fen);
    EXPECT_TRUE(f->resignFirstResponder());
    EXPECT_EQ(f->text(), c.ended);
  }

  // A pasted amount is held to the same rule.
  auto pasted = field();
  pasted->becomeFirstResponder();
  pasted->replace({0, 0}, "9.999");
  EXPECT_EQ(pasted->text(), "");
  pasted->replace({0, 0}, "9.99");
  EXPECT_EQ(pasted->money(), 999);
}

TEST_F(MoneyTextFieldTest, MoneyInFen) {
  struct Case {
    const char* text;
    std::int32_t fen;
  } cases[] = {{"￥19.99", 1999},
               {"￥0.29", 29},
               {"￥0.10", 10},
               {"", 0},
               {"abc", 0},
               {"￥12.50", 1250},
               {"8.7", 870},
               {"12.", 1200},
               {".5", 50},
               // No amount as written: nothing to pay, never a misread one.
               {"￥1.005", 0},
               {"1e3", 0},
               {"-5", 0},
               {"+5", 0},
               {" 5", 0},
               {"5,000", 0},
               {"￥99999999999", std::numeric_limits<std::int32_t>::max()}};
  for (const auto& c : cases) {
    auto f = field();
    f->setText(c.text);
    EXPECT_EQ(f->money(), c.fen) << c.text;
  }
}

// What the keypad cannot type, a third decimal and more than the maximum
// are refused, typed or pasted, and the field says so (once while its
// message is up): what it shows is all it took.
TEST_F(MoneyTextFieldTest, ARefusedChangeIsToldAndTheFieldKeepsWhatItTook) {
  auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
  window->makeKeyAndVisible();
  struct Case {
    const char* entry;
    bool pasted;
    const char* text;
    std::int32_t fen;
    bool told;
  } cases[] = {
      {"1e3", false, "13", 1300, true},
      {"-5", false, "5", 500, true},
      {"99999999", false, "9999", 999900, true},
      {"12.345", false, "12.34", 1234, true},
      {"1..2", false, "1.2", 120, true},
      {"12.5", false, "12.5", 1250, false},
      {"1e3", true, "", 0, true},
      {"-5", true, "", 0, true},
      {"99999999", true, "", 0, true},
      {"12.345", true, "", 0, true},
      {"6 000", true, "", 0, true},
      {"12.5", true, "12.5", 1250, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pasted ? "pasted " : "typed ") + c.entry);
    auto f = field("50000");
    window->addSubview(f);
    f->becomeFirstResponder();
    ui::takeShownMessages();
    if (c.pasted) {
      f->replace({0, 0}, c.entry);
    } else {
      f->typeText(c.entry);
    }
    EXPECT_EQ(f->text(), c.text);
    EXPECT_EQ(f->money(), c.fen);
    const auto shown = ui::takeShownMessages();
    EXPECT_EQ(shown, c.told ? std::vector<std::string>{MoneyTextField::kWrongAmount}
                            : std::vector<std::string>{});
    EXPECT_EQ(std::string(MoneyTextField::kWrongAmount), "请输入正确的金额!");
    f->removeFromSuperview();
    env.advance(3);  // the message goes
  }
}

// Whether the field holds an amount that can be paid, as its form asks.
TEST_F(MoneyTextFieldTest, APayableAmountIsAboveZeroAndWithinTheMaximum) {
  struct Case {
    const char* text;
    bool payable;
  } cases[] = {{"￥12.50", true},  {"0.01", true},   {"50000", true}, {"￥50000.00", true},
               {"50000.01", false}, {"99999999", false}, {"0", false}, {"", false},
               {"1e3", false},      {"-5", false},       {"12.345", false}};
  for (const auto& c : cases) {
    auto f = field("50000");
    f->setText(c.text);
    EXPECT_EQ(f->hasPayableAmount(), c.payable) << c.text;
  }
  auto unbounded = field("");
  unbounded->setText("1");
  EXPECT_FALSE(unbounded->hasPayableAmount()) << "an unset maximum reads as 0";
}

TEST_F(MoneyTextFieldTest, WithoutAMaximumOnlyZeroCanBeTyped) {
  auto f = field("");
  f->typeText("1");
  EXPECT_EQ(f->text(), "");
  f->typeText("0");
  EXPECT_EQ(f->text(), "0");
}

TEST_F(MoneyTextFieldTest, LookKeyboardAndFilter) {
  auto f = field();
  EXPECT_EQ(f->textColor(), *Utils::colorWithHexString("6f7278"));
  EXPECT_EQ(f->keyboardType(), ui::KeyboardType::Default);

  // Another delegate given to the field is replaced by the filter when the
  // field is drawn (on screen).
  auto other = std::make_shared<ui::TextFieldDelegate>();
  f->setDelegate(other);
  auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 568});
  window->addSubview(f);
  EXPECT_EQ(f->keyboardType(), ui::KeyboardType::DecimalPad);
  EXPECT_EQ(f->delegate(), f->obj());
  auto filter = f->obj();

  f->setDelegate(other);
  f->typeText("99999");  // drawn again before taking the focus
  EXPECT_EQ(f->delegate(), filter);
  EXPECT_EQ(f->text(), "9999");

  auto numbers = field();
  numbers->setKeyboardType(ui::KeyboardType::NumberPad);
  numbers->drawRect(numbers->bounds());
  EXPECT_EQ(numbers->keyboardType(), ui::KeyboardType::NumberPad);
}

}  // namespace
