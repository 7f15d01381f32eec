/*
 * Builds small view trees, renders them with snapshotView and samples single pixels of the result.
 * Areas of interest get flat colours, so a wrong position, scale, clip or scroll offset shows up
 * as a wrong colour at a chosen point. A snapshot pairs an image with the inspection text of the
 * same tree, and the last test follows both through PNG encoding and back.
 */
#include "platform/ui/view_snapshot.h"

#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "tests/support/orin_test.h"

namespace ui {
namespace {

class ViewSnapshotTest : public OrinTest {};

const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

TEST_F(ViewSnapshotTest, BackgroundsAndPicturesAreDrawnWhereTheViewsAre) {
  auto rootView = std::make_shared<View>(Rect{0, 0, 40, 30});
  View& root = *rootView;
  root.setBackgroundColor(Color::whiteColor());
  auto panel = std::make_shared<View>(Rect{10, 10, 10, 10});
  panel->setBackgroundColor(Color::rgb255(255, 0, 0));
  root.addSubview(panel);
  auto picture = std::make_shared<ImageView>(Rect{25, 0, 10, 10});
  // The picture is half the size of its view. Placed unscaled in the view's top left corner it
  // would cover x 25 to 29 and y 0 to 4, and the sample at (30, 5) would miss it.
  picture->setImage(Image::solidColor(Color::rgb255(0, 0, 255), {5, 5}));
  root.addSubview(picture);
  // Covers the whole root and comes after the panel and the picture, so drawing it by mistake
  // would turn those samples black.
  auto hidden = std::make_shared<View>(Rect{0, 0, 40, 30});
  hidden->setBackgroundColor(Color::blackColor());
  hidden->setHidden(true);
  root.addSubview(hidden);
  auto label = std::make_shared<Label>(Rect{0, 20, 40, 10});
  label->setText("交易凭条");
  root.addSubview(label);

  ViewSnapshot shot = snapshotView(root, 1);
  ASSERT_TRUE(shot.image);
  EXPECT_EQ(shot.image->pixelWidth(), 40);
  EXPECT_EQ(shot.image->pixelHeight(), 30);
  EXPECT_EQ(shot.image->pixel(15, 15), kRed);
  EXPECT_EQ(shot.image->pixel(30, 5), kBlue) << "the picture scaled into its view";
  EXPECT_EQ(shot.image->pixel(5, 5), kWhite) << "a hidden view draws nothing";
  EXPECT_NE(shot.inspection.find("交易凭条"), std::string::npos) << "texts are kept as the inspector reads them";
  // The second argument is the scale in pixels per point: 40 points at 2 give 80 pixels.
  EXPECT_EQ(snapshotView(root, 2).image->pixelWidth(), 80);
}

TEST_F(ViewSnapshotTest, ClippingViewsAndScrolledContentAreCut) {
  auto scrollView = std::make_shared<ScrollView>(Rect{0, 0, 20, 20});
  ScrollView& scroll = *scrollView;
  scroll.setBackgroundColor(Color::whiteColor());
  scroll.setContentSize({20, 60});
  // Lies at y 30 to 40 of the content, below the 20 points in view. With the offset at 25 it moves
  // to y 5 to 15, which puts red at (5, 10).
  auto below = std::make_shared<View>(Rect{0, 30, 20, 10});
  below->setBackgroundColor(Color::rgb255(255, 0, 0));
  scroll.addSubview(below);
  auto clip = std::make_shared<View>(Rect{0, 0, 10, 10});
  clip->setClipsToBounds(true);
  // Twice as wide as its clipping parent, so x=15 is inside this view but outside the clip.
  auto wide = std::make_shared<View>(Rect{0, 0, 20, 5});
  wide->setBackgroundColor(Color::rgb255(0, 0, 255));
  clip->addSubview(wide);
  scroll.addSubview(clip);

  ViewSnapshot top = snapshotView(scroll, 1);
  EXPECT_EQ(top.image->pixel(5, 2), kBlue);
  EXPECT_EQ(top.image->pixel(15, 2), kWhite) << "cut at the clipping view's edge";
  EXPECT_EQ(top.image->pixel(5, 15), kWhite) << "content below the bounds is not seen";

  scroll.setContentOffset({0, 25});
  ViewSnapshot scrolled = snapshotView(scroll, 1);
  EXPECT_EQ(scrolled.image->pixel(5, 10), kRed);
}

TEST_F(ViewSnapshotTest, ThePngCarriesTheInspectionAsItsDescription) {
  auto rootView = std::make_shared<View>(Rect{0, 0, 8, 8});
  View& root = *rootView;
  root.setBackgroundColor(Color::rgb255(255, 0, 0));
  auto label = std::make_shared<Label>(Rect{0, 0, 8, 8});
  label->setText("签购单 12.50");
  root.addSubview(label);
  ViewSnapshot shot = snapshotView(root, 1);
  Image::Bytes png = shot.pngData();
  auto decoded = Image::withData(png);
  ASSERT_TRUE(decoded) << "a PNG the decoder reads";
  EXPECT_EQ(decoded->pixels(), shot.image->pixels());
  auto text = pngDescription(png);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, shot.inspection);
  EXPECT_FALSE(pngDescription(shot.image->pngData())) << "a plain PNG has none";
  EXPECT_FALSE(snapshotView(*std::make_shared<View>(), 1).image) << "no picture of a view without size";
}

}  // namespace
}  // namespace ui
