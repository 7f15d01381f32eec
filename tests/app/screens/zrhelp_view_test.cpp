/*
 * Checks the help panel against texts kept in user defaults: its size, the children it builds, its
 * placement in a parent and its layout with a button. SetUp stores the key-to-text table under
 * HelpInfoList first, because a panel created by key takes its text from there. The last test
 * passes its hint and button title directly, then follows a tap from a window through the panel to
 * its delegate.
 */
#include "app/screens/zrhelp_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/application.h"
#include "platform/ui/control.h"
#include "platform/ui/driver.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "tests/support/orin_test.h"
#include "tests/support/titled_screen.h"

namespace {

// 24 wide characters: more than the 280 points of a 300-point panel at
// 13 points a character, so the text takes two lines.
constexpr const char* kTwoLines = "提现申请提交后预计一至三个工作日到账，节假日顺延";

class ZRHELPViewTest : public OrinTest {
 protected:
  void SetUp() override {
    platform::UserDefaults::standard()->setObject(
        "HelpInfoList",
        platform::Value{
            {"getmoney.mobileNo", "请填写银行预留手机号"},
            {"cards.list", kTwoLines},
            {"cards.steps", "第一步：绑定银行卡\\r\\n第二步：实名认证\\r\\n第三步：提现"}});
  }
};

// The height asked for, 5, gives way to the label's height plus 10 points above and below, while
// x, y and width stay as given. For cards.list, 24 characters need two lines of 16, so the label
// is 32 high and the panel 52.
TEST_F(ZRHELPViewTest, ThePanelFollowsTheTextsHeight) {
  struct Case {
    const char* key;
    // Width of the longest line, not of the space on offer: ten characters of 13 points give 130,
    // nine give 117.
    double labelWidth;
    double labelHeight;  // lines of 16 points
  } cases[] = {
      {"getmoney.mobileNo", 130, 16},
      {"cards.list", 273, 32},   // 21 characters fit a line
      {"cards.steps", 117, 48},  // the server's line breaks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto panel = ZRHELPView::create(ui::Rect{10, 200, 300, 5}, c.key, false);
    EXPECT_EQ(panel->frame(), (ui::Rect{10, 200, 300, c.labelHeight + 20}));
    ASSERT_TRUE(panel->label());
    EXPECT_EQ(panel->label()->frame(), (ui::Rect{10, 10, c.labelWidth, c.labelHeight}));
    EXPECT_LE(panel->label()->frame().width(), 280);
    EXPECT_EQ(panel->label()->font(), ui::Font::system(13));
    EXPECT_EQ(panel->label()->textColor(), ui::Color::rgb255(0xdd, 0xcc, 0xff));
    EXPECT_EQ(panel->label()->numberOfLines(), 0);
    EXPECT_EQ(panel->label()->lineBreakMode(), ui::LineBreakMode::Clip);
    ASSERT_TRUE(panel->background());
    EXPECT_EQ(panel->background()->frame(), panel->bounds());
    // Index 0 is drawn first, so the picture can't cover the text.
    ASSERT_EQ(panel->subviews().size(), 2u);
    EXPECT_EQ(panel->subviews()[0], panel->background()) << "behind the text";
    auto picture = panel->background()->image();
    ASSERT_TRUE(picture);
    // The caps keep the left and top 5 points unstretched, so one picture suits panels 36, 52 and
    // 68 points high.
    EXPECT_EQ(picture->leftCapWidth(), 5);
    EXPECT_EQ(picture->topCapHeight(), 5);
  }
  // The stored text spells its breaks as backslash, r, backslash, n. The panel must turn them into
  // real line breaks, or the label would not measure three lines.
  auto steps = ZRHELPView::create(ui::Rect{0, 0, 300, 0}, "cards.steps", true);
  EXPECT_EQ(steps->label()->text(), "第一步：绑定银行卡\r\n第二步：实名认证\r\n第三步：提现");
}

// Without a text nothing is measured, so the given height of 62 stays. The scroll view test below
// relies on this to get a panel of known height.
TEST_F(ZRHELPViewTest, AKeyWithoutTextGivesAnEmptyTransparentPanel) {
  auto panel = ZRHELPView::create(ui::Rect{0, 0, 300, 62}, "no.such.key", true);
  EXPECT_EQ(panel->frame(), (ui::Rect{0, 0, 300, 62}));
  EXPECT_TRUE(panel->subviews().empty());
  EXPECT_FALSE(panel->label());
  EXPECT_EQ(panel->backgroundColor(), ui::Color::clear());
}

// A panel taller than the reference height adds the difference plus 20 points to the content: 62
// against 42 adds 40, 62 against 30 adds 52. Against 100 it adds nothing, and the content never
// shrinks.
TEST_F(ZRHELPViewTest, PlacingItInAScrollViewGrowsTheContentOnlyWhenItIsTaller) {
  struct Case {
    double reference;
    double grownBy;
  } cases[] = {{100, 0}, {42, 40}, {30, 52}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, 460});
    scroll->setContentSize({320, 600});
    auto panel = ZRHELPView::create(ui::Rect{0, 0, 300, 62}, "no.such.key", false);
    panel->showIn(scroll, {10, 580}, {300, c.reference});
    EXPECT_EQ(panel->superview(), scroll);
    EXPECT_EQ(panel->frame(), (ui::Rect{10, 580, 300, 62}));
    EXPECT_EQ(scroll->contentSize(), (ui::Size{320, 600 + c.grownBy}));
  }
  auto plain = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 460});
  auto panel = ZRHELPView::create(ui::Rect{0, 0, 300, 5}, "getmoney.mobileNo", false);
  // A plain view has no content size to grow, so the panel is only placed, at its own height of 16
  // + 20.
  panel->showIn(plain, {10, 120}, {300, 0});
  EXPECT_EQ(panel->superview(), plain);
  EXPECT_EQ(panel->frame(), (ui::Rect{10, 120, 300, 36}));
}

