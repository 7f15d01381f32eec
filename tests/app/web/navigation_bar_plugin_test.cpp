/*
 * Exercises the plug-in that gives a web page a native navigation bar with a title, a logo and two
 * buttons. The tests send it commands by name through a test page, as a page's script would, then
 * look at the native bar, the web view's frame and the scripts sent back. The bar must be created
 * before titles, logos or buttons have any effect, and it is first laid out when shown. Button
 * taps travel the other way, as scripts that the page's JavaScript module turns into callbacks.
 */
#include "app/web/navigation_bar_plugin.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/control.h"
#include "platform/ui/device.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "platform/ui/tab_bar_controller.h"
#include "tests/app/web/plugin_test_page.h"
#include "tests/support/orin_test.h"

using platform::Value;

namespace {

// A tab bar of the application's own class, which the bar does not heed.
class OwnTabBar : public ui::TabBar {};

class NavigationBarTest : public OrinTest {
 protected:
  // The page needs the test environment, so it is held in an optional and built here; a test can
  // emplace it again to start with a fresh container and plug-in.
  void SetUp() override { page.emplace(env); }

  // Commands may finish their work later, so the queue is drained before the caller checks
  // anything.
  void bar(const std::string& action, const Value& args = Value::array()) {
    page->call("NavigationBar", action, args);
    env.runUntilIdle();
  }
  // The container hands out the instance that serves the page's commands, so the tests see the
  // same state as the commands do. The static cast relies on the name being registered for this
  // class.
  std::shared_ptr<NavigationBar> plugin() {
    return std::static_pointer_cast<NavigationBar>(
        page->container->getCommandInstance("NavigationBar"));
  }
  ui::Rect webFrame() { return page->web()->frame(); }
  // This is the button now placed in the bar; it is null while the button is hidden, even though
  // the controller still keeps it.
  std::shared_ptr<ui::BarButtonItem> left() {
    return plugin()->navBarController->navItem->leftBarButtonItem();
  }
  std::shared_ptr<ui::BarButtonItem> right() {
    return plugin()->navBarController->navItem->rightBarButtonItem();
  }
  // The visible button is the custom view inside the bar item. A null item gives null, so callers
  // can assert on the result alone.
  static std::shared_ptr<ui::Button> buttonOf(const std::shared_ptr<ui::BarButtonItem>& item) {
    return item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
  }

