/*
 * Exercises the static helpers of Utils: parsing colours, building bar titles and bar buttons,
 * dialling, choosing the user picture and formatting card numbers and amounts. Most tests run a
 * table of inputs against expected results. The button tests unwrap the ui::Button from the bar
 * item's custom view, check its look and then trigger the item to see that the handler runs. The
 * dialling and picture tests also depend on the fixture's run loop and on files placed in the
 * bundle and documents directories.
 */
#include "app/widgets/utils.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/web_view.h"
#include "tests/support/orin_test.h"

namespace {

// One parameter of the colour test; an empty expected value means the text must be rejected.
struct ColourCase {
  const char* text;
  std::optional<ui::Color> expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the text instead of the raw bytes
// of the struct.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ColorWithHexStringTest : public OrinTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColorWithHexStringTest, ReadsTheText) {
  auto colour = Utils::colorWithHexString(GetParam().text);
  // Ends the test when only one side has a value, so both can be dereferenced below.
  ASSERT_EQ(colour.has_value(), GetParam().expected.has_value());
  if (colour) {
    EXPECT_EQ(*colour, *GetParam().expected) << colour->description();
  }
}

const auto kGrey = ui::Color::rgb255(111, 114, 120);
const auto kLilac = ui::Color::rgb255(0xdd, 0xcc, 0xff);

// Surrounding whitespace, a 0x prefix and letter case do not matter. What remains must be six hex
// digits, or eight with alpha last: 80 is 128 / 255. Texts of 0, 3, 4, 5 or 7 digits are refused,
// as is a character outside the hex range.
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

// Both factories share one signature, so a table of function pointers can run the same checks on
// each; only the title and the two background pictures differ.
TEST_F(UtilsTest, TitledRightButtonsSendTheirActionOnTouchUpInside) {
  using Make = std::shared_ptr<ui::BarButtonItem> (*)(const std::string&, const void*, std::string,
                                                      ui::Control::Handler);
  struct Case {
    Make make;
    const char* title;
    const char* normal;
    const char* pressed;
  } cases[] = {
      {&Utils::rightAddButtonItemWithTitle, "添加", "v2_right_add_normal.png", "v2_right_add_selected.png"},
      {&Utils::rightNextButtonItemWithTitle, "下一步", "v2_right_item.png", "v2_right_item_selected.png"},
  };
  for (const auto& c : cases) {
    int taps = 0;
    // Only the address matters: it stands for the receiver of the action and is never read as a
    // number here.
    int target = 0;
    auto item = c.make(c.title, &target, "act", [&](ui::Control&) { ++taps; });
    auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
    ASSERT_TRUE(button) << c.title;
    EXPECT_EQ(button->frame().size, (ui::Size{49, 30}));
    EXPECT_EQ(button->titleForState(ui::kStateNormal), c.title);
    EXPECT_EQ(button->titleFont(), ui::Font::boldSystem(12));
    EXPECT_EQ(button->titleColorForState(ui::kStateNormal), ui::Color::whiteColor());
    EXPECT_EQ(button->titleColorForState(ui::kStateHighlighted), ui::Color::rgb255(0x66, 0x2c, 0x01));
    ASSERT_TRUE(button->backgroundImageForState(ui::kStateNormal)) << c.title;
    EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->name(), c.normal);
    ASSERT_TRUE(button->backgroundImageForState(ui::kStateHighlighted)) << c.title;
    EXPECT_EQ(button->backgroundImageForState(ui::kStateHighlighted)->name(), c.pressed);
    EXPECT_EQ(button->actionsForEvent(ui::kTouchUpInside), std::vector<std::string>{"act"});
    // Triggering the bar item must reach the button inside it, and the counter shows that the
    // handler ran exactly once.
    EXPECT_TRUE(item->trigger());
    EXPECT_EQ(taps, 1) << c.title;
  }
}

TEST_F(UtilsTest, PictureButtonIsSizedToItsPicture) {
  int taps = 0;
  int target = 0;
  auto normal = ui::Image::solidColor(ui::Color::whiteColor(), {30, 22});
  auto pressed = ui::Image::solidColor(ui::Color::blackColor(), {30, 22});
  auto item = Utils::rightbuttonItemWithImage(normal, pressed, &target, "share",
                                              [&](ui::Control&) { ++taps; });
  auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
  ASSERT_TRUE(button);
  // No size is passed in; the button takes the 30 x 22 of its normal picture.
  EXPECT_EQ(button->frame().size, (ui::Size{30, 22}));
  EXPECT_EQ(button->imageForState(ui::kStateNormal), normal);
  EXPECT_EQ(button->imageForState(ui::kStateHighlighted), pressed);
  EXPECT_EQ(button->actionsForEvent(ui::kTouchUpInside), std::vector<std::string>{"share"});
  EXPECT_TRUE(item->trigger());
  EXPECT_EQ(taps, 1);
}

