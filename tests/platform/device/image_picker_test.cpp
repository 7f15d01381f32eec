/*
 * Tests the image picker's pick, crop and cancel paths and which sources and cameras it reports.
 * The fixture presents a picker on a visible root, with or without a recording delegate, because
 * the delegate decides who closes it: after a pick a delegate must dismiss the picker, and without
 * one it closes itself. The recorder keeps the media info, the titles of the screens shown and the
 * number of cancels.
 */
#include "platform/device/image_picker.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/driver.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

using device::ImagePickerController;
using device::ImagePickerSourceType;

class ImagePickerRecorder : public device::ImagePickerControllerDelegate {
 public:
  void imagePickerControllerDidFinishPickingMediaWithInfo(
      ImagePickerController&, const device::ImagePickerMediaInfo& i) override {
    infos.push_back(i);
  }
  // Counts the cancel and then passes it to the base method, because the tests expect the picker
  // to be gone after a cancel with a delegate too.
  void imagePickerControllerDidCancel(ImagePickerController& picker) override {
    ++cancels;
    device::ImagePickerControllerDelegate::imagePickerControllerDidCancel(picker);
  }
  // Collects titles in the order the screens appear, which shows whether the editing step followed
  // the library.
  void navigationControllerWillShowViewController(ui::NavigationController&,
                                                  ui::ViewController& vc, bool) override {
    shown.push_back(vc.title());
  }
  std::vector<device::ImagePickerMediaInfo> infos;
  std::vector<std::string> shown;
  int cancels = 0;
};

class ImagePickerTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
  // Turns editing on for each picker and runs the loop, so the caller gets one that is already on
  // screen.
  std::shared_ptr<ImagePickerController> present(bool withDelegate,
                                                 ImagePickerSourceType source = ImagePickerSourceType::PhotoLibrary) {
    auto picker = std::make_shared<ImagePickerController>();
    if (withDelegate) picker->setDelegate(recorder);
    picker->setSourceType(source);
    picker->setAllowsEditing(true);
    root->presentViewController(picker, true);
    env.runUntilIdle();
    return picker;
  }
  static std::shared_ptr<const ui::Image> picture() {
    ui::Image::Bytes px;
    // Red is the pixel's index times ten, from 0 to 110, so each pixel differs and a crop from the
    // wrong place shows up.
    for (int i = 0; i < 4 * 3; ++i) px.insert(px.end(), {std::uint8_t(i * 10), 0, 0, 255});
    return ui::Image::withPixels(4, 3, px);
  }
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<ImagePickerRecorder> recorder = std::make_shared<ImagePickerRecorder>();
};

TEST_F(ImagePickerTest, PickWithEditingDeliversOriginalCroppedImageAndRectangle) {
  auto picker = present(true);
  // The crop starts at (1, 1) and is 2 by 2, so the edited image's first pixel is index 1 × 4 + 1
  // = 5 of the original, with red 50.
  picker->pick(picture(), ui::Rect{1, 1, 2, 2});
  ASSERT_EQ(recorder->infos.size(), 1u);
  const auto& info = recorder->infos[0];
  EXPECT_EQ(info.mediaType, "public.image");
  EXPECT_EQ(info.originalImage->pixelWidth(), 4);
  ASSERT_TRUE(info.editedImage);
  EXPECT_EQ(info.editedImage->pixelWidth(), 2);
  EXPECT_EQ(info.editedImage->pixelHeight(), 2);
  EXPECT_EQ(info.editedImage->pixel(0, 0), picture()->pixel(1, 1));
  EXPECT_EQ(info.cropRect, (ui::Rect{1, 1, 2, 2}));
  // The library screen comes first and the move and scale screen second, as editing is allowed.
  EXPECT_EQ(recorder->shown, (std::vector<std::string>{"照片", "移动和缩放"}));
  EXPECT_EQ(root->presentedViewController(), picker) << "the delegate dismisses";
}

TEST_F(ImagePickerTest, WithoutADelegateThePickerClosesItselfOnPickAndCancel) {
  // No delegate is set, so the picker has to close itself. The loop must run before the root is
  // free to present the next one.
  present(false)->pick(picture());
  env.runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
  present(false)->cancel();
  env.runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ImagePickerTest, TheCancelBarItemOfEverySourceCancelsThePicker) {
  struct Case {
    ImagePickerSourceType source;
    const char* screen;
    const char* bar;  // where "取消" is
  } cases[] = {
      {ImagePickerSourceType::Camera, "拍照", "nav \"拍照\" [取消]"},
      {ImagePickerSourceType::PhotoLibrary, "照片", "nav \"照片\" | [取消]"},
      {ImagePickerSourceType::SavedPhotosAlbum, "相机胶卷", "nav \"相机胶卷\" | [取消]"},
  };
  ui::Driver driver;
  for (const auto& c : cases) {
    for (bool withDelegate : {true, false}) {
      SCOPED_TRACE(std::string(c.screen) + (withDelegate ? " with a delegate" : " alone"));
      // The recorder lives through all six rounds, so each compares with the count before it: one
      // more with a delegate, none without.
      int cancelsBefore = recorder->cancels;
      auto picker = present(withDelegate, c.source);
      ASSERT_EQ(root->presentedViewController(), picker);
      EXPECT_NE(driver.screen().find(c.bar), std::string::npos) << driver.screen();
      driver.tapBarItem("取消");
      // The loop is not run after the tap, so the picker must be gone by the time tapBarItem
      // returns.
      EXPECT_EQ(root->presentedViewController(), nullptr) << driver.screen();
      EXPECT_EQ(recorder->cancels, cancelsBefore + (withDelegate ? 1 : 0));
      EXPECT_TRUE(recorder->infos.empty()) << "a cancel picks nothing";
    }
  }
}

TEST_F(ImagePickerTest, SourcesAreAvailableUnlessTheTestSaysOtherwise) {
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::Camera, false);
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  // Availability is kept per source: taking the camera away leaves the photo library available.
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
}

TEST_F(ImagePickerTest, BothCamerasExistUntilATestTakesOneAwayAndTheRearOneIsChosenFirst) {
  using device::ImagePickerCameraDevice;
  for (auto camera : {ImagePickerCameraDevice::Front, ImagePickerCameraDevice::Rear})
    EXPECT_TRUE(ImagePickerController::isCameraDeviceAvailable(camera));
  ImagePickerController::setCameraDeviceAvailable(ImagePickerCameraDevice::Front, false);
  EXPECT_FALSE(ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice::Front));
  EXPECT_TRUE(ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice::Rear));

  auto picker = present(true);
  EXPECT_EQ(picker->cameraDevice(), ImagePickerCameraDevice::Rear);
  // Front was marked as missing above, yet the setter stores it: choosing a camera does not
  // consult availability.
  picker->setCameraDevice(ImagePickerCameraDevice::Front);
  EXPECT_EQ(picker->cameraDevice(), ImagePickerCameraDevice::Front);
}

}  // namespace
