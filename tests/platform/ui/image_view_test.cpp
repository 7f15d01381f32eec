/*
 * Checks an image view against the test environment's clock: its size, which image it displays,
 * the text it hands the inspector, and its frame animation. A fixture points the main bundle at a
 * fixtures directory so that images can be loaded by name, and makes small unnamed images for the
 * rest. The animation tests set frames and timing first, start, and then move time by hand with
 * env.advance, so the frame showing at each instant is exact.
 */
#include "platform/ui/image_view.h"

#include <gtest/gtest.h>

#include "platform/foundation/bundle.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"
#include "tests/support/orin_test.h"

namespace ui {
namespace {

class ImageViewTest : public OrinTest {
 protected:
  void SetUp() override {
    // The root must be set before a test calls Image::named, which the tests use for "icon" and
    // "photo".
    platform::Bundle::setMainBundleRoot(platform::TestEnvironment::sourceRoot() +
                                        "/tests/platform/ui/fixtures");
  }

  // These images are 10 by 5 and have no name; the size check after an animation and the bare
  // "image" line in the description rely on that.
  static ImagePtr colour(double r, double g, double b) {
    return Image::solidColor(Color::rgba(r, g, b), {10, 5});
  }

  static std::vector<std::string> lines(const View& view) {
    Inspection out;
    view.describe(out);
    return out.lines();
  }
};

TEST_F(ImageViewTest, TakesTheImagesSizeAndIgnoresTouches) {
  auto image = Image::solidColor(Color::whiteColor(), {30, 20}, 2);
  auto view = View::make<ImageView>(image);
  EXPECT_EQ(view->frame(), (Rect{0, 0, 30, 20}));
  EXPECT_EQ(view->image(), image);
  EXPECT_FALSE(view->isUserInteractionEnabled());
  EXPECT_FALSE(View::make<ImageView>(Rect{1, 2, 3, 4})->isUserInteractionEnabled());

  view->setFrame({5, 5, 100, 100});
  EXPECT_EQ(view->sizeThatFits({}), (Size{30, 20}));
  view->sizeToFit();
  EXPECT_EQ(view->frame().size, (Size{30, 20}));

  // With no image the fitting size is zero, even though 50 by 50 is on offer.
  EXPECT_EQ(View::make<ImageView>()->sizeThatFits({50, 50}), (Size{}));
}

TEST_F(ImageViewTest, ShowsTheHighlightedImageOnlyWhenThereIsOne) {
  auto normal = colour(1, 0, 0);
  auto lit = colour(0, 1, 0);
  auto view = View::make<ImageView>(normal);
  EXPECT_EQ(view->displayedImage(), normal);
  view->setHighlighted(true);
  EXPECT_EQ(view->displayedImage(), normal);  // none set: the image stays
  view->setHighlightedImage(lit);
  EXPECT_EQ(view->displayedImage(), lit);
  view->setHighlighted(false);
  EXPECT_EQ(view->displayedImage(), normal);
}

TEST_F(ImageViewTest, DescribesTheImageByName) {
  auto view = View::make<ImageView>();
  EXPECT_TRUE(lines(*view).empty());
  view->setImage(Image::named("icon"));
  EXPECT_EQ(lines(*view), std::vector<std::string>{"image \"icon\""});
  view->setImage(colour(0, 0, 1));
  EXPECT_EQ(lines(*view), std::vector<std::string>{"image"});
  view->setHighlightedImage(Image::named("photo"));
  view->setHighlighted(true);
  // The description follows the displayed image, so the highlighted one's name replaces the
  // unnamed normal image.
  EXPECT_EQ(lines(*view), std::vector<std::string>{"image \"photo\""});
}

TEST_F(ImageViewTest, AnimatesFramesOnTheClockAndStopsAfterTheRepeats) {
  auto still = Image::named("icon");
  std::vector<ImagePtr> frames = {colour(1, 0, 0), colour(0, 1, 0), colour(0, 0, 1)};
  auto view = View::make<ImageView>(still);
  view->setAnimationImages(frames);
  view->setAnimationDuration(0.3);
  view->setAnimationRepeatCount(2);
  view->startAnimating();
  EXPECT_TRUE(view->isAnimating());

  // Halfway through each frame's tenth of a second.
  const std::size_t expected[] = {0, 1, 2, 0, 1, 2};
  // Starting at 0.05 puts each check mid-frame, away from the boundaries where rounding could pick
  // either neighbour. Three frames in 0.3 seconds last 0.1 each, and two repeats end at 0.6; the
  // loop checks 0.05 to 0.55 and leaves the clock at 0.65, past the end.
  env.advance(0.05);
  for (std::size_t step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(view->isAnimating());
    EXPECT_EQ(view->currentFrame(), expected[step]);
    EXPECT_EQ(view->displayedImage(), frames[expected[step]]);
    env.advance(0.1);
  }
  EXPECT_FALSE(view->isAnimating());
  EXPECT_EQ(view->displayedImage(), still);
}

TEST_F(ImageViewTest, RepeatsForeverUntilStopped) {
  auto view = View::make<ImageView>();
  view->setAnimationImages({colour(1, 0, 0), colour(0, 1, 0)});
  view->startAnimating();
  // No duration: a thirtieth of a second a frame.
  env.advance(1.0 / 60);
  EXPECT_EQ(view->currentFrame(), 0u);
  env.advance(1.0 / 30);
  EXPECT_EQ(view->currentFrame(), 1u);
  env.advance(100);
  EXPECT_TRUE(view->isAnimating());
  view->stopAnimating();
  EXPECT_FALSE(view->isAnimating());
  // No still image was set, so nothing is displayed once the animation stops, yet the size still
  // comes from the frames.
  EXPECT_EQ(view->displayedImage(), nullptr);
  EXPECT_EQ(view->sizeThatFits({}), (Size{10, 5}));  // the first frame's size
}

TEST_F(ImageViewTest, StartingWithoutFramesDoesNothing) {
  auto view = View::make<ImageView>(colour(1, 1, 1));
  view->startAnimating();
  EXPECT_FALSE(view->isAnimating());
  // Frames given while animating start over from the first.
  view->setAnimationImages({colour(1, 0, 0), colour(0, 1, 0)});
  view->setAnimationDuration(1);
  view->startAnimating();
  // Two frames share one second, so 0.75 falls in the second frame.
  env.advance(0.75);
  EXPECT_EQ(view->currentFrame(), 1u);
  auto replacement = colour(0, 0, 0);
  view->setAnimationImages({replacement, colour(0, 0, 1)});
  EXPECT_TRUE(view->isAnimating());
  // The clock has not moved since the replacement, so the restart from the first frame takes
  // effect within the setter.
  EXPECT_EQ(view->displayedImage(), replacement);
  view->setAnimationImages({});
  EXPECT_FALSE(view->isAnimating());
}

TEST_F(ImageViewTest, AViewGoneWhileAnimatingIsSafe) {
  auto view = View::make<ImageView>();
  view->setAnimationImages({colour(1, 0, 0), colour(0, 1, 0)});
  view->startAnimating();
  env.advance(0.1);
  std::weak_ptr<ImageView> weak = view;
  view.reset();
  // The running timer does not keep the view, and fires no more for it.
  EXPECT_TRUE(weak.expired());
  env.advance(1);
}

}  // namespace
}  // namespace ui