  std::optional<PluginTestPage> page;
};

TEST_F(NavigationBarTest, FramesWithAndWithoutATabBar) {
  // AtTop and SaysBottom: the platform's bar answering the at-bottom query.
  enum class Tabs { None, Shown, Tall, Hidden, OwnClass, AtTop, SaysBottom };
  // The bar is 44 high and the web view takes what is left of 568. A visible tab bar of 56 leaves
  // 568 - 44 - 56 = 468. With the tab bar at the top, the bar starts at 49 and the web view at 93.
  // A hidden tab bar takes no space, and tabBarHeight then keeps its 49.
  struct Case {
    Tabs tabs;
    ui::Rect bar, web;
    double tabBarHeight;
  } cases[] = {
      {Tabs::None, {0, 0, 320, 44}, {0, 44, 320, 524}, 49},
      {Tabs::Shown, {0, 0, 320, 44}, {0, 44, 320, 568 - 44 - 49}, 49},
      {Tabs::Tall, {0, 0, 320, 44}, {0, 44, 320, 568 - 44 - 56}, 56},
      {Tabs::Hidden, {0, 0, 320, 44}, {0, 44, 320, 524}, 49},
      {Tabs::OwnClass, {0, 0, 320, 44}, {0, 44, 320, 524}, 49},
      {Tabs::AtTop, {0, 49, 320, 44}, {0, 49 + 44, 320, 568 - 49 - 44}, 49},
      {Tabs::SaysBottom, {0, 0, 320, 44}, {0, 44, 320, 568 - 44 - 49}, 49},
  };
  for (const auto& c : cases) {
    // Each case gets a new page, so no tab bar or navigation bar is left over from the case
    // before.
    page.emplace(env);
    auto parent = page->container->view();
    ASSERT_EQ(parent->bounds(), (ui::Rect{0, 0, 320, 568}));
    if (c.tabs != Tabs::None) {
      std::shared_ptr<ui::TabBar> tabBar =
          c.tabs == Tabs::OwnClass ? std::make_shared<OwnTabBar>() : std::make_shared<ui::TabBar>();
      double height = c.tabs == Tabs::Tall ? 56 : 49;
      // Only AtTop puts the tab bar at y 0; the other cases place it against the lower edge, at
      // 519 for a height of 49 or 512 for 56.
      tabBar->setFrame({0, c.tabs == Tabs::AtTop ? 0 : 568 - height, 320, height});
      tabBar->setHidden(c.tabs == Tabs::Hidden);
      if (c.tabs == Tabs::AtTop) tabBar->setTabBarAtBottom(false);
      if (c.tabs == Tabs::SaysBottom) tabBar->setTabBarAtBottom(true);
      parent->addSubview(tabBar);
    }
    // The tab bar is already in the view at this point, since the plug-in has to find it among the
    // container's subviews.
    bar("create");
    ASSERT_TRUE(plugin()->navBar);
    EXPECT_EQ(plugin()->navBar->superview(), parent);
    EXPECT_TRUE(plugin()->navBar->isHidden());
    EXPECT_EQ(webFrame(), (ui::Rect{0, 0, 320, 568})) << "create lays nothing out";

    bar("show");
    EXPECT_FALSE(plugin()->navBar->isHidden());
    EXPECT_EQ(plugin()->navBar->frame(), c.bar) << static_cast<int>(c.tabs);
    EXPECT_EQ(webFrame(), c.web) << static_cast<int>(c.tabs);
    // The height is taken from the tab bar that was found: 56 in the tall case, 49 in the rest.
    EXPECT_EQ(plugin()->tabBarHeight, c.tabBarHeight);

    bar("hide");
    EXPECT_TRUE(plugin()->navBar->isHidden());
    EXPECT_EQ(webFrame(), (ui::Rect{0, 0, 320, 568})) << "the whole area again, tab bar or not";
  }
}

TEST_F(NavigationBarTest, ShowCreatesTheBarOnceAndLaysOutOnlyWhenItWasHidden) {
  // Commands that need a bar do not create one; show and create do.
  bar("resize");
  bar("hide");
  EXPECT_FALSE(plugin()->navBar) << "nothing without a bar";
  bar("show");
  auto made = plugin()->navBar;
  ASSERT_TRUE(made);
  EXPECT_EQ(webFrame(), (ui::Rect{0, 44, 320, 524}));
  // A frame that no layout would produce serves as a marker: if it survives, the web view was not
  // laid out again.
  page->web()->setFrame({0, 0, 10, 10});
  bar("show");
  bar("create");
  EXPECT_EQ(plugin()->navBar, made);
  EXPECT_EQ(webFrame(), (ui::Rect{0, 0, 10, 10}));
  // An explicit resize does lay out a bar that is already visible, so the marker frame goes.
  bar("resize");
  EXPECT_EQ(webFrame(), (ui::Rect{0, 44, 320, 524}));
  bar("init", Value::array({1, 2}));
  EXPECT_TRUE(page->scripts().empty()) << "no action answers the page";
}

TEST_F(NavigationBarTest, TitleAndLogo) {
  // A title set before the bar exists is dropped, not stored for later, which is why it is sent
  // again after create.
  bar("setTitle", Value::array({"手机充值"}));
  EXPECT_FALSE(plugin()->navBar);
  bar("create");
  bar("setTitle", Value::array({"手机充值"}));
  auto title =
      std::dynamic_pointer_cast<ui::Label>(plugin()->navBarController->navItem->titleView());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "手机充值");
  bar("show");
  EXPECT_NE(ui::inspectView(*plugin()->navBar).find("手机充值"), std::string::npos);

  // Nothing to show: no name, no such image, a logo address that refuses.
  for (const char* nothing :
       {"", "no_such_image", "navbar_button.gif", "http://127.0.0.1:1/logo.png"}) {
    bar("setLogo", Value::array({nothing}));
    // A logo that cannot be loaded leaves the previous title view in place, so the bar does not go
    // blank.
    EXPECT_EQ(plugin()->navBarController->navItem->titleView(), title) << nothing;
  }
  bar("setLogo", Value::array({"navbar_button"}));
  auto logo =
      std::dynamic_pointer_cast<ui::ImageView>(plugin()->navBarController->navItem->titleView());
  ASSERT_TRUE(logo);
  // The logo view takes the size of its image, 44 by 30.
  EXPECT_EQ(logo->frame().size, (ui::Size{44, 30}));
}

