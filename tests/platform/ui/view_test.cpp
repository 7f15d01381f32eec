/*
 * Checks how a tree of views behaves as a whole: sibling order, tag lookup, resizing with the
 * parent, window coordinates, ending text editing, and the printed form. The trees are built by
 * hand without a window, and the tests change one view and look at the effect on its relatives.
 */
#include "platform/ui/view.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/inspector.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "tests/support/orin_test.h"

using namespace ui;

namespace {

class ViewTest : public OrinTest {};

TEST_F(ViewTest, SubviewOrderingAndTagLookup) {
  auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
  auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
  a->setTag(1);
  b->setTag(2);
  c->setTag(3);
  root->addSubview(a);
  root->addSubview(b);
  // The subviews run from back to front, so "below b" means just before b in the list.
  root->insertSubviewBelow(c, b);
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{a, c, b}));
  root->bringSubviewToFront(a);
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{c, b, a}));
  root->sendSubviewToBack(a);
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{a, c, b}));
  // The view is already a child here; inserting it again moves it and must not leave a second
  // entry.
  root->insertSubviewAbove(a, b);
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{c, b, a}));

  auto deep = std::make_shared<View>();
  deep->setTag(9);
  // Sits two levels under the root, so finding tag 9 needs a search through descendants. It also
  // has to vanish from the search when its parent is removed.
  b->addSubview(deep);
  EXPECT_EQ(root->viewWithTag(9), deep);
  EXPECT_EQ(root->viewWithTag(42), nullptr);

  b->removeFromSuperview();
  EXPECT_EQ(root->viewWithTag(9), nullptr);
  EXPECT_EQ(b->superview(), nullptr);
  EXPECT_EQ(root->subviews(), (std::vector<ViewPtr>{c, a}));
}

TEST_F(ViewTest, AutoresizingDistributesOverFlexibleParts) {
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto fill = std::make_shared<View>(Rect{10, 10, 80, 80});
  fill->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  auto pinnedBottom = std::make_shared<View>(Rect{0, 90, 100, 10});
  pinnedBottom->setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin);
  root->addSubview(fill);
  root->addSubview(pinnedBottom);
  // Grows the root by 100 in width and 50 in height. The first view keeps its margins and becomes
  // 180 by 130; the second keeps its height of 10 and takes the 50 in its top margin, 90 + 50 =
  // 140.
  root->setFrame({0, 0, 200, 150});
  EXPECT_EQ(fill->frame(), (Rect{10, 10, 180, 130}));
  EXPECT_EQ(pinnedBottom->frame(), (Rect{0, 140, 200, 10}));
}

TEST_F(ViewTest, FrameInWindowAccountsForAncestorsAndScrolling) {
  auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
  auto scroller = std::make_shared<View>(Rect{0, 64, 320, 400});
  auto row = std::make_shared<View>(Rect{10, 100, 300, 44});
  root->addSubview(scroller);
  scroller->addSubview(row);
  // A bounds origin of y=30 shifts the children up by 30, so the row ends at 64 + 100 - 30 = 134.
  scroller->setBounds({0, 30, 320, 400});
  EXPECT_EQ(row->frameInWindow(), (Rect{10, 134, 300, 44}));
}

// Stays at refusal in the test below, so that editing can end there by force alone.
class RefusingEnd : public TextFieldDelegate {
 public:
  bool allowEnd = false;
  bool textFieldShouldEndEditing(TextField&) override { return allowEnd; }
};

TEST_F(ViewTest, EndEditingAsksUnlessForced) {
  auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
  auto field = std::make_shared<TextField>(Rect{0, 0, 100, 30});
  auto delegate = std::make_shared<RefusingEnd>();
  field->setDelegate(delegate);
  root->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_FALSE(root->endEditing(false));
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(root->endEditing(true));
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(field->isEditing());
}

TEST_F(ViewTest, InspectorPrintsVisibleViewsInReadingOrder) {
  auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
  auto lower = std::make_shared<Label>(Rect{10, 200, 100, 20});
  lower->setText("第二行");
  auto upper = std::make_shared<Label>(Rect{10, 100, 100, 20});
  upper->setText("第一行");
  auto hidden = std::make_shared<Label>(Rect{10, 150, 100, 20});
  hidden->setText("hidden");
  hidden->setHidden(true);
  auto field = std::make_shared<TextField>(Rect{10, 300, 200, 30});
  field->setName("amount");
  field->setPlaceholder("请输入金额");
  // Added out of reading order: the expected text follows the frames (y 100, 200, 300), not the
  // order of insertion.
  root->addSubview(lower);
  root->addSubview(hidden);
  root->addSubview(upper);
  root->addSubview(field);
  EXPECT_EQ(inspectView(*root),
            "label \"第一行\"\nlabel \"第二行\"\nfield @amount (请输入金额)\n");
}

}  // namespace
