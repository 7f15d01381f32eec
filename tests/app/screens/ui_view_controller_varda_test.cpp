/*
 * Checks the free functions that decorate any view controller: title label, back, left and right
 * bar buttons, a screen initialiser, and small helpers for labels, buttons, fields, alerts and hex
 * text. The screens below differ in what they implement. BarScreen has no actions and so shows the
 * defaults, ActionScreen records each call it receives, and DecoratedScreen supplies another
 * navigation item. A typical test decorates a screen, pushes it over the root with show(), taps
 * through the driver, and then compares the recorded calls or the top screen.
 */
#include "app/screens/ui_view_controller_varda.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/widgets/jx_label.h"
#include "app/widgets/nv_bar_button_item.h"
#include "app/widgets/nv_navigation_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/control.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "tests/support/orin_test.h"

namespace {

// A screen that keeps the category's default actions.
class BarScreen : public ui::ViewController {
 public:
  BarScreen() = default;
  explicit BarScreen(std::string nibName) : ui::ViewController(std::move(nibName)) {}
};

// A screen that overrides the bar buttons' actions and hears its alerts.
class ActionScreen : public ui::ViewController, public VardaActions, public ui::AlertViewDelegate {
 public:
  ActionScreen() = default;
  explicit ActionScreen(std::string nibName) : ui::ViewController(std::move(nibName)) {}
  void gotoBackEx() override { calls.push_back("gotoBackEx"); }
  void nextStep() override { calls.push_back("nextStep"); }
  void showInfo() override { calls.push_back("showInfo"); }
  void leftBarButtonTapped() override { calls.push_back("leftBarButtonTapped"); }
  // Records the index of the tapped button, so a test can tell which answer reached the screen and
  // not just that one did.
  void alertViewClickedButtonAtIndex(ui::AlertView&, int index) override {
    calls.push_back("alert " + std::to_string(index));
  }
  // Compared as a whole list, so a missing, repeated or additional call fails a test as surely as
  // a wrong one.
  std::vector<std::string> calls;
};

// A screen decorating an item of its own choosing.
class DecoratedScreen : public ui::ViewController, public NavItemProvider {
 public:
  // Hands out a separate item instead of the one the base class owns, which lets a test see which
  // of the two was decorated.
  ui::NavigationItem& navItem() override { return outer; }
  ui::NavigationItem outer;
};

class VardaTest : public OrinTest {
 protected:
  // Shows `root` with `screen` pushed on it.
  void show(const std::shared_ptr<ui::ViewController>& screen) {
    // A new navigation controller is made on each call, around the same root and in the same
    // window. The tests that loop over cases rely on this: each round starts with a stack of just
    // the root and the new screen.
    nav = NVNavigationController::withRoot(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewController(screen, false);
    env.runUntilIdle();
  }
  // Gives null for a missing item as well as for one whose custom view is not a button, so callers
  // assert the result before using it.
  static std::shared_ptr<ui::Button> buttonOf(const std::shared_ptr<ui::BarButtonItem>& item) {
    return item ? std::dynamic_pointer_cast<ui::Button>(item->customView()) : nullptr;
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> root = std::make_shared<BarScreen>();
  std::shared_ptr<NVNavigationController> nav;
  ui::Driver driver;
};

// ------------------------------------------------------------ title

TEST_F(VardaTest, CreateTitlePutsAWhiteLabelInTheBar) {
  auto screen = std::make_shared<BarScreen>();
  screen->setTitle("手机充值");
  // This screen is never pushed, so its width is set by hand; the label is centred in these 320
  // points.
  screen->view()->setFrame({0, 0, 320, 504});
  createTitle(*screen);

  auto label = std::dynamic_pointer_cast<ui::Label>(screen->navigationItem().titleView());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "手机充值");
  EXPECT_EQ(label->font(), ui::Font::system(20));
  EXPECT_EQ(label->textColor(), ui::Color::whiteColor());
  EXPECT_TRUE(label->backgroundColor().isClear());
  // The expected size is measured in the bold font although the label itself uses the regular one,
  // so measuring with the label's font could give another frame. The label is centred in 320 by
  // 44: a text of 80 by 24 would sit at x = 120, y = 10.
  ui::Size measured = ui::measureText("手机充值", ui::Font::boldSystem(20));
  EXPECT_EQ(label->frame(), (ui::Rect{(320 - measured.width) / 2, (44 - measured.height) / 2,
                                      measured.width, measured.height}));
}

TEST_F(VardaTest, CreateTitleWithoutTitleChangesNothing) {
  auto screen = std::make_shared<BarScreen>();
  createTitle(*screen);
  EXPECT_FALSE(screen->navigationItem().titleView());

  // The second half starts with a title view already in place: with no title to show, createTitle
  // must leave that view alone and not clear it.
  auto earlier = std::make_shared<ui::Label>();
  screen->navigationItem().setTitleView(earlier);
  createTitle(*screen);
  EXPECT_EQ(screen->navigationItem().titleView(), earlier);
}

// ------------------------------------------------------------ back buttons

TEST_F(VardaTest, InitBackTitleFallsBackToBackAndPopsByDefault) {
  auto screen = std::make_shared<BarScreen>();
  show(screen);
  // No picture has this name, so the button has to fall back to the standard back picture.
  initBackTitle(*screen, "no_such_picture");

  auto item = std::dynamic_pointer_cast<NVBarButtonItem>(screen->navigationItem().leftBarButtonItem());
  ASSERT_TRUE(item);
  ASSERT_TRUE(item->image());
  // Either file name is accepted, as the plain and the double-resolution file are the same picture
  // at two scales.
  EXPECT_TRUE(item->image()->name() == "back.png" || item->image()->name() == "back@2x.png")
      << "the fallback picture, " << item->image()->name();
  EXPECT_EQ(item->style(), ui::BarButtonItemStyle::Plain);
  EXPECT_EQ(item->imageInsets(), (ui::EdgeInsets{0, -10, 0, 0}));
  EXPECT_EQ(item->actionName(), "gotoBackEx:");

  // BarScreen has no gotoBackEx of its own, so the default action runs and pops to the root.
  driver.back();
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(VardaTest, BackButtonsCallTheScreensOwnGotoBackEx) {
  auto screen = std::make_shared<ActionScreen>();
  show(screen);
  initBackTitle(*screen, "back");
  driver.back();
  EXPECT_EQ(screen->calls, std::vector<std::string>{"gotoBackEx"});
  // The screen's own gotoBackEx replaces the default and does not add to it: this one only records
  // the call, so nothing is popped.
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(VardaTest, InitBackItemWithImageNameLeadsWithAnEightPointSpace) {
  auto screen = std::make_shared<ActionScreen>();
  show(screen);
  initBackItemWithImageName(*screen, "help");

  const auto& items = screen->navigationItem().leftBarButtonItems();
  // The order counts: the fixed space comes first and pushes the button 8 points to the right.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->systemItem(), ui::BarButtonSystemItem::FixedSpace);
  EXPECT_EQ(items[0]->width(), 8);
  EXPECT_EQ(items[1]->style(), ui::BarButtonItemStyle::Done);
  auto button = buttonOf(items[1]);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame().size, (ui::Size{20, 17}));
  ASSERT_TRUE(button->backgroundImageForState(ui::kStateNormal));
  // Both pictures come from the one base name: "help" gives help.png for the normal state and
  // help_a.png for the highlighted one.
  EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->name(), "help.png");
  EXPECT_EQ(button->backgroundImageForState(ui::kStateHighlighted)->name(), "help_a.png");

  driver.back();
  EXPECT_EQ(screen->calls, std::vector<std::string>{"gotoBackEx"});
}

// ------------------------------------------------------------ right and left bars

struct RightBarCase {
  // One row of a right-button test: the text given, the action it must lead to, and the picture
  // for the normal state.
  const char* text;
  const char* action;
  const char* normalImage;
};

// The text alone selects the behaviour. 下一步 leads to nextStep and gets its own picture, while 保存
// leads to showInfo with the general one. Changing the wording of a button can therefore change
// what it does.
TEST_F(VardaTest, InitRightBarChoosesTheActionByText) {
  const RightBarCase cases[] = {
      {"下一步", "nextStep", "v2_right_item.png"},
      {"保存", "showInfo", "button_right.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto screen = std::make_shared<ActionScreen>();
    show(screen);
    initRightBar(*screen, std::string(c.text));

    auto button = buttonOf(screen->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleForState(ui::kStateNormal), c.text);
    EXPECT_EQ(button->titleFont(), ui::Font::boldSystem(12));
    EXPECT_EQ(button->titleColorForState(ui::kStateNormal), ui::Color::whiteColor());
    // Right buttons act on touch down, while the left button further below acts on touch up
    // inside. A test or caller looking under the other event would find no action.
    EXPECT_EQ(button->actionsForEvent(ui::kTouchDown), std::vector<std::string>{c.action});
    auto normal = button->backgroundImageForState(ui::kStateNormal);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->name(), c.normalImage);
    // Sized to its picture, 12 points from the bar's right end, centred in it.
    EXPECT_EQ(button->frame(), (ui::Rect{320 - 12 - normal->size().width,
                                         (44 - normal->size().height) / 2, normal->size().width,
                                         normal->size().height}));

    driver.tapBarItem(c.text);
    EXPECT_EQ(screen->calls, std::vector<std::string>{c.action});
  }
}

TEST_F(VardaTest, DefaultShowInfoDoesNothing) {
  auto screen = std::make_shared<BarScreen>();
  show(screen);
  initRightBar(*screen, std::string("保存"));
  // The whole screen is kept as text before the tap, so a box, an alert or a changed label would
  // show up as a difference afterwards.
  const std::string before = driver.screen();
  driver.tapBarItem("保存");
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_EQ(driver.screen(), before);
}

TEST_F(VardaTest, WithoutTextNoBarButtonIsInstalled) {
  auto screen = std::make_shared<ActionScreen>();
  // Having no text means no button at all, and not a button with an empty title.
  initRightBar(*screen, std::nullopt);
  initLeftBar(*screen, std::nullopt);
  EXPECT_FALSE(screen->navigationItem().rightBarButtonItem());
  EXPECT_FALSE(screen->navigationItem().leftBarButtonItem());
}

TEST_F(VardaTest, ScreensWithTheirOwnItemGetTheButtonsThere) {
  auto screen = std::make_shared<DecoratedScreen>();
  initRightBar(*screen, std::string("下一步"));
  initLeftBar(*screen, std::string("取消"));
  // The screen's regular item must stay empty; buttons found in both places would mean that the
  // provider was only partly respected.
  EXPECT_FALSE(screen->navigationItem().rightBarButtonItem());
  EXPECT_FALSE(screen->navigationItem().leftBarButtonItem());
  EXPECT_TRUE(buttonOf(screen->outer.rightBarButtonItem()));
  EXPECT_TRUE(buttonOf(screen->outer.leftBarButtonItem()));
  // Compares addresses, since an equal-looking copy would not receive the buttons.
  EXPECT_EQ(&navigationItemForBarButtons(*screen), &screen->outer);
}

TEST_F(VardaTest, InitLeftBarCallsLeftBarButtonTapped) {
  auto screen = std::make_shared<ActionScreen>();
  show(screen);
  initLeftBar(*screen, std::string("取消"));
  auto item = screen->navigationItem().leftBarButtonItem();
  // The left item has to be of the app's own item class, not just any bar button item.
  ASSERT_TRUE(std::dynamic_pointer_cast<NVBarButtonItem>(item));
  auto button = buttonOf(item);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame().x(), 12);
  EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->name(), "button_right.png");
  EXPECT_EQ(button->actionsForEvent(ui::kTouchUpInside),
            std::vector<std::string>{"leftBarButtonTapped"});