TEST_F(NavigationBarTest, ButtonsAreBuiltFromTitleImageAndOptions) {
  // Text is measured with the font the button uses, so the expected widths do not depend on fixed
  // glyph sizes.
  const double bold12 = ui::textWidth("确定", ui::Font::boldSystem(12));
  // Without an image the button is 50 by 40. With one, it is as wide as the title plus both
  // margins but at least 44, and 30 high. A margin defaults to 13, also when given as null, so a
  // left margin of 4 adds 4 + 13 = 17. Empty title and image still make a button when the options
  // are null, but not when options are given.
  struct Case {
    Value args;
    bool made;
    ui::Size size;
    ui::EdgeInsets titleInsets;
    bool background;
  } cases[] = {
      {Value::array({"返回", "", nullptr}), true, {50, 40}, {}, false},
      {Value::array({"返回", "", {{"useImageAsBackground", true}}}), true, {50, 40}, {}, false},
      {Value::array({"", "", nullptr}), true, {50, 40}, {}, false},
      {Value::array({"", "", {{"fixedMarginLeft", 5}}}), false, {}, {}, false},
      {Value::array({"确定", "navbar_button", nullptr}),
       true,
       {std::max(44.0, bold12 + 26), 30},
       {0, 13, 0, 13},
       true},
      {Value::array(
           {"确定", "navbar_button", {{"fixedMarginLeft", 4}, {"fixedMarginRight", nullptr}}}),
       true,
       {std::max(44.0, bold12 + 17), 30},
       {0, 4, 0, 13},
       true},
      {Value::array({"一个很长的按钮标题", "navbar_button", {{"useImageAsBackground", true}}}),
       true,
       {ui::textWidth("一个很长的按钮标题", ui::Font::boldSystem(12)) + 26, 30},
       {0, 13, 0, 13},
       true},
  };
  bar("create");
  for (const auto& c : cases) {
    // An old button is placed first, so a case that makes none also proves that the old one is
    // removed.
    bar("setupLeftButton", Value::array({"旧", ""}));
    ASSERT_TRUE(left());
    bar("setupLeftButton", c.args);
    // The controller's own reference and the bar must agree, including when both are null.
    EXPECT_EQ(plugin()->navBarController->leftButton, left());
    if (!c.made) {
      EXPECT_FALSE(left()) << c.args.dump();
      continue;
    }
    auto button = buttonOf(left());
    ASSERT_TRUE(button) << c.args.dump();
    EXPECT_EQ(button->frame().size, c.size) << c.args.dump();
    EXPECT_EQ(button->currentTitle(), platform::asString(c.args[0]));
    EXPECT_EQ(button->titleColorForState(ui::kStateNormal), ui::Color::whiteColor());
    EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal) != nullptr, c.background)
        << c.args.dump();
    if (c.background) {
      EXPECT_EQ(button->titleFont(), ui::Font::boldSystem(12));
      EXPECT_EQ(button->titleEdgeInsets(), c.titleInsets);
      // The image's unstretched ends are as wide as the title's margins, so the title lies over
      // the part that stretches.
      EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->capInsets(), c.titleInsets);
    } else {
      EXPECT_EQ(button->titleFont(), ui::Font::system(15));
    }
  }
  bar("setupRightButton", Value::array({"刷新", ""}));
  ASSERT_TRUE(buttonOf(right()));
  EXPECT_EQ(buttonOf(right())->currentTitle(), "刷新");
}

TEST_F(NavigationBarTest, HiddenButtonsComeBackAndKeepTheirState) {
  // Without a bar these calls must pass without effect; the later checks would show any state they
  // left behind.
  bar("setLeftButtonEnabled", Value::array({false}));
  bar("setRightButtonTitle", Value::array({"x"}));
  bar("show");
  // Disabling a button that does not exist yet is not remembered: the left button made next is
  // still enabled at the end.
  bar("setLeftButtonEnabled", Value::array({false}));  // no button yet
  bar("setupLeftButton", Value::array({"返回", ""}));
  bar("setupRightButton", Value::array({"刷新", ""}));
  auto kept = right();
  // The braces are, from outside in, the argument list, one options object and one key with its
  // value.
  bar("hideRightButton", Value::array({{{"animated", true}}}));
  EXPECT_FALSE(right());
  // Hiding takes the button out of the bar only. The controller keeps it, so the title and enabled
  // state can change while it is out of sight.
  EXPECT_EQ(plugin()->navBarController->rightButton, kept);
  bar("setRightButtonTitle", Value::array({"更新"}));
  bar("setRightButtonEnabled", Value::array({false}));
  bar("showRightButton", Value::array({{{"animated", true}}}));
  EXPECT_EQ(right(), kept);
  EXPECT_EQ(buttonOf(right())->currentTitle(), "更新");
  EXPECT_FALSE(right()->isEnabled());
  // The enabled state has to reach both the bar item and the button inside it, since the inner
  // button is what takes the taps.
  EXPECT_FALSE(buttonOf(right())->isEnabled());
  bar("hideLeftButton", Value::array({{{"animated", false}}}));
  EXPECT_FALSE(left());
  std::string shown = ui::inspectView(*plugin()->navBar);
  // The inspector's text dump shows what is really in the view tree, so a hidden button's title
  // must be missing from it.
  EXPECT_EQ(shown.find("返回"), std::string::npos) << shown;
  EXPECT_NE(shown.find("更新"), std::string::npos) << shown;
  bar("showLeftButton", Value::array({{{"animated", false}}}));
  EXPECT_TRUE(left());
  EXPECT_TRUE(left()->isEnabled());
  bar("setLeftButtonTitle", Value::array({"关闭"}));
  EXPECT_EQ(buttonOf(left())->currentTitle(), "关闭");
}