// A screen that offers registration through the panel's button.
class RegistrationOfferScreen : public TitledScreen, public registQBdelegte {
 public:
  RegistrationOfferScreen() : TitledScreen("充值") {}
  void registButtonAction(ui::Control& sender) override { touchedTags.push_back(sender.tag()); }
  std::vector<int> touchedTags;
};

// An empty tt falls back to the standard sentence, and an empty buuton to a title chosen by type,
// 0 or 1. The index and a point go in front of the hint.
TEST_F(ZRHELPViewTest, TheRegistrationLayoutReportsItsButtonToTheScreen) {
  struct Case {
    const char* tt;
    const char* buuton;
    int index;
    long type;
    const char* hint;
    const char* button;
  } cases[] = {
      {"", "", 1, 0, "1. 使用本服务需预先注册为奥林付用户，注册请按", "账户注册"},
      {"", "", 2, 1, "2. 使用本服务需预先注册为奥林付用户，注册请按", "拨打客服电话"},
      {"如有疑问请按", "", 3, 1, "3. 如有疑问请按", "拨打客服电话"},
      {"", "立即注册", 1, 0, "1. 使用本服务需预先注册为奥林付用户，注册请按", "立即注册"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    auto screen = std::make_shared<RegistrationOfferScreen>();
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(screen);
    window->makeKeyAndVisible();

    auto panel = ZRHELPView::create(ui::Rect{10, 20, 300, 0}, c.tt, c.buuton, c.index, c.type);
    // Set after create has built the button, so the tap has to look the delegate up when it
    // happens.
    panel->delegte = screen;
    screen->view()->addSubview(panel);
    ASSERT_TRUE(panel->label() && panel->button());
    EXPECT_EQ(panel->label()->text(), c.hint);
    EXPECT_EQ(panel->frame().x(), 10);
    EXPECT_EQ(panel->frame().width(), 300);
    EXPECT_EQ(panel->frame().height(), panel->button()->frame().maxY() + 10) << "holds what it shows";
    EXPECT_GT(panel->button()->frame().y(), panel->label()->frame().maxY()) << "button under the hint";

    ui::Driver driver{[this] { env.runUntilIdle(); }};
    driver.tap(c.button);
    // Comparing the whole list also proves that one tap makes one call; the tag carries the type.
    EXPECT_EQ(screen->touchedTags, std::vector<int>{static_cast<int>(c.type)});
  }
}

}  // namespace