  driver.tapBarItem("取消");
  EXPECT_EQ(screen->calls, std::vector<std::string>{"leftBarButtonTapped"});
}

TEST_F(VardaTest, ALeftButtonOfAScreenWithoutTheActionDoesNothing) {
  auto screen = std::make_shared<BarScreen>();
  show(screen);
  initLeftBar(*screen, std::string("取消"));
  // BarScreen does not implement leftBarButtonTapped, so the tap must be absorbed: no crash, and
  // no fallback to going back.
  driver.tapBarItem("取消");
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(VardaTest, ButtonsOfAScreenThatIsGoneDoNothing) {
  auto screen = std::make_shared<ActionScreen>();
  initRightBar(*screen, std::string("下一步"));
  auto item = screen->navigationItem().rightBarButtonItem();
  // The test's item pointer keeps the button alive after its screen has been destroyed. The button
  // must therefore not own the screen, and has to cope with its target being gone when triggered.
  screen.reset();
  EXPECT_TRUE(item->trigger()) << "the tap lands, and nothing happens";
}

// ------------------------------------------------------------ screen initialiser

struct BackTitleCase {
  const char* backTitle;
  const char* shown;
};

// Up to four characters are shown whole; of five, the first three stay and dots follow, so 返回上一页
// becomes 返回上... Length is counted in characters and not in bytes: 返回首页 takes 12 bytes in UTF-8
// and is still left as it is.
TEST_F(VardaTest, InitVardaViewControllerEXShortensLongBackTitles) {
  const BackTitleCase cases[] = {
      {"返回首页", "返回首页"},
      {"返回上一页", "返回上..."},
      {"返回", "返回"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.backTitle);
    auto screen = initVardaViewControllerEX<ActionScreen>(std::string("转账"), std::string(c.backTitle),
                                                          std::nullopt, std::nullopt);
    EXPECT_EQ(screen->title(), "转账");
    auto item = screen->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(std::dynamic_pointer_cast<NVBarButtonItem>(item));
    EXPECT_EQ(item->style(), ui::BarButtonItemStyle::Done);
    auto button = buttonOf(item);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleForState(ui::kStateNormal), c.shown);
    // The width follows the shortened text and not the one passed in. Of the 25 points added, the
    // title insets take 15 + 8 = 23.
    EXPECT_EQ(button->frame().size,
              (ui::Size{ui::textWidth(c.shown, ui::Font::system(12)) + 25, 29}));
    EXPECT_EQ(button->titleEdgeInsets(), (ui::EdgeInsets{0, 15, 0, 8}));
    auto background = button->backgroundImageForState(ui::kStateNormal);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->name(), "back.png");
    // The cap is as wide as the left title inset, so the arrow's part of the picture keeps its
    // shape while the rest stretches with the text.
    EXPECT_EQ(background->leftCapWidth(), 15);
    EXPECT_EQ(button->backgroundImageForState(ui::kStateHighlighted)->name(), "back-feedback.png");
    EXPECT_FALSE(screen->navigationItem().hidesBackButton());

    // The item is complete before the screen has a navigation controller; showing it is needed
    // only for the tap.
    show(screen);
    driver.back();
    EXPECT_EQ(screen->calls, std::vector<std::string>{"gotoBackEx"});
  }
}

