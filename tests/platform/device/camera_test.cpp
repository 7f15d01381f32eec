/*
 * Drives camera captures with frames the test shows itself and checks who receives them. A
 * capture's handler appends to a local vector; the test shows grey bytes or an image and then runs
 * the loop until idle, because delivery is queued.
 */
#include "platform/device/camera.h"

#include <gtest/gtest.h>

#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

using device::CameraCapture;
using device::CameraFrame;

class CameraTest : public OrinTest {
 protected:
  // The handler holds a reference, so the vector must outlive the capture and every queued
  // delivery.
  std::shared_ptr<CameraCapture> capture(std::vector<CameraFrame>& into) {
    auto c = CameraCapture::create();
    c->setFrameHandler([&into](const CameraFrame& f) { into.push_back(f); });
    return c;
  }
};

TEST_F(CameraTest, RunningCapturesGetFramesOnTheMainLoopAndStoppedOnesDoNot) {
  std::vector<CameraFrame> a, b;
  auto first = capture(a);
  auto second = capture(b);
  first->start();
  EXPECT_EQ(CameraCapture::runningCaptures(), 1u);
  EXPECT_EQ(CameraCapture::showGrey(2, 1, {0, 255}), 1);
  EXPECT_TRUE(a.empty()) << "frames arrive through the main run loop";
  env.runUntilIdle();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].grey, (std::vector<std::uint8_t>{0, 255}));
  EXPECT_TRUE(b.empty());

  // A 2 by 2 frame needs four bytes and gets three, so even the running capture is not counted.
  EXPECT_EQ(CameraCapture::showGrey(2, 2, {1, 2, 3}), 0) << "a malformed frame is not shown";
}

TEST_F(CameraTest, AFrameAlreadyTakenArrivesAfterTheCaptureStops) {
  std::vector<CameraFrame> got;
  auto c = capture(got);
  c->start();
  CameraCapture::showGrey(1, 1, {9});
  c->stop();
  env.runUntilIdle();
  EXPECT_EQ(got.size(), 1u);
  CameraCapture::showGrey(1, 1, {9});
  env.runUntilIdle();
  EXPECT_EQ(got.size(), 1u);
}

TEST_F(CameraTest, PicturesAreSeenByTheirLuminanceTransparencyAsWhite) {
  // Four RGBA pixels: white, black, fully transparent and red. Red gives 76, about 0.299 × 255.
  ui::Image::Bytes px = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
  auto image = ui::Image::withPixels(4, 1, px);
  std::vector<CameraFrame> got;
  auto c = capture(got);
  c->start();
  CameraCapture::showImage(image);
  env.runUntilIdle();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].grey, (std::vector<std::uint8_t>{255, 0, 255, 76}));
  EXPECT_EQ(got[0].image, image);
}

}  // namespace
