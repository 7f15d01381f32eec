/*
 * Checks the banner of the three authentication steps: its labels, their tags and layout, and that
 * displaying it again keeps them. Most checks call setNeedsDisplay directly, which builds the
 * labels without a window; the last one relies on the window to do it.
 */
#include "app/widgets/auth_view.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "tests/support/orin_test.h"

namespace {

class AuthViewTest : public OrinTest {};

TEST_F(AuthViewTest, ShowsTheHeadingAndThreeTaggedSteps) {
  auto banner = std::make_shared<AuthView>(ui::Rect{0, 64, 320, 90});
  banner->setNeedsDisplay();

  // The heading has to be the first subview, as it is found by position and the steps by tag.
  auto heading = std::dynamic_pointer_cast<ui::Label>(banner->subviews().at(0));
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->text(), "简单三步，完成认证");
  EXPECT_EQ(heading->frame(), (ui::Rect{10, 10, 200, 30}));
  EXPECT_EQ(heading->textColor(), ui::Color::rgba(0, 0, 1));
  EXPECT_EQ(heading->font(), (ui::Font{14, false, "Helvetica"}));

  const char* steps[] = {"个人信息", "商户信息", "银行账户"};
  for (int i = 0; i < 3; ++i) {
    auto step = std::dynamic_pointer_cast<ui::Label>(banner->viewWithTag(100 + i));
    ASSERT_TRUE(step) << i;
    EXPECT_EQ(step->text(), steps[i]);
    // The steps start at 10, 120 and 230, so the last ends at 310 within the width of 320.
    EXPECT_EQ(step->frame(), (ui::Rect{10.0 + 110 * i, 50, 80, 30}));
    EXPECT_EQ(step->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(step->backgroundColor(), ui::Color::white(2.0 / 3));
    EXPECT_EQ(step->textAlignment(), ui::TextAlignment::Center);
  }
}

TEST_F(AuthViewTest, ARestyledStepSurvivesAnotherRedisplay) {
  auto banner = std::make_shared<AuthView>(ui::Rect{0, 64, 320, 90});
  banner->setNeedsDisplay();
  auto second = std::dynamic_pointer_cast<ui::Label>(banner->viewWithTag(101));
  ASSERT_TRUE(second);
  second->setBackgroundColor(ui::Color::rgb255(230, 66, 57));

  banner->setNeedsDisplay();
  // One heading and three steps. Rebuilding the labels would raise the count or lose the colour
  // set on the second step.
  EXPECT_EQ(banner->subviews().size(), 4u) << "the labels are not stacked again";
  EXPECT_EQ(banner->viewWithTag(101), second);
  EXPECT_EQ(second->backgroundColor(), ui::Color::rgb255(230, 66, 57));
}

TEST_F(AuthViewTest, ComingOnScreenDisplaysTheBanner) {
  auto window = std::make_shared<ui::Window>();
  window->makeKeyAndVisible();
  auto banner = std::make_shared<AuthView>(ui::Rect{0, 64, 320, 90});
  // No setNeedsDisplay here: being added to a visible window must be enough to fill the banner.
  window->addSubview(banner);
  std::string shown = ui::inspectView(*banner);
  EXPECT_NE(shown.find("简单三步，完成认证"), std::string::npos) << shown;
  EXPECT_NE(shown.find("银行账户"), std::string::npos) << shown;
}

}  // namespace
