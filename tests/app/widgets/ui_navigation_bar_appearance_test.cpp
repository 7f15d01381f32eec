/*
 * Checks that a background image set through NavigationBarAppearance lands in the shared bar
 * appearance and reaches bars created later.
 */
#include "app/widgets/ui_navigation_bar_appearance.h"

#include <gtest/gtest.h>

#include "platform/ui/color.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation_controller.h"
#include "tests/support/orin_test.h"

namespace {

class NavigationBarAppearanceTest : public OrinTest {};

TEST_F(NavigationBarAppearanceTest, BarsMadeAfterwardsShowTheImage) {
  struct Case {
    const char* version;
    ui::BarPosition position;
  } cases[] = {{"6.1", ui::BarPosition::Any}, {"7.0", ui::BarPosition::TopAttached},
               {"8.0", ui::BarPosition::TopAttached}};
  auto theme = ui::Image::solidColor(ui::Color::rgb255(230, 66, 57), {1, 1});
  for (const auto& c : cases) {
    // The appearance is shared state, so entries from the previous pass would spoil the count
    // below.
    ui::NavigationBar::appearance().backgroundImages.clear();
    // Set before the call, because the bar position depends on it: 6.1 registers for Any, 7.0 and
    // 8.0 for TopAttached.
    ui::Device::current().systemVersion = c.version;
    NavigationBarAppearance::setBackgroundImage(theme);
    const auto& images = ui::NavigationBar::appearance().backgroundImages;
    ASSERT_EQ(images.size(), 1u) << c.version;
    EXPECT_EQ(images.begin()->first,
              std::make_pair(static_cast<int>(c.position), static_cast<int>(ui::BarMetrics::Default)))
        << c.version;
    ui::NavigationBar bar;
    EXPECT_EQ(bar.backgroundImage(ui::BarMetrics::Default), theme) << c.version;
    // Only the default metrics were registered, and the lookup does not fall back to them here.
    EXPECT_EQ(bar.backgroundImage(ui::BarMetrics::LandscapePhone), nullptr) << c.version;
  }
}

}  // namespace
