/*
 * Exercises the QR view in both directions: text is drawn into an 800-pixel code and read back,
 * and frames pushed at the simulated camera are scanned live. A recording delegate gathers the
 * texts, images and errors the view reports, and the cases compare those lists with what the calls
 * return. The live cases depend on order: show a frame, then run the environment until idle,
 * because a result reaches the delegate only when the pending work runs. The view scans from
 * creation, so no case has to start it first.
 */
#include "app/device/nv_qr_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/device/barcode_decoder.h"
#include "platform/device/camera.h"
#include "platform/foundation/paths.h"
#include "platform/ui/animation.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "tests/app/device/qr_codes.h"
#include "tests/support/orin_test.h"

namespace {

// Appends each callback to a list in arrival order, so a case can check how often the view
// reported as well as what. Images are kept as shared pointers, which lets a case compare identity
// and not just pixels.
class QrRecorder : public NVQRDelegate {
 public:
  void NVQRViewDidGetContent(const std::string& text) override { contents.push_back(text); }
  void NVQRViewDidGetImage(const std::shared_ptr<const ui::Image>& image) override {
    images.push_back(image);
  }
  void NVQRViewError(const std::string& error) override { errors.push_back(error); }
  std::vector<std::string> contents, errors;
  std::vector<std::shared_ptr<const ui::Image>> images;
};

class NVQRViewTest : public OrinTest {
 protected:
  void SetUp() override { view->setDelegate(recorder); }

  std::shared_ptr<NVQRView> view = NVQRView::create({0, 0, 320, 480});
  std::shared_ptr<QrRecorder> recorder = std::make_shared<QrRecorder>();

  // Plain ASCII, a single character of three UTF-8 bytes, and a mix of both, so the round trip has
  // to keep multi-byte text intact.
  const std::vector<std::string> texts = {"https://pay.example.cn/qr?order=20240506100000123456",
                                          "中", "付款码：向商户付款 ¥12.50"};
};

TEST_F(NVQRViewTest, CodesAre800SquareAndDecodeBackWithZbar) {
  for (const auto& text : texts) {
    auto image = view->getQRImage(text);
    ASSERT_TRUE(image) << text;
    EXPECT_EQ(image->pixelWidth(), 800);
    EXPECT_EQ(image->pixelHeight(), 800);
    EXPECT_EQ(image->size(), (ui::Size{800, 800}));
    EXPECT_EQ(image->pixel(0, 0), (ui::Rgba{255, 255, 255, 255})) << "a white quiet zone";
    // Decoding directly bypasses the delegate, so this step adds nothing to the recorder.
    auto symbols = decodeBarcodes(*image, BarcodeSymbologies::Default);
    ASSERT_EQ(symbols.size(), 1u) << text;
    EXPECT_EQ(symbols[0].typeName, "QR-Code");
    EXPECT_EQ(symbols[0].text, text);
    // Reading a still through the view also reports the text to the delegate. One such call for
    // each text is why contents equals texts after the loop.
    EXPECT_EQ(view->getQRResult(image), text);
  }
  EXPECT_EQ(recorder->images.size(), texts.size());
  EXPECT_EQ(recorder->contents, texts);
  EXPECT_TRUE(recorder->errors.empty());
}

TEST_F(NVQRViewTest, AnOutsideDecoderReadsTheWrittenPicture) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto image = view->getQRImage(texts[i]);
    ASSERT_TRUE(image);
    const std::string path = platform::pathJoin(env.dataRoot(), "qr" + std::to_string(i) + ".png");
    // The helper answers an empty optional when nothing is read, which compares unequal to the
    // text, so a failed read fails here too.
    EXPECT_EQ(qr_codes::zbarimgRead(*image, path), texts[i]);
  }
}

