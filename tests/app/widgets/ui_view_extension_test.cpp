/*
 * Checks that setCornerRadius sets the layer's radius and also turns on clipping, so that content
 * follows the rounded corners.
 */
#include "app/widgets/ui_view_extension.h"

#include <gtest/gtest.h>

#include "platform/ui/view.h"
#include "tests/support/orin_test.h"

namespace {

class UIViewExtensionTest : public OrinTest {};

TEST_F(UIViewExtensionTest, SetCornerRadiusRoundsAndClips) {
  ui::View view(ui::Rect{0, 0, 80, 80});
  setCornerRadius(view, 6.5f);
  EXPECT_EQ(view.layer().cornerRadius, 6.5);
  EXPECT_TRUE(view.clipsToBounds());
}

}  // namespace
