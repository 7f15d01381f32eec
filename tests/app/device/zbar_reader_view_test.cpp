/*
 * Checks the continuous barcode reader: frames shown to the simulated camera come back to a
 * delegate as a symbol set together with the picture they were read from. Frames count only
 * between start and stop, and delivery waits until the environment runs to idle. Unlike the
 * single-shot QR view, this reader goes on running after a hit.
 */
#include "app/device/zbar_reader_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/device/nv_qr_view.h"
#include "platform/device/camera.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

class ReaderViewRecorder : public ZBarReaderViewDelegate {
 public:
  // Both lists grow together, so sets[i] was read from images[i].
  void readerViewDidReadSymbols(ZBarReaderView&, const ZBarSymbolSet& symbols,
                                const std::shared_ptr<const ui::Image>& image) override {
    sets.push_back(symbols);
    images.push_back(image);
  }
  std::vector<ZBarSymbolSet> sets;
  std::vector<std::shared_ptr<const ui::Image>> images;
};

class ZBarReaderViewTest : public OrinTest {
 protected:
  void SetUp() override { reader->setReaderDelegate(recorder); }
  std::shared_ptr<const ui::Image> code(const std::string& text) {
    // The view that draws the code is a temporary released on return, so its own scanning does not
    // compete for the frames shown later.
    return NVQRView::create()->getQRImage(text);
  }
  std::shared_ptr<ZBarReaderView> reader = ZBarReaderView::create({10, 10, 300, 300});
  std::shared_ptr<ReaderViewRecorder> recorder = std::make_shared<ReaderViewRecorder>();
};

TEST_F(ZBarReaderViewTest, ReadsOnlyWhileRunningAndHandsOverTheSymbolSetAndFrame) {
  auto picture = code("20240506123456");
  device::CameraCapture::showImage(picture);
  env.runUntilIdle();
  EXPECT_TRUE(recorder->sets.empty()) << "not started";

  reader->start();
  // A frame without a code causes no callback at all, rather than one with an empty set.
  device::CameraCapture::showImage(ui::Image::solidColor(ui::Color::whiteColor(), {50, 50}));
  env.runUntilIdle();
  EXPECT_TRUE(recorder->sets.empty()) << "nothing read, nothing told";

  device::CameraCapture::showImage(picture);
  env.runUntilIdle();
  ASSERT_EQ(recorder->sets.size(), 1u);
  ASSERT_EQ(recorder->sets[0].size(), 1u);
  EXPECT_EQ(recorder->sets[0][0].typeName, "QR-Code");
  EXPECT_EQ(recorder->sets[0][0].data, "20240506123456");
  EXPECT_EQ(recorder->images[0], picture);
  EXPECT_TRUE(reader->isRunning()) << "the reader keeps running";
}

TEST_F(ZBarReaderViewTest, AFrameStillOnItsWayWhenTheReaderStopsIsDropped) {
  reader->start();
  // The frame is taken while the reader runs, but the pending work is run only after stop, so the
  // result arrives too late to be delivered.
  device::CameraCapture::showImage(code("A1"));
  reader->stop();
  env.runUntilIdle();
  EXPECT_TRUE(recorder->sets.empty());
}

TEST_F(ZBarReaderViewTest, TwoCodesInOneFrameComeAsOneSet) {
  auto left = code("LEFT-1");
  auto right = code("RIGHT-2");
  // At scale 1 each 800-pixel code fills one half of the 1600-pixel frame without being resized.
  ui::ImageContext context({1600, 800}, 1);
  context.drawImage(*left, {0, 0, 800, 800});
  context.drawImage(*right, {800, 0, 800, 800});
  reader->start();
  device::CameraCapture::showImage(context.makeImage());
  env.runUntilIdle();
  ASSERT_EQ(recorder->sets.size(), 1u);
  ASSERT_EQ(recorder->sets[0].size(), 2u);
  std::vector<std::string> read;
  // A symbol without data becomes "?", which makes the comparison below fail instead of going
  // unnoticed. Sorting keeps the case independent of the order in which the codes are found.
  for (const auto& s : recorder->sets[0]) read.push_back(s.data.value_or("?"));
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"LEFT-1", "RIGHT-2"}));
}

TEST_F(ZBarReaderViewTest, GreyFramesAreHandedOverAsPictures) {
  auto picture = code("GREY");
  auto frame = device::CameraCapture::frameFromImage(*picture);
  reader->start();
  // Only size and grey bytes are passed, so the picture handed to the delegate has to be built
  // from them.
  device::CameraCapture::showGrey(frame.width, frame.height, frame.grey);
  env.runUntilIdle();
  ASSERT_EQ(recorder->images.size(), 1u);
  ASSERT_TRUE(recorder->images[0]);
  EXPECT_EQ(recorder->images[0]->pixelWidth(), 800);
  EXPECT_EQ(recorder->sets[0][0].data, "GREY");
}

}  // namespace
