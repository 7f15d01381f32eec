/*
 * Checks a navigation bar that fills in for platform bars without support for background images.
 * Where the platform keeps the images, the bar hands them over and adds nothing. Otherwise it
 * stores them by metrics, picks one by its own height and shows it in an image view behind its
 * other subviews. Setting an image and laying out the bar both refresh that view.
 */
#include "app/widgets/sc_navigation_bar.h"

#include <gtest/gtest.h>

#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "tests/support/orin_test.h"

namespace {

// A bar on a system whose platform bar keeps no background images.
class OldSystemBar : public SCNavigationBar {
 protected:
  // Switches the bar to its own image handling, which the test platform would otherwise not need.
  bool platformKeepsBackgroundImages() const override { return false; }
};

class SCNavigationBarTest : public OrinTest {
 protected:
  // Two distinct objects, compared by identity below; their heights match the normal and compact
  // bars.
  std::shared_ptr<const ui::Image> tall = ui::Image::solidColor(ui::Color::blackColor(), {1, 44});
  std::shared_ptr<const ui::Image> compact = ui::Image::solidColor(ui::Color::whiteColor(), {1, 32});
};

TEST_F(SCNavigationBarTest, WhereThePlatformBarKeepsImagesTheBarKeepsNothing) {
  SCNavigationBar bar;
  bar.setBackgroundImage(tall, ui::BarMetrics::Default);
  EXPECT_TRUE(bar.backgroundImages().empty());
  EXPECT_EQ(bar.backgroundImage(ui::BarMetrics::Default), tall);
  bar.layoutSubviews();
  EXPECT_TRUE(bar.subviews().empty()) << "no image view of its own";
}

// The switch lies between 40 and 41 points: 41 still counts as a full bar and 40 as a compact one.
TEST_F(SCNavigationBarTest, TheImageFollowsTheBarsHeight) {
  struct Case {
    double height;
    bool withCompact;
    const char* shows;  // "tall", "compact"
  } cases[] = {
      {44, true, "tall"},  {41, true, "tall"},  {40, true, "compact"},
      {32, true, "compact"}, {32, false, "tall"},  // only a default image: it serves the compact bar
  };
  for (const auto& c : cases) {
    auto bar = std::make_shared<OldSystemBar>();
    bar->setFrame({0, 20, 320, c.height});
    bar->setBackgroundImage(tall, ui::BarMetrics::Default);
    if (c.withCompact) bar->setBackgroundImage(compact, ui::BarMetrics::LandscapePhone);
    EXPECT_EQ(bar->backgroundImages().size(), c.withCompact ? 2u : 1u);
    auto view = bar->backgroundImageView();
    // At the front of the subview list means drawn first, so titles and buttons stay visible over
    // the image.
    ASSERT_EQ(bar->subviews().front(), view) << "the lowest subview";
    EXPECT_EQ(view->frame(), (ui::Rect{0, 0, 320, c.height}));
    // The text is turned into a string to compare its contents; two char pointers would compare
    // addresses.
    EXPECT_EQ(view->image(), std::string(c.shows) == "tall" ? tall : compact) << c.height;
  }
}

TEST_F(SCNavigationBarTest, LayoutUpdatesTheImageAndKeepsItsViewAtTheBack) {
  auto bar = std::make_shared<OldSystemBar>();
  bar->setFrame({0, 20, 320, 44});
  bar->layoutSubviews();
  EXPECT_TRUE(bar->subviews().empty()) << "no image view until one is needed";

  bar->setBackgroundImage(tall, ui::BarMetrics::Default);
  bar->setBackgroundImage(compact, ui::BarMetrics::LandscapePhone);
  auto view = bar->backgroundImageView();
  auto title = std::make_shared<ui::View>();
  // Puts another view underneath the image view, so the final check holds only if layout moves the
  // image view to the back again.
  bar->insertSubview(title, 0);

  bar->setFrame({0, 0, 568, 32});
  bar->layoutSubviews();
  EXPECT_EQ(view->image(), compact);
  EXPECT_EQ(bar->subviews().front(), view);
}

// The fallback works in one direction: a default image serves the compact bar, but a compact image
// is not chosen for a full one. At 44 points nothing matches, and the view keeps the compact
// picture instead of going blank.
TEST_F(SCNavigationBarTest, WithoutAnImageForTheHeightTheViewKeepsWhatItShows) {
  auto bar = std::make_shared<OldSystemBar>();
  bar->setFrame({0, 0, 568, 32});
  bar->setBackgroundImage(compact, ui::BarMetrics::LandscapePhone);
  auto view = bar->backgroundImageView();
  EXPECT_EQ(view->image(), compact);
  bar->setFrame({0, 20, 320, 44});
  bar->layoutSubviews();
  EXPECT_EQ(view->image(), compact);

  bar->setBackgroundImage(nullptr, ui::BarMetrics::LandscapePhone);
  EXPECT_TRUE(bar->backgroundImages().empty()) << "no image takes the entry away";
}

}  // namespace
