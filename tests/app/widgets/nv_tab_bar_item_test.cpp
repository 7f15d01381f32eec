/*
 * Checks that a tab bar item made with a title and two images gives both images back on systems
 * 6.1, 7.1 and 8.0.
 */
#include "app/widgets/nv_tab_bar_item.h"

#include <gtest/gtest.h>

#include "platform/ui/color.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

class NVTabBarItemTest : public OrinTest {};

TEST_F(NVTabBarItemTest, ShowsBothPicturesOnEverySystem) {
  // Two separate image objects, so an item that mixed up the normal and selected pictures would
  // fail.
  auto image = ui::Image::solidColor(ui::Color::blackColor(), {30, 30});
  auto selected = ui::Image::solidColor(ui::Color::whiteColor(), {30, 30});
  for (const char* version : {"6.1", "7.1", "8.0"}) {
    ui::Device::current().systemVersion = version;
    auto item = NVTabBarItem::item("我的账户", image, selected);
    EXPECT_EQ(item->title(), "我的账户") << version;
    EXPECT_EQ(item->image(), image) << version;
    EXPECT_EQ(item->selectedImage(), selected) << version;
  }
}

}  // namespace