// With no back title the standard back button is hidden as well and nothing takes its place, so
// such a screen offers no way back in its bar.
TEST_F(VardaTest, InitVardaViewControllerEXWithoutBackTitleHidesTheBackButton) {
  auto screen =
      initVardaViewControllerEX<BarScreen>(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(screen->navigationItem().hidesBackButton());
  EXPECT_FALSE(screen->navigationItem().leftBarButtonItem());
  EXPECT_FALSE(screen->navigationItem().rightBarButtonItem());
  EXPECT_TRUE(screen->title().empty());
}

// The action is chosen by text as in initRightBar, but the pictures are not the same throughout: a
// showInfo button gets v2_right_add_normal.png here, where initRightBar uses button_right.png.
TEST_F(VardaTest, InitVardaViewControllerEXRightButtons) {
  const RightBarCase cases[] = {
      {"下一步", "nextStep", "v2_right_item.png"},
      {"完成", "showInfo", "v2_right_add_normal.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto screen = initVardaViewControllerEX<ActionScreen>(std::string("确认"), std::string("返回"),
                                                          std::nullopt, std::string(c.text));
    auto button = buttonOf(screen->navigationItem().rightBarButtonItem());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->backgroundImageForState(ui::kStateNormal)->name(), c.normalImage);
    EXPECT_EQ(button->actionsForEvent(ui::kTouchDown), std::vector<std::string>{c.action});
    show(screen);
    driver.tapBarItem(c.text);
    EXPECT_EQ(screen->calls, std::vector<std::string>{c.action});
  }
}

