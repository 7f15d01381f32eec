/*
 * Checks the measurements and look of a view holding a spinner beside a two-line label, first at
 * its default size and then at a size the caller gives. The view has no state switch of its own
 * here: the caller reaches the label and spinner through accessors and sets them directly.
 */
#include "app/widgets/nv_activity_view.h"

#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "tests/support/orin_test.h"

namespace {

class NVActivityViewTest : public OrinTest {};

TEST_F(NVActivityViewTest, SizedForTheTitleArea) {
  auto view = NVActivityView::create();
  EXPECT_EQ(view->frame(), (ui::Rect{0, 0, 200, 35}));
  EXPECT_TRUE(view->backgroundColor().isClear());

  const auto& spinner = view->actView();
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->superview(), view);
  EXPECT_EQ(spinner->activityIndicatorViewStyle(), ui::ActivityIndicatorStyle::White);
  // Half the height puts the spinner in the middle: 35 / 2 = 17.5.
  EXPECT_EQ(spinner->center(), (ui::Point{15, 17.5}));

  const auto& label = view->textLabel();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->superview(), view);
  EXPECT_EQ(label->frame(), (ui::Rect{15, 0, 170, 35}));
  EXPECT_EQ(label->font(), ui::Font::boldSystem(16));
  EXPECT_EQ(label->textAlignment(), ui::TextAlignment::Center);
  EXPECT_EQ(label->numberOfLines(), 2);
  EXPECT_EQ(label->textColor(), ui::Color::whiteColor());
  EXPECT_TRUE(label->backgroundColor().isClear());
}

TEST_F(NVActivityViewTest, TheCallerDrivesSpinnerAndText) {
  auto view = NVActivityView::create({0, 0, 240, 44});
  EXPECT_EQ(view->actView()->center(), (ui::Point{15, 22}));
  // The label leaves 15 points free at both ends: 240 - 2 * 15 = 210 wide.
  EXPECT_EQ(view->textLabel()->frame(), (ui::Rect{15, 0, 210, 44}));

  view->textLabel()->setText("搜索中...");
  view->actView()->startAnimating();
  EXPECT_EQ(ui::inspectView(*view), "label \"搜索中...\"\nspinner\n");
  view->textLabel()->setText("请选择");
  view->actView()->stopAnimating();
  // A stopped spinner drops out of the inspected text, so only the label line remains.
  EXPECT_EQ(ui::inspectView(*view), "label \"请选择\"\n");
}

}  // namespace
