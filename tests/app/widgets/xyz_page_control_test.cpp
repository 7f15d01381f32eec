/*
 * Checks which picture a page control gives to each dot, with and without pictures of its own. The
 * tests set the pages and the pictures, tap the left or right half as a finger would, and compare
 * the list of dot pictures after each step.
 */
#include "app/widgets/xyz_page_control.h"

#include <gtest/gtest.h>

#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

class XYZPageControlTest : public OrinTest {
 protected:
  std::shared_ptr<const ui::Image> normal = ui::Image::solidColor(ui::Color::white(0.8), {7, 7});
  std::shared_ptr<const ui::Image> current = ui::Image::solidColor(ui::Color::rgb255(230, 66, 57), {7, 7});
};

TEST_F(XYZPageControlTest, WithoutPicturesItKeepsThePlatformDots) {
  auto pages = std::make_shared<XYZPageControl>();
  pages->setNumberOfPages(4);
  pages->setCurrentPage(2);
  EXPECT_TRUE(pages->dotImages().empty());
  EXPECT_EQ(pages->currentPage(), 2);
  EXPECT_TRUE(pages->tapRightHalf());
  EXPECT_EQ(pages->currentPage(), 3);
  EXPECT_TRUE(pages->dotImages().empty());
}

TEST_F(XYZPageControlTest, TheCurrentDotShowsTheCurrentPicture) {
  auto pages = std::make_shared<XYZPageControl>();
  pages->setNumberOfPages(4);
  pages->setImageNormal(normal);
  pages->setImageCurrent(current);
  pages->setCurrentPage(2);
  EXPECT_EQ(pages->dotImages(), (std::vector<XYZPageControl::ImagePtr>{normal, normal, current, normal}));

  // A finger moving back a page.
  EXPECT_TRUE(pages->tapLeftHalf());
  // Pages count from zero, so the tap goes from page 2 to page 1 and the third dot gets its normal
  // picture back.
  EXPECT_EQ(pages->dotImages(), (std::vector<XYZPageControl::ImagePtr>{normal, current, normal, normal}));

  // Page 1 still exists with two pages, so the current dot keeps its place.
  pages->setNumberOfPages(2);
  EXPECT_EQ(pages->dotImages(), (std::vector<XYZPageControl::ImagePtr>{normal, current}));
}

}  // namespace