TEST_F(NVQRViewTest, ALogoInTheMiddleIsBorneByLevelHCorrection) {
  // A 240-point square in the middle of this code is more than levels L, M
  // and Q recover from; level H still reads.
  auto logo = ui::Image::solidColor(ui::Color::rgba(1, 0, 0), {240, 240});
  auto image = view->getQRImage(texts[0], logo);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 800);
  // The centre of the picture belongs to the logo. It covers columns 280 to 519, so 279 below is
  // the nearest column outside it.
  EXPECT_EQ(image->pixel(400, 400), (ui::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(image->pixel(280, 280), (ui::Rgba{255, 0, 0, 255})) << "at (800 - 240) / 2";
  EXPECT_NE(image->pixel(279, 400), (ui::Rgba{255, 0, 0, 255}));
  EXPECT_EQ(view->getQRResult(image), texts[0]);
  ASSERT_EQ(recorder->images.size(), 1u);
  // Compares pointers: the delegate receives the very image that was returned, logo included.
  EXPECT_EQ(recorder->images[0], image);
}

TEST_F(NVQRViewTest, EmptyOrOversizedTextGivesTheEncodersErrorAndNoImage) {
  EXPECT_EQ(view->getQRImage(""), nullptr);
  // In numeric mode the largest code holds 3057 digits at level H, so 4000 cannot fit.
  EXPECT_EQ(view->getQRImage(std::string(4000, '7')), nullptr);
  ASSERT_EQ(recorder->errors.size(), 2u);
  EXPECT_NE(recorder->errors[0].find("QR encoding failed"), std::string::npos);
  EXPECT_TRUE(recorder->images.empty());
}

TEST_F(NVQRViewTest, StillImageWithoutACodeAnswersTheFailureText) {
  auto blank = ui::Image::solidColor(ui::Color::whiteColor(), {200, 200});
  EXPECT_EQ(view->getQRResult(blank), "数据获取失败");
  // The failure text is both returned and reported, and reported exactly once.
  EXPECT_EQ(recorder->errors, std::vector<std::string>{"数据获取失败"});
  EXPECT_TRUE(recorder->contents.empty());
}

TEST_F(NVQRViewTest, LiveScanDeliversTheFirstCodeThenStopsUntilStartedAgain) {
  auto code = view->getQRImage(texts[1]);
  EXPECT_TRUE(view->isRunning()) << "scanning from creation";
  // showImage answers 1 while the view is scanning and 0 further down once it has stopped, so the
  // result tells whether a running capture took the frame.
  EXPECT_EQ(device::CameraCapture::showImage(ui::Image::solidColor(ui::Color::whiteColor(),
                                                                    {64, 64})),
            1);
  env.runUntilIdle();
  EXPECT_TRUE(recorder->contents.empty()) << "a frame without a code goes on scanning";
  EXPECT_TRUE(view->isRunning());

  // Nothing here calls stopScan: the first hit itself ends the scan and hides the red line, and
  // only startScan brings both back.
  device::CameraCapture::showImage(code);
  env.runUntilIdle();
  EXPECT_EQ(recorder->contents, std::vector<std::string>{texts[1]});
  EXPECT_FALSE(view->isRunning());
  EXPECT_TRUE(view->stoped());
  EXPECT_TRUE(view->redLine()->isHidden());

  EXPECT_EQ(device::CameraCapture::showImage(code), 0) << "the camera is off";
  view->startScan();
  EXPECT_FALSE(view->redLine()->isHidden());
  device::CameraCapture::showImage(code);
  env.runUntilIdle();
  EXPECT_EQ(recorder->contents.size(), 2u) << "a second scan gives a second result";
}

TEST_F(NVQRViewTest, AResultArrivingAfterStopIsDropped) {
  auto code = view->getQRImage(texts[0]);
  device::CameraCapture::showImage(code);  // taken by the camera ...
  view->stopScan();                        // ... and stopped before it is read
  env.runUntilIdle();
  EXPECT_TRUE(recorder->contents.empty());
  EXPECT_TRUE(recorder->errors.empty());
}

TEST_F(NVQRViewTest, FrameOfTwoHundredPointsAndALineFiveInsideIt) {
  EXPECT_FLOAT_EQ(view->rectH(), 200.0f);
  ASSERT_TRUE(view->imageV());
  // The frame is centred in the 320 by 480 view: (320 - 200) / 2 = 60 and (480 - 200) / 2 = 140.
  EXPECT_EQ(view->imageV()->frame(), (ui::Rect{60, 140, 200, 200}));
  ASSERT_TRUE(view->imageV()->image()) << "the frame picture of the bundle";
  EXPECT_EQ(view->imageV()->contentMode(), ui::ContentMode::ScaleToFill);
  EXPECT_EQ(view->capture()->layer()->frame(), view->bounds());
  EXPECT_TRUE(view->capture()->luminance());
  EXPECT_EQ(view->capture()->camera(), device::kCameraBack);
  EXPECT_DOUBLE_EQ(view->capture()->rotation(), 90.0);

  // The frame checked below is the line's final position: x is 60 + 5, the width 200 - 2 * 5, and
  // y is 140 + 200 - 5 = 335.
  auto line = view->redLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->superview(), view);
  // The line runs from 5 points inside the frame's top to 5 above its bottom.
  EXPECT_EQ(line->frame(), (ui::Rect{65, 335, 190, 1}));
  EXPECT_EQ(line->autoresizingMask(), ui::kFlexibleWidth);
  auto records = ui::Animations::recorded();
  ASSERT_FALSE(records.empty());
  EXPECT_DOUBLE_EQ(records.back().duration, 1.0);
  EXPECT_TRUE(records.back().options & ui::kAnimationOptionRepeat);
}

}  // namespace
