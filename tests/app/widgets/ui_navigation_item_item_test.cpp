/*
 * Checks setLeftItem from two sides: what it does to the item and the navigation item, and how the
 * installed item behaves inside a running navigation stack. The second test builds a window with a
 * controller stack and goes back through the driver, as a user would.
 */
#include "app/widgets/ui_navigation_item_item.h"

#include <gtest/gtest.h>

#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/nv_navigation_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

class SetLeftItemTest : public OrinTest {};

TEST_F(SetLeftItemTest, ShiftsTheImageTenPointsLeftAndReplacesTheLeftItem) {
  ui::NavigationItem navigationItem;
  auto old = NVBarButtonItem::withTitle("旧", ui::BarButtonItemStyle::Plain);
  navigationItem.setLeftBarButtonItem(old);

  auto back = NVBarButtonItem::withImage(ui::Image::solidColor(ui::Color::whiteColor(), {12, 20}),
                                         ui::BarButtonItemStyle::Plain);
  setLeftItem(navigationItem, back);
  // A left inset of -10 with a right inset of 0 moves the image ten points to the left without
  // squeezing it.
  EXPECT_EQ(back->imageInsets(), (ui::EdgeInsets{0, -10, 0, 0}));
  ASSERT_EQ(navigationItem.leftBarButtonItems().size(), 1u);
  EXPECT_EQ(navigationItem.leftBarButtonItem(), back);
  EXPECT_EQ(old->imageInsets(), ui::EdgeInsets{}) << "the replaced item is left alone";
}

TEST_F(SetLeftItemTest, TheLeftItemIsTheWayBack) {
  auto root = std::make_shared<ui::ViewController>();
  auto pushed = std::make_shared<ui::ViewController>();
  auto nav = NVNavigationController::withRoot(root);
  auto window = std::make_shared<ui::Window>();
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  nav->pushViewController(pushed, false);
  // The pushed controller's navigation item holds the button and the button holds the handler, so
  // a strong pointer here would form a cycle and keep the controller alive.
  std::weak_ptr<ui::ViewController> weak = pushed;
  setLeftItem(pushed->navigationItem(),
              NVBarButtonItem::withTitle("返回", ui::BarButtonItemStyle::Plain, "back",
                                         [weak](ui::BarButtonItem&) {
                                           if (auto self = weak.lock())
                                             self->navigationController()->popViewController(true);
                                         }));
  EXPECT_FALSE(nav->showsBackButton()) << "the left item replaces the system back button";
  ui::Driver driver;
  // Going back has to run the left item's handler, which pops to the root.
  driver.back();
  EXPECT_EQ(driver.topScreen(), root);
}

}  // namespace
