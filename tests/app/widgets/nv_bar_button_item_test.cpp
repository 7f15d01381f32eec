/*
 * Checks that the bar button item's factory functions choose a tint from the system version and
 * otherwise pass their arguments through to the platform item. The first test makes items under
 * several versions and compares tints. The second reads back titles, styles, images and the custom
 * view, and fires the handlers to see that they are connected.
 */
#include "app/widgets/nv_bar_button_item.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

class NVBarButtonItemTest : public OrinTest {};

TEST_F(NVBarButtonItemTest, EveryInitialiserTintsWhiteFromSevenAndClearBefore) {
  auto image = ui::Image::solidColor(ui::Color::whiteColor(), {20, 20});
  // Factories are kept rather than finished items, so that the loop below can make a new item
  // after it has changed the version.
  const std::function<std::shared_ptr<NVBarButtonItem>()> makers[] = {
      [] { return NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done); },
      [&] { return NVBarButtonItem::withImage(image, ui::BarButtonItemStyle::Plain); },
      [&] { return NVBarButtonItem::withImage(image, image, ui::BarButtonItemStyle::Plain); },
      [] { return NVBarButtonItem::withTitle("帮助", ui::BarButtonItemStyle::Bordered); },
      [] { return NVBarButtonItem::withCustomView(std::make_shared<ui::Button>()); },
  };
  // The boundary lies between 6.1 and 7.0, and 7.1 and 8.0 show that white applies from 7 upward
  // and not to 7 alone.
  struct Case {
    const char* version;
    ui::Color tint;
  } cases[] = {{"6.1", ui::Color::clear()},
               {"7.0", ui::Color::whiteColor()},
               {"7.1", ui::Color::whiteColor()},
               {"8.0", ui::Color::whiteColor()}};
  for (const auto& c : cases) {
    // Must come before the maker runs, because the tint is expected to match the version in force
    // when the item is made.
    ui::Device::current().systemVersion = c.version;
    for (std::size_t i = 0; i < std::size(makers); ++i) {
      auto item = makers[i]();
      ASSERT_TRUE(item);
      EXPECT_EQ(item->tintColor(), c.tint) << c.version << " initialiser " << i;
    }
  }
}

TEST_F(NVBarButtonItemTest, ThePlatformInitialisersValuesCarryOver) {
  // One counter serves three handlers, so the expected value grows 1, 2, 3 and a handler that
  // fails to run, or runs twice, shifts the later counts.
  int taps = 0;
  auto titled = NVBarButtonItem::withTitle("帮助", ui::BarButtonItemStyle::Bordered, "help",
                                           [&](ui::BarButtonItem&) { ++taps; });
  EXPECT_EQ(titled->title(), "帮助");
  EXPECT_EQ(titled->style(), ui::BarButtonItemStyle::Bordered);
  EXPECT_EQ(titled->actionName(), "help");
  EXPECT_TRUE(titled->trigger());
  EXPECT_EQ(taps, 1);

  auto done = NVBarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, "done",
                                              [&](ui::BarButtonItem&) { ++taps; });
  EXPECT_EQ(done->systemItem(), ui::BarButtonSystemItem::Done);
  // The system item is given no title here; its label follows from the Done kind.
  EXPECT_EQ(done->label(), "Done");
  EXPECT_TRUE(done->trigger());
  EXPECT_EQ(taps, 2);

  auto image = ui::Image::solidColor(ui::Color::blackColor(), {22, 22});
  auto pictured = NVBarButtonItem::withImage(image, ui::BarButtonItemStyle::Plain);
  EXPECT_EQ(pictured->image(), image);
  // With one image the compact slot stays null instead of repeating the main image.
  EXPECT_EQ(pictured->landscapeImagePhone(), nullptr);
  auto compact = ui::Image::solidColor(ui::Color::blackColor(), {18, 18});
  auto twoPictures = NVBarButtonItem::withImage(image, compact, ui::BarButtonItemStyle::Bordered,
                                                "back", [&](ui::BarButtonItem&) { ++taps; });
  EXPECT_EQ(twoPictures->image(), image);
  EXPECT_EQ(twoPictures->landscapeImagePhone(), compact);
  EXPECT_EQ(twoPictures->style(), ui::BarButtonItemStyle::Bordered);
  EXPECT_TRUE(twoPictures->trigger());
  EXPECT_EQ(taps, 3);

  auto button = std::make_shared<ui::Button>();
  button->setTitle("完成");
  auto custom = NVBarButtonItem::withCustomView(button);
  EXPECT_EQ(custom->customView(), button);
  // The item has no title of its own, so its label is taken from the button inside it.
  EXPECT_EQ(custom->label(), "完成");
}

}  // namespace