// Counterpart of the ActionScreen case: the initialiser's back button also falls back to popping
// when the screen has no gotoBackEx.
TEST_F(VardaTest, InitVardaViewControllerEXDefaultBackPops) {
  auto screen = initVardaViewControllerEX<BarScreen>(std::string("转账"), std::string("返回"),
                                                     std::nullopt, std::nullopt);
  show(screen);
  driver.back();
  EXPECT_EQ(nav->topViewController(), root);
}

// ------------------------------------------------------------ controls

TEST_F(VardaTest, CreateLabelIsAJXLabelKeepingItsColourUnlessGiven) {
  // Without a colour the label keeps the one its class starts with, here ddccff, instead of
  // turning black.
  auto plain = createLabel({10, 10, 100, 20}, "金额", std::nullopt, ui::Font::system(14), false);
  EXPECT_EQ(plain->textColor(), ui::Color::rgb255(0xdd, 0xcc, 0xff));
  EXPECT_EQ(plain->frame(), (ui::Rect{10, 10, 100, 20}));
  EXPECT_EQ(plain->text(), "金额");

  // The last argument switches on the shadow, which is white and lies 2 points below the text.
  auto shadowed = createLabel({0, 0, 50, 20}, "余额", ui::Color::blackColor(), ui::Font::boldSystem(12), true);
  EXPECT_EQ(shadowed->textColor(), ui::Color::blackColor());
  EXPECT_EQ(shadowed->shadowColor(), ui::Color::whiteColor());
  EXPECT_EQ(shadowed->shadowOffset(), (ui::Size{0, 2}));
  EXPECT_TRUE(shadowed->backgroundColor().isClear());
}