TEST_F(UtilsTest, BackButtonCutsLongNamesAndFitsItsTitle) {
  struct Case {
    const char* name;
    const char* title;
  } cases[] = {{"返回首页", "返回首页"}, {"返回上一页", "返回上..."}, {"back", "back"}, {"", ""}};
  for (const auto& c : cases) {
    int taps = 0;
    int target = 0;
    auto item = Utils::backButtonWithName(c.name, &target, "goBack", [&](ui::Control&) { ++taps; });
    auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
    ASSERT_TRUE(button) << c.name;
    EXPECT_EQ(button->titleForState(ui::kStateNormal), c.title);
    // The width follows the cut title, not the full name: its measured width in the 12-point
    // system font plus 25. An empty name still gives a button, with nothing but the fixed part.
    EXPECT_EQ(button->frame().size,
              (ui::Size{ui::textWidth(c.title, ui::Font::system(12)) + 25, 29}))
        << c.name;
    EXPECT_EQ(button->titleEdgeInsets(), (ui::EdgeInsets{0, 15, 0, 8}));
    EXPECT_EQ(button->titleFont(), ui::Font::boldSystem(12));
    EXPECT_EQ(button->titleColorForState(ui::kStateNormal), ui::Color::whiteColor());
    auto normal = button->backgroundImageForState(ui::kStateNormal);
    auto pressed = button->backgroundImageForState(ui::kStateHighlighted);
    ASSERT_TRUE(normal && pressed);
    EXPECT_EQ(normal->name(), "back.png");
    // The left cap equals the left title inset of 15.
    EXPECT_EQ(normal->leftCapWidth(), 15);
    EXPECT_EQ(pressed->name(), "back-feedback.png");
    EXPECT_TRUE(item->trigger());
    EXPECT_EQ(taps, 1) << c.name;
  }
}

TEST_F(UtilsTest, OnePointPictureOfAColour) {
  auto image = Utils::createImageWithColor(ui::Color::rgb255(230, 66, 57));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), (ui::Size{1, 1}));
  EXPECT_EQ(image->pixel(0, 0), (ui::Rgba{230, 66, 57, 255}));
}

TEST_F(UtilsTest, TheHotlineIsDialledThroughThePhone) {
  auto screenView = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
  Utils::callHotLine(screenView);
  Utils::sendCall("95588", screenView);
  // The opened URLs are checked only after the run loop has drained; they must appear in the order
  // of the calls.
  env.runUntilIdle();
  EXPECT_EQ(ui::Application::shared()->openedExternalURLs(),
            (std::vector<std::string>{"tel:400-820-5566", "tel:95588"}));
  // One unseen dialler in the view, however often it dials.
  std::size_t diallers = 0;
  // Both calls used the same view, so the second must have reused the web view added by the first.
  // Its zero size keeps it out of sight.
  for (const auto& sub : screenView->subviews()) {
    if (auto web = std::dynamic_pointer_cast<ui::WebView>(sub)) {
      ++diallers;
      EXPECT_EQ(web->frame().size, (ui::Size{0, 0}));
    }
  }
  EXPECT_EQ(diallers, 1u);

  // An empty number and a missing view are both ignored, so the count stays at the two calls made
  // above.
  Utils::sendCall("", screenView);
  Utils::sendCall("95588", nullptr);
  env.runUntilIdle();
  EXPECT_EQ(ui::Application::shared()->openedExternalURLs().size(), 2u);
}

TEST_F(UtilsTest, TheUsersOwnPictureElseTheApplications) {
  const std::string bundle = platform::pathJoin(env.dataRoot(), "bundle");
  platform::createDirectories(bundle);
  auto fallback = ui::Image::solidColor(ui::Color::blackColor(), {4, 4});
  ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(bundle, "user_pic.png"),
                                            platform::bytes::toString(fallback->pngData())));
  // Registered once the file is in place, so the bundle lookup can find it.
  platform::Bundle::setMainBundleRoot(bundle);
  auto shown = Utils::getUserPic();
  ASSERT_TRUE(shown) << "the application's picture";
  EXPECT_EQ(shown->name(), "user_pic.png");

  // Another size than the 4 x 4 fallback, so the size check also tells the two pictures apart.
  auto own = ui::Image::solidColor(ui::Color::whiteColor(), {8, 8});
  platform::createDirectories(platform::documentsDirectory());
  ASSERT_TRUE(platform::writeFileAtomically(
      platform::pathJoin(platform::documentsDirectory(), "userImage.png"),
      platform::bytes::toString(own->pngData())));
  // The bundle picture still exists, so this shows that the one in the documents directory takes
  // precedence and is looked for again on each call.
  shown = Utils::getUserPic();
  ASSERT_TRUE(shown) << "the user's own picture";
  EXPECT_EQ(shown->name(), "userImage.png");
  EXPECT_EQ(shown->size(), (ui::Size{8, 8}));
}

TEST_F(UtilsTest, NoUserPictureWithoutEither) {
  // Nothing in this test writes user_pic.png or userImage.png, so neither place can supply a
  // picture.
  platform::Bundle::setMainBundleRoot(env.dataRoot());
  EXPECT_EQ(Utils::getUserPic(), nullptr);
}

// A row for the text formatting tests: the input and the exact output expected for it.
struct TextCase {
  const char* input;
  const char* expected;
};

TEST_F(UtilsTest, NewCardStringMasksTheMiddleOfLongNumbers) {
  // Up to eight characters come back unchanged. Longer ones keep the first four and last four
  // around exactly four stars, however many characters are hidden: 16 digits lose eight, while
  // nine digits lose only the 5. The last row has ten characters in 30 bytes, so the cut must
  // count characters and not split a UTF-8 sequence.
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
  // Zeros are dropped only behind a decimal point, so 100 and 30 keep theirs. When the whole
  // fraction is zero the point goes too, as in 12.00 to 12, but a bare trailing point with no
  // zeros after it stays.
  const TextCase cases[] = {
      {"12.50", "12.5"}, {"12.00", "12"}, {"0.00", "0"},   {"100", "100"}, {"12.5", "12.5"},
      {"3.10", "3.1"},   {"3.0", "3"},    {"30", "30"},     {"12.", "12."}, {"100.0", "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utils::handleMoneyString(c.input), c.expected) << c.input;
}

}  // namespace
