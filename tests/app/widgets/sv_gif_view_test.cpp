#include "app/widgets/sv_gif_view.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "platform/foundation/paths.h"
#include "platform/ui/image.h"
#include "platform/ui/inspector.h"
#include "tests/app/widgets/fixtures/gif_writer.h"
#include "tests/support/orin_test.h"

namespace {

using gifwriter::kPalette;

class SvGifViewTest : public OrinTest {
 protected:
  // A GIF of `width` x `height` whose frames fill it with colours 1, 2, 3 ...
  std::string writeGif(const std::string& name, int width, int height,
                       const std::vector<std::optional<int>>& delays) {
    std::vector<gifwriter::Frame> frames;
    // The colour index is 1 + i % 3, so neighbouring frames differ, while a fourth frame would
    // repeat the colour of the first.
    for (std::size_t i = 0; i < delays.size(); ++i) {
      frames.push_back(
          gifwriter::makeFrame(0, 0, width, height,
                               std::vector<std::uint8_t>(static_cast<std::size_t>(width * height),
                                                         static_cast<std::uint8_t>(1 + i % 3)),
                               delays[i]));
    }
    auto bytes = gifwriter::write(width, height, kPalette, frames);
    const std::string path = platform::pathJoin(platform::temporaryDirectory(), name);
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a string.
    EXPECT_TRUE(platform::writeFileAtomically(
        path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return path;
  }
};

TEST_F(SvGifViewTest, KeyTimesFollowTheFrameDelays) {
  auto path = writeGif("swipe.gif", 10, 10, {10, 20, 10});
  auto view = std::make_shared<SvGifView>(ui::Point{160, 240}, path);
  ASSERT_EQ(view->frames().size(), 3u);
  // Delays are written in hundredths of a second: 10 + 20 + 10 = 40, which is 0.4 seconds.
  EXPECT_DOUBLE_EQ(view->totalTime(), 0.4);

  view->startGif();
  const auto* animation = view->animationForKey("gifAnimation");
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->keyPath, "contents");
  ASSERT_EQ(animation->keyTimes.size(), 3u);
  EXPECT_DOUBLE_EQ(animation->keyTimes[0], 0);
  // A key time is the start of a frame as a fraction of the total: 0 / 0.4 = 0, 0.1 / 0.4 = 0.25
  // and 0.3 / 0.4 = 0.75.
  EXPECT_DOUBLE_EQ(animation->keyTimes[1], 0.25);
  EXPECT_DOUBLE_EQ(animation->keyTimes[2], 0.75);
  EXPECT_DOUBLE_EQ(animation->duration, 0.4);
  EXPECT_EQ(animation->timingFunction, "linear");
  EXPECT_EQ(animation->repeatCount, FLT_MAX);
  EXPECT_EQ(animation->values, view->frames());
}

TEST_F(SvGifViewTest, PlaysWithoutEndAndStopsBlank) {
  auto path = writeGif("card.gif", 4, 4, {10, 20, 10});
  auto view = std::make_shared<SvGifView>(ui::Point{0, 0}, "file://" + path);
  EXPECT_FALSE(view->displayedContents());  // idle: nothing shown
  view->startGif();
  const auto& frames = view->frames();
  struct Step {
    double advance;
    std::size_t frame;
  } steps[] = {{0.05, 0}, {0.1, 1}, {0.2, 2}, {0.1, 0}, {0.4, 0}, {0.15, 1}};
  // The steps add up, giving 0.05, 0.15, 0.35, 0.45, 0.85 and 1.0 seconds. Taken modulo the 0.4
  // second loop, the last three are 0.05, 0.05 and 0.2, so frames 0, 0 and 1 show again.
  for (const auto& s : steps) {
    env.advance(s.advance);
    EXPECT_EQ(view->displayedContents(), frames[s.frame]) << "after " << env.now();
  }
  // The last step left index 1 on display, and the inspector counts from one.
  EXPECT_EQ(ui::inspectView(*view), "gif frame 2/3\n");

  view->startGif();  // replaces the running animation
  EXPECT_EQ(view->animationCount(), 1u);

  view->stopGif();
  EXPECT_EQ(view->animationCount(), 0u);
  EXPECT_FALSE(view->displayedContents());
  EXPECT_FALSE(view->layerContents());
  EXPECT_EQ(ui::inspectView(*view), "gif (empty)\n");
}

TEST_F(SvGifViewTest, SizedToSixTenthsAndCentred) {
  auto path = writeGif("wide.gif", 200, 100, {10});
  auto view = std::make_shared<SvGifView>(ui::Point{160, 240}, path);
  // The file's 200 x 100 becomes 120 x 60, and centring that on (160, 240) puts the origin at (160
  // - 60, 240 - 30).
  EXPECT_EQ(view->frame(), (ui::Rect{100, 210, 120, 60}));
}

TEST_F(SvGifViewTest, NoFileOrABadFileGivesAnEmptyViewAtTheCentre) {
  const std::string bad = platform::pathJoin(platform::temporaryDirectory(), "bad.gif");
  ASSERT_TRUE(platform::writeFileAtomically(bad, "GIF89a\x05\x00"));
  const std::optional<std::string> urls[] = {std::nullopt, bad, "/no/such/file.gif"};
  for (const auto& url : urls) {
    auto view = std::make_shared<SvGifView>(ui::Point{50, 60}, url);
    // With a size of zero the origin coincides with the requested centre.
    EXPECT_EQ(view->frame(), (ui::Rect{50, 60, 0, 0}));
    EXPECT_TRUE(view->frames().empty());
    // Starting without frames has to be harmless and add no animation.
    view->startGif();
    EXPECT_EQ(view->animationCount(), 0u);
    EXPECT_FALSE(view->displayedContents());
  }
}

TEST_F(SvGifViewTest, FramesWithoutADelayLastATenth) {
  auto path = writeGif("plain.gif", 2, 2, {std::nullopt, 0, 1, 5});
  std::vector<std::shared_ptr<const ui::Image>> frames;
  std::vector<double> delays;
  double total = 0, width = 0, height = 0;
  getFrameInfo(path, frames, delays, &total, &width, &height);
  EXPECT_EQ(frames.size(), 4u);
  // A missing delay, 0 and 1 hundredth all become 0.1, while 5 hundredths stay 0.05; the sum is
  // 0.35.
  EXPECT_EQ(delays, (std::vector<double>{0.1, 0.1, 0.1, 0.05}));
  EXPECT_DOUBLE_EQ(total, 0.35);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);

  // The size is written only when both outputs are given.
  double onlyWidth = -1;
  getFrameInfo(path, frames, delays, nullptr, &onlyWidth, nullptr);
  EXPECT_EQ(onlyWidth, -1);
  EXPECT_EQ(frames.size(), 8u);  // appended
}

TEST_F(SvGifViewTest, FramesInGifAreTheFramePicturesInOrder) {
  auto path = writeGif("three.gif", 3, 2, {10, 20, 10});
  auto frames = SvGifView::framesInGif("file://" + path);
  ASSERT_EQ(frames.size(), 3u);
  // Palette entries 1, 2 and 3, which writeGif assigns to the frames in that order.
  const ui::Rgba colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i]->pixelWidth(), 3);
    EXPECT_EQ(frames[i]->pixelHeight(), 2);
    // The last pixel of a 3 x 2 picture, so the frame has to be filled to its far corner.
    EXPECT_EQ(frames[i]->pixel(2, 1), colours[i]) << "frame " << i;
  }
  EXPECT_TRUE(SvGifView::framesInGif("/no/such/file.gif").empty());
}

}  // namespace