TEST_F(VardaTest, ButtonHelpersSetBackgroundOrForegroundPictures) {
  ui::Button background;
  // A button has two picture slots, and this helper fills the background one, which leaves room
  // for the title to be drawn over it. The foreground slot has to stay empty.
  setImgeButton(background, {10, 10, 49, 30}, "button_right.png", "button_right_selected.png", 7,
                std::string("确定"), ui::Color::blackColor(), ui::Font::system(13));
  EXPECT_EQ(background.tag(), 7);
  EXPECT_EQ(background.frame(), (ui::Rect{10, 10, 49, 30}));
  ASSERT_TRUE(background.backgroundImageForState(ui::kStateNormal));
  EXPECT_EQ(background.backgroundImageForState(ui::kStateHighlighted)->name(), "button_right_selected.png");
  EXPECT_FALSE(background.imageForState(ui::kStateNormal));
  EXPECT_EQ(background.titleForState(ui::kStateNormal), "确定");
  EXPECT_EQ(background.titleColorForState(ui::kStateNormal), ui::Color::blackColor());

  ui::Button foreground;
  // In spite of its name this helper fills the foreground slot and leaves the background empty.
  // Swapping the two helpers would put the picture into the other slot.
  setBackgroundImageButton(foreground, {0, 0, 24, 24}, "help.png", "help_a.png", 3, std::nullopt,
                           ui::Color::blackColor(), ui::Font::system(13));
  ASSERT_TRUE(foreground.imageForState(ui::kStateNormal));
  EXPECT_EQ(foreground.imageForState(ui::kStateHighlighted)->name(), "help_a.png");
  EXPECT_FALSE(foreground.backgroundImageForState(ui::kStateNormal));
  EXPECT_TRUE(foreground.titleForState(ui::kStateNormal).empty());
}

// Only a missing field or one without any characters is empty. A single blank counts as content,
// so callers that want to refuse blanks must trim the text first.
TEST_F(VardaTest, CheckEmptyCountsBlanksAsContent) {
  struct Case {
    const char* text;  // nullptr: no field
    bool empty;
  };
  const Case cases[] = {{nullptr, true}, {"", true}, {" ", false}, {"0", false}};
  for (const auto& c : cases) {
    // Stays null for the first case, which checks that a field that does not exist is accepted and
    // reported as empty.
    std::shared_ptr<ui::TextField> field;
    if (c.text) {
      field = std::make_shared<ui::TextField>();
      field->setText(c.text);
    }
    EXPECT_EQ(checkEmpty(field), c.empty) << (c.text ? c.text : "(no field)");
  }
}

TEST_F(VardaTest, ShowMessageDelegatesToTheScreen) {
  auto screen = std::make_shared<ActionScreen>();
  show(screen);
  auto alert = showMessage(*screen, "确认删除该银行卡？", "提示", "取消", "删除");
  ASSERT_TRUE(alert);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "确认删除该银行卡？");
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "取消");
  // The buttons are looked up through the alert's own indexes, so these checks do not depend on
  // the order in which the buttons are laid out.
  EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "删除");

  driver.alert("删除");
  // The screen was never set as delegate by the test; showMessage does that itself. The index 1
  // belongs to 删除, the button tapped.
  EXPECT_EQ(screen->calls, std::vector<std::string>{"alert 1"});
}

// Two hex digits make one byte and the bytes are read as UTF-8: e4bda0 and e5a5bd are three bytes
// each and spell 你好. Input that cannot be decoded gives empty text: 41424 has an odd digit left
// over, zz is not hex, and ff is a byte that UTF-8 does not use. A caller cannot tell these from
// empty input by the result.
TEST_F(VardaTest, DecodeFromHexidecimalSpellsUtf8) {
  struct Case {
    const char* hex;
    const char* text;
  };
  const Case cases[] = {{"e4bda0e5a5bd", "你好"}, {"414243", "ABC"}, {"41424", ""}, {"zz", ""},
                        {"ff", ""},               {"", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(NSStringExtensions::decodeFromHexidecimal(c.hex), c.text) << c.hex;
  }
}

}  // namespace
