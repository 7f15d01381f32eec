#include "app/widgets/utils.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "tests/support/orin_test.h"

namespace {

struct ColourCase {
  const char* text;
  std::optional<ui::Color> expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ColorWithHexStringTest : public OrinTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColorWithHexStringTest, ReadsTheText) {
  auto colour = Utils::colorWithHexString(GetParam().text);
  ASSERT_EQ(colour.has_value(), GetParam().expected.has_value());
  if (colour) {
    EXPECT_EQ(*colour, *GetParam().expected) << colour->description();
  }
}

const auto kGrey = ui::Color::rgb255(111, 114, 120);
const auto kLilac = ui::Color::rgb255(0xdd, 0xcc, 0xff);

INSTANTIATE_TEST_SUITE_P(
    Texts, ColorWithHexStringTest,
    ::testing::Values(ColourCase{"6f7278", kGrey}, ColourCase{" 0x6f7278 ", kGrey},
                      ColourCase{"\t6F7278\n", kGrey},
                      ColourCase{"6F727880", ui::Color::rgb255(111, 114, 120, 128 / 255.0)},
                      ColourCase{"ddccff", kLilac}, ColourCase{"DDCCFF", kLilac},
                      ColourCase{"0xddccff", kLilac}, ColourCase{"6F72", std::nullopt},
                      ColourCase{"ddccf", std::nullopt}, ColourCase{"ddccff1", std::nullopt},
                      ColourCase{"0x6f7", std::nullopt}, ColourCase{"", std::nullopt},
                      ColourCase{"GG7278", std::nullopt}));

class UtilsTest : public OrinTest {};

TEST_F(UtilsTest, TitleLabelIsTheBoldWhiteCentredBarTitle) {
  auto label = Utils::titleLabelWithTitle("订单详情");
  EXPECT_EQ(label->frame(), (ui::Rect{0, 0, 200, 31}));
  EXPECT_EQ(label->text(), "订单详情");
  EXPECT_EQ(label->font(), ui::Font::boldSystem(20));
  EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
  EXPECT_EQ(label->textColor(), ui::Color::whiteColor());
  EXPECT_TRUE(label->backgroundColor().isClear());
  EXPECT_EQ(label->shadowColor(), ui::Color::rgba(0, 0, 0, 0.5));
}

TEST_F(UtilsTest, RightAddButtonSendsItsActionOnTouchUpInside) {
  int taps = 0;
  int target = 0;
  auto item = Utils::rightAddButtonItemWithTitle("添加", &target, "addCard",
                                                 [&](ui::Control&) { ++taps; });
  auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame().size, (ui::Size{49, 30}));
  EXPECT_EQ(button->titleForState(ui::kStateNormal), "添加");
  EXPECT_EQ(button->titleFont(), ui::Font::boldSystem(12));
  EXPECT_EQ(button->titleColorForState(ui::kStateNormal), ui::Color::whiteColor());
  EXPECT_EQ(button->titleColorForState(ui::kStateHighlighted), ui::Color::rgb255(0x66, 0x2c, 0x01));
  ASSERT_TRUE(button->backgroundImageForState(ui::kStateNormal));
  EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->name(), "v2_right_add_normal.png");
  ASSERT_TRUE(button->backgroundImageForState(ui::kStateHighlighted));
  EXPECT_EQ(button->backgroundImageForState(ui::kStateHighlighted)->name(),
            "v2_right_add_selected.png");
  EXPECT_EQ(button->actionsForEvent(ui::kTouchUpInside), std::vector<std::string>{"addCard"});

  EXPECT_TRUE(item->trigger());
  EXPECT_EQ(taps, 1);
}

struct TextCase {
  const char* input;
  const char* expected;
};

TEST_F(UtilsTest, NewCardStringMasksTheMiddleOfLongNumbers) {
  const TextCase cases[] = {
      {"6222021234567890", "6222****7890"},
      {"62220212", "62220212"},
      {"123456789", "1234****6789"},
      {"", ""},
      {"工商银行卡号一二三四", "工商银行****一二三四"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::newCardString(c.input), c.expected) << c.input;
}

TEST_F(UtilsTest, HandleMoneyStringDropsTrailingDecimalZeros) {
  const TextCase cases[] = {
      {"12.50", "12.5"}, {"12.00", "12"}, {"0.00", "0"},   {"100", "100"}, {"12.5", "12.5"},
      {"3.10", "3.1"},   {"3.0", "3"},    {"30", "30"},     {"12.", "12."}, {"100.0", "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::handleMoneyString(c.input), c.expected) << c.input;
}

}  // namespace