TEST_F(NavigationBarTest, TintsAreRedGreenBlueAlphaOf255) {
  bar("create");
  bar("setupLeftButton", Value::array({"返回", ""}));
  bar("setupRightButton", Value::array({"刷新", ""}));
  // The right button's starting tint is kept for comparison, since the first change must not reach
  // it.
  const ui::Color before = right()->tintColor();
  const ui::Color halfRed = ui::Color::rgba(1, 0, 0, 128 / 255.0);

  // The version is lowered only while the two commands run. The left button takes the tint on
  // either side of version 7, the right one only from 7 on.
  std::string version = ui::Device::current().systemVersion;
  ui::Device::current().systemVersion = "6.1";
  bar("setLeftButtonTint", Value::array({"255,0,0,128"}));
  bar("setRightButtonTint", Value::array({"255,0,0,128"}));
  ui::Device::current().systemVersion = version;
  EXPECT_EQ(left()->tintColor(), halfRed);
  EXPECT_EQ(right()->tintColor(), before) << "the right button keeps its tint before version 7";

  // Spaces after the commas are accepted. The alpha of 128 becomes 128 / 255, about 0.502.
  bar("setRightButtonTint", Value::array({"255, 0, 0, 128"}));
  EXPECT_EQ(right()->tintColor(), halfRed);
  // Too few parts, a value above 255, letters, a negative number and an empty text are each
  // refused as a whole, leaving the last good tint.
  for (const char* malformed : {"255,0,0", "256,0,0,1", "a,b,c,d", "-1,0,0,0", ""}) {
    bar("setLeftButtonTint", Value::array({malformed}));
    EXPECT_EQ(left()->tintColor(), halfRed) << malformed;
  }
}

TEST_F(NavigationBarTest, TapsReachThePagesNavigationBarModule) {
  bar("show");
  bar("setupLeftButton", Value::array({"返回", ""}));
  bar("setupRightButton", Value::array({"确定", "navbar_button"}));
  ASSERT_TRUE(buttonOf(left())->simulateTap());
  ASSERT_TRUE(buttonOf(right())->simulateTap());
  env.runUntilIdle();
  // The count is asserted because the scripts are indexed below; the left tap comes first.
  ASSERT_EQ(page->scripts().size(), 2u);

  // The page that set up its buttons hears the taps in order.
  std::string out = page->runNode(
      "var bar = orin.require('NavigationBar');\n"
      "bar.setupLeftButton('返回', '', null, function () { console.log('left'); });\n"
      "bar.setupRightButton('确定', 'navbar_button', null, function () { console.log('right'); "
      "});\n" +
          page->scripts()[0] + "\n" + page->scripts()[1] + "\n" + page->scripts()[1],
      {"plugins/navigation-bar.js"});
  EXPECT_EQ(out, "left\nright\nright\n");

  // The controller's own actions forward to the plug-in.
  plugin()->navBarController->leftButtonTapped(*buttonOf(left()));
  plugin()->navBarController->rightButtonTapped(*buttonOf(right()));
  env.runUntilIdle();
  ASSERT_EQ(page->scripts().size(), 4u);
  // Calling the controller directly yields the same script text as a tap, so both ways reach the
  // same callback.
  EXPECT_EQ(page->scripts()[2], page->scripts()[0]);
  EXPECT_EQ(page->scripts()[3], page->scripts()[1]);
}

TEST_F(NavigationBarTest, SystemItemNames) {
  EXPECT_EQ(NavigationBar::getUIBarButtonSystemItemForString("barButton:Done"),
            ui::BarButtonSystemItem::Done);
  EXPECT_EQ(NavigationBar::getUIBarButtonSystemItemForString("barButton:Cancel"),
            ui::BarButtonSystemItem::Cancel);
  EXPECT_EQ(NavigationBar::getUIBarButtonSystemItemForString("barButton:Add"),
            ui::BarButtonSystemItem::Add);
  // The name needs the barButton: prefix and exact capitals; otherwise the result is empty.
  EXPECT_FALSE(NavigationBar::getUIBarButtonSystemItemForString("Done"));
  EXPECT_FALSE(NavigationBar::getUIBarButtonSystemItemForString("barButton:done"));
}

}  // namespace
