// The identity photographs: shrinking, the camera chosen per photograph,
// the checks before sending, the upload with its signs at the stand-in
// payment server, the replies' effect on the status, and the example
// viewer with its delayed opening.
#include "account/realname/upload_photo_view_controller.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <cstdio>
#include <string>

#include "account/realname/photo_example_view_controller.h"
#include "account/realname/phote_scroll_view.h"
#include "platform/device/image_picker.h"
#include "platform/foundation/bytes.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "tests/account/account_test_support.h"

namespace {

using device::ImagePickerCameraDevice;
using device::ImagePickerController;
using device::ImagePickerSourceType;
using platform::Value;

constexpr const char* kPhotoMember = "13800138000";

// A picture of one colour, `width` x `height` points at scale 1.
std::shared_ptr<const ui::Image> photoOfSize(double width, double height, int shade = 120) {
  // The shade moves red and blue in opposite directions, 10 giving (10, 80, 190) and 60 giving
  // (60, 80, 140), so pictures of different shade also differ in their bytes.
  return ui::Image::solidColor(ui::Color::rgb255(shade, 80, 200 - shade), {width, height});
}

// MD5 of the bytes, upper-case hexadecimal, by OpenSSL itself.
std::string openSslMd5(const std::vector<std::uint8_t>& bytes) {
  // Computed apart from the platform's own md5(), so a mistake there cannot confirm itself.
  // Sixteen bytes become 32 characters.
  unsigned char digest[MD5_DIGEST_LENGTH];
  EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_md5(), nullptr);
  std::string hex;
  // Room for two hexadecimal digits and the terminating zero that snprintf writes.
  char two[3];
  for (unsigned char b : digest) {
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  return hex;
}

TEST(UploadPhotoScaling, TheShorterSideIsBroughtDownTo1000AndNothingIsEnlarged) {
  struct Case {
    double width, height, wantWidth, wantHeight;
  } cases[] = {
      {3000, 4000, 1000, 1333},
      {1200, 800, 1200, 800},
      {900, 900, 900, 900},
      {2000, 1000, 2000, 1000},
  };
  // For 3000 x 4000 the shorter side sets the factor, 1000 / 3000, and 4000 becomes 1333. With
  // 1200 x 800 the shorter side is already below 1000, so the picture stays as it is although its
  // width is above it; a shorter side of exactly 1000 is also left alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    auto scaled = UploadPhotoViewController::scaleImage(*photoOfSize(c.width, c.height));
    ASSERT_TRUE(scaled);
    EXPECT_NEAR(scaled->size().width, c.wantWidth, 1);
    EXPECT_NEAR(scaled->size().height, c.wantHeight, 1);
    // At scale 1 points and pixels are the same, so the sizes above are pixel sizes too.
    EXPECT_EQ(scaled->scale(), 1);
  }
}

class UploadPhotoTest : public account_test::AccountTest {
 protected:
  // The member signed in with the status, the account tab's stack holding
  // the upload screen over the screen that opened it (a stand-in of the
  // status screen).
  std::shared_ptr<UploadPhotoViewController> openUpload(const std::string& authenFlag = "0") {
    signedIn({{"mobileNo", kPhotoMember}, {"authenFlag", authenFlag}}, {{"authenFlag", authenFlag}});
    driver.tab("我的账户");
    root = driver.topScreen();
    account_test::standIn("CheckRealNameController");
    // The opener takes index 1 of the stack, between the root and the upload screen; the test of
    // the unreadable reply fetches it by that index.
    auto opener = pushAccountScreen(*root, "CheckRealNameController", {}, false);
    env.runUntilIdle();
    auto screen = std::dynamic_pointer_cast<UploadPhotoViewController>(
        pushAccountScreen(*opener, "UploadPhotoViewController"));
    env.runUntilIdle();
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  // The person takes a photograph with the button of the tag.
  std::shared_ptr<ImagePickerController> takePhoto(int tag, std::shared_ptr<const ui::Image> picture) {
    driver.tap("#" + std::to_string(tag));
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(tabs->presentedViewController());
    // Without a picker the failure is recorded but the test runs on, and nothing is added to
    // cameras. A test that expects no picker must therefore tap the button itself.
    if (!picker) {
      ADD_FAILURE() << "no picker for button " << tag << "\n" << driver.screen();
      return nullptr;
    }
    // Read before pick(), while the picker is still presented; the order of the entries is the
    // order of the photographs.
    cameras.push_back(picker->cameraDevice());
    picker->pick(std::move(picture));
    env.runUntilIdle();
    return picker;
  }

  // The three shades differ, so pictures stored or sent under each other's names would be noticed.
  // All the shorter sides are below 1000, so nothing is shrunk.
  void takeAllThree(std::shared_ptr<UploadPhotoViewController>& screen) {
    takePhoto(UploadPhotoViewController::kPortrait, photoOfSize(600, 800, 10));
    takePhoto(UploadPhotoViewController::kCardFront, photoOfSize(856, 540, 60));
    takePhoto(UploadPhotoViewController::kCardBack, photoOfSize(856, 540, 160));
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(screen->headerPic && screen->pidPic && screen->pidAntPic);
  }

  // The example viewer that opens by itself, closed.
  void closeExampleViewer() {
    // One second is past the viewer's delay, which ends between 0.7 and 0.9 seconds after the
    // screen opens. Call this before tapping anything on the upload screen.
    env.advance(1);
    if (auto viewer = std::dynamic_pointer_cast<PhotoExampleViewController>(driver.topScreen())) {
      viewer->rightAction();
      env.runUntilIdle();
    }
  }

  std::shared_ptr<ui::ViewController> root;
  std::vector<ImagePickerCameraDevice> cameras;
};

// One hint at a time: each tap on the button names the first picture still missing, in the order
// portrait, front, back. The clock is moved on between taps so that an earlier hint is gone before
// the next is looked for.
TEST_F(UploadPhotoTest, MissingPhotographsAreNamedInOrderAndNothingIsSent) {
  auto screen = openUpload();
  ASSERT_TRUE(screen);
  closeExampleViewer();
  driver.tap("@nextBtn");
  EXPECT_TRUE(showsHud("请选择头像")) << driver.screen();
  env.advance(2);
  takePhoto(UploadPhotoViewController::kPortrait, photoOfSize(300, 400));
  driver.tap("@nextBtn");
  EXPECT_TRUE(showsHud("请选择身份证正面图片"));
  env.advance(2);
  takePhoto(UploadPhotoViewController::kCardFront, photoOfSize(300, 200));
  driver.tap("@nextBtn");
  EXPECT_TRUE(showsHud("请选择身份证反面图片"));
  EXPECT_TRUE(requestsOf("UserIdentityPicUpload").empty());
}

TEST_F(UploadPhotoTest, ThePortraitUsesTheFrontCameraAndTheCardTheRearOne) {
  auto screen = openUpload();
  ASSERT_TRUE(screen);
  closeExampleViewer();
  takeAllThree(screen);
  EXPECT_EQ(cameras, (std::vector<ImagePickerCameraDevice>{ImagePickerCameraDevice::Front, ImagePickerCameraDevice::Rear,
                                                           ImagePickerCameraDevice::Rear}));
  EXPECT_FALSE(tabs->presentedViewController()) << "the picker is dismissed after each photograph";

  // Without a front camera the portrait is taken with the picker's camera.
  ImagePickerController::setCameraDeviceAvailable(ImagePickerCameraDevice::Front, false);
  // Emptied so that the comparison below sees the new screen's single portrait and not the three
  // photographs before it.
  cameras.clear();
  auto fresh = openUpload();
  ASSERT_TRUE(fresh);
  closeExampleViewer();
  takePhoto(UploadPhotoViewController::kPortrait, photoOfSize(300, 400));
  EXPECT_EQ(cameras, std::vector<ImagePickerCameraDevice>{ImagePickerCameraDevice::Rear});
}

TEST_F(UploadPhotoTest, WithoutACameraTheButtonsDoNothing) {
  ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::Camera, false);
  auto screen = openUpload();
  ASSERT_TRUE(screen);
  closeExampleViewer();
  driver.tap("#1");
  // The button is tapped directly here, because takePhoto() would count the missing picker as a
  // failure.
  EXPECT_FALSE(tabs->presentedViewController()) << driver.screen();
  EXPECT_FALSE(screen->headerPic);
}

TEST_F(UploadPhotoTest, RetakingTheFrontReplacesOnlyItsPictureAndItsButton) {
  auto screen = openUpload();
  ASSERT_TRUE(screen);
  closeExampleViewer();
  takeAllThree(screen);
  // These are copies of the bytes, not references, so they keep the old content when a picture is
  // taken again.
  const auto portrait = *screen->headerPic;
  const auto back = *screen->pidAntPic;
  const auto front = *screen->pidPic;
  // The buttons stand in the order portrait, front, back. Their images are compared as objects: an
  // unchanged button must still hold the very same one.
  auto portraitImage = screen->buttons[0]->currentBackgroundImage();
  auto backImage = screen->buttons[2]->currentBackgroundImage();
  auto frontImage = screen->buttons[1]->currentBackgroundImage();
  ASSERT_TRUE(portraitImage && frontImage && backImage);

  // The factor is 1000 / 1200, so the width of 1500 becomes 1250 on the button as well: it shows
  // the shrunk picture, not the one taken.
  takePhoto(UploadPhotoViewController::kCardFront, photoOfSize(1500, 1200, 250));
  EXPECT_NE(*screen->pidPic, front);
  EXPECT_EQ(*screen->headerPic, portrait);
  EXPECT_EQ(*screen->pidAntPic, back);
  EXPECT_NE(screen->buttons[1]->currentBackgroundImage(), frontImage);
  EXPECT_EQ(screen->buttons[1]->currentBackgroundImage()->size().width, 1250) << "shrunk: 1200 became 1000";
  EXPECT_EQ(screen->buttons[0]->currentBackgroundImage(), portraitImage);
  EXPECT_EQ(screen->buttons[2]->currentBackgroundImage(), backImage);
}

TEST_F(UploadPhotoTest, RefusedAddressBookAccessShowsTheSettingsAlertAndSendsNothing) {
  // The answer has to be in place before the button is tapped, since that tap is what asks for
  // access.
  contacts->setPromptAnswer(false);
  auto screen = openUpload();
  ASSERT_TRUE(screen);
  closeExampleViewer();
  // With all three pictures present, a missing photograph cannot be the reason that nothing is
  // sent.
  takeAllThree(screen);
  driver.tap("@nextBtn");
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_NE(alert->title().find("通讯录服务"), std::string::npos) << alert->title();
  EXPECT_TRUE(requestsOf("UserIdentityPicUpload").empty());
}

TEST_F(UploadPhotoTest, TheServerChecksTheSignsAndTheStackUnwindsToItsRoot) {
  // Two people in the address book give the "2" expected in the contacts field: the number of
  // entries is sent along.
  contacts->setPeople({device::Person{"甲", {}, {}, {}}, device::Person{"乙", {}, {}, {}}});
  auto screen = openUpload();
  ASSERT_TRUE(screen);
  closeExampleViewer();
  takeAllThree(screen);
  driver.tap("@nextBtn");

  auto sent = requestsOf("UserIdentityPicUpload");
  ASSERT_EQ(sent.size(), 1u);
  const Value& fields = sent[0]["fields"];
  EXPECT_EQ(fields["contacts"], "2");
  EXPECT_EQ(fields["mobileNo"], kPhotoMember);
  struct Picture {
    const char* data;
    const char* sign;
    // A reference into the screen. It stays valid after the upload has popped the screen, because
    // the test still holds the shared pointer.
    const std::optional<platform::bytes::Bytes>& kept;
  } pictures[] = {{"pic", "picSign", screen->headerPic},
                  {"pidImg", "pidImgSign", screen->pidPic},
                  {"pidAntiImg", "pidAntiImgSign", screen->pidAntPic}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.data);
    auto jpeg = platform::bytes::base64Decode(platform::stringOf(fields, p.data));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(*jpeg, *p.kept);
    // A JPEG file starts with the bytes FF D8.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    const std::string sign = platform::stringOf(fields, p.sign);
    EXPECT_EQ(sign.size(), 32u);
    EXPECT_EQ(sign, openSslMd5(*jpeg));
    const std::string base = platform::stringOf(fields, p.data);
    // The sign covers the raw picture, not its Base64 text. Hashing the text would give another 32
    // characters, and the server would refuse them.
    EXPECT_NE(sign, openSslMd5(platform::bytes::Bytes(base.begin(), base.end())));
  }
  EXPECT_EQ(sent[0]["respCode"], "0000");
  EXPECT_TRUE(showsHud("上传成功")) << driver.screen();
  // A success goes past the opener: both the upload screen and the status screen below it leave
  // the stack.
  EXPECT_EQ(driver.topScreen(), root) << driver.screen();
  // The session is brought to the new status along with the server's record, so screens opened
  // afterwards see "2" and not the "0" from the sign-in.
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag"), "2");
  EXPECT_EQ(serverUser(kPhotoMember)["authenFlag"], "2");
}

TEST_F(UploadPhotoTest, ARefusalKeepsOrClosesTheScreenByTheStatusItCarries) {
  struct Case {
    const char* body;
    const char* storedFlag;
    bool stays;
  } cases[] = {
      {"<RLPay application=\"UserIdentityPicUpload.Rsp\"><respCode>0005</respCode><respDesc>请重拍</respDesc>"
       "<authenFlag>1</authenFlag></RLPay>",
       "0", true},
      {"<RLPay application=\"UserIdentityPicUpload.Rsp\"><respCode>0005</respCode><respDesc>请重拍</respDesc>"
       "</RLPay>",
       "0", true},
      {"<RLPay application=\"UserIdentityPicUpload.Rsp\"><respCode>0005</respCode><respDesc>请重拍</respDesc>"
       "<authenFlag>4</authenFlag></RLPay>",
       "4", false},
      // A success without a status keeps the stored one.
      {"<RLPay application=\"UserIdentityPicUpload.Rsp\"><respCode>0000</respCode><respDesc>ok</respDesc></RLPay>",
       "0", false},
  };
  // With the same refusal code, the status in the reply decides. "1" or none leaves the stored "0"
  // alone and the screen open for another try; "4" is stored and closes the screen. A success
  // closes it even when the reply has no status.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto screen = openUpload("0");
    ASSERT_TRUE(screen);
    closeExampleViewer();
    takeAllThree(screen);
    // Set after the photographs and just before the tap, so the prepared body answers the upload.
    server.control({{"fault", "raw"}, {"body", c.body}});
    driver.tap("@nextBtn");
    env.advance(1);
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag"), c.storedFlag);
    EXPECT_EQ(driver.topScreen() == screen, c.stays) << driver.screen();
    root->navigationController()->popToRootViewController(false);
    // Lets hints and delayed steps of this round run out before the next round opens its own
    // screen.
    env.advance(2);
  }
}

TEST_F(UploadPhotoTest, AnUnreadableReplyClosesTheScreenLaterAndOnlyTheScreen) {
  enum class Meanwhile { Nothing, Left, ExampleOpened };
  // The screen closes about two seconds after the failure, and the three rounds differ in what the
  // person does until then. If the screen has been left, the delayed step must pop nothing more;
  // if the example viewer lies on top, viewer and upload screen both have to go, down to the
  // opener.
  for (Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::Left, Meanwhile::ExampleOpened}) {
    SCOPED_TRACE(static_cast<int>(meanwhile));
    auto screen = openUpload();
    ASSERT_TRUE(screen);
    closeExampleViewer();
    auto opener = screen->navigationController()->viewControllers().at(1);
    takeAllThree(screen);
    server.control({{"fault", "http500"}});
    driver.tap("@nextBtn");
    EXPECT_TRUE(showsHud("网络错误，请稍后重试")) << driver.screen();
    if (meanwhile == Meanwhile::Left) driver.back();
    if (meanwhile == Meanwhile::ExampleOpened) driver.tapBarItem("示例");
    env.advance(1.9);
    // At 1.9 seconds the delay has not run out, so the upload screen is on top only where nothing
    // was done meanwhile.
    EXPECT_EQ(driver.topScreen() == screen, meanwhile == Meanwhile::Nothing);
    env.advance(0.2);
    EXPECT_EQ(driver.topScreen(), opener) << "the opener is not popped in the screen's place\n" << driver.screen();
    root->navigationController()->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(UploadPhotoTest, TheServerRefusesAPictureWhoseSignDoesNotMatch) {
  signedIn({{"mobileNo", kPhotoMember}, {"authenFlag", "0"}});
  const auto jpeg = photoOfSize(40, 30)->jpegData(0.5);
  const std::string base = platform::bytes::base64Encode(jpeg);
  // The second argument chooses upper-case digits, the form the server accepts; the case with the
  // lower-case sign passes false.
  const std::string sign = platform::bytes::hexEncode(platform::bytes::md5(jpeg), true);
  Value good = {{"application", "UserIdentityPicUpload"}, {"mobileNo", kPhotoMember}, {"contacts", "0"},
                {"pic", base}, {"pidImg", base}, {"pidAntiImg", base},
                {"picSign", sign}, {"pidImgSign", sign}, {"pidAntiImgSign", sign}};
  struct Case {
    const char* what;
    const char* key;
    std::string value;
  } cases[] = {
      {"sign of the Base64 text", "pidImgSign", platform::bytes::hexEncode(platform::bytes::md5(base), true)},
      {"lower-case sign", "picSign", platform::bytes::hexEncode(platform::bytes::md5(jpeg), false)},
      {"no JPEG", "pidAntiImg", platform::bytes::base64Encode(photoOfSize(4, 4)->pngData())},
      {"not Base64", "pic", "!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts from a copy of the good request and replaces one entry, leaving the others
    // valid.
    Value bad = good;
    bad[c.key] = c.value;
    Value answer = send(bad);
    EXPECT_EQ(answer["respCode"], "0005");
    EXPECT_EQ(answer["authenFlag"], "1");
    // The refusal carries status "1", yet the server's record remains at "0": the status in the
    // answer is not stored for a refused picture.
    EXPECT_EQ(serverUser(kPhotoMember)["authenFlag"], "0");
  }
  // The untouched request goes last. Its success shows that the refusals came from the replaced
  // entries, and that earlier refusals do not block a later upload.
  Value answer = send(good);
  EXPECT_EQ(answer["respCode"], "0000");
  EXPECT_EQ(answer["authenFlag"], "2");
}

TEST_F(UploadPhotoTest, TheExampleViewerOpensByItselfOnlyWhileTheScreenIsThere) {
  auto screen = openUpload();
  ASSERT_TRUE(screen);
  // The two steps enclose the delay: nothing after 0.7 seconds, the viewer by 0.9.
  env.advance(0.7);
  EXPECT_EQ(driver.topScreen(), screen);
  env.advance(0.2);
  auto viewer = std::dynamic_pointer_cast<PhotoExampleViewController>(driver.topScreen());
  ASSERT_TRUE(viewer) << driver.screen();
  EXPECT_TRUE(viewer->fullScreen);
  EXPECT_TRUE(ui::Application::shared()->isStatusBarHidden());
  EXPECT_TRUE(viewer->navigationController()->isNavigationBarHidden());

  // Opened by "示例" before the delay ran out: no second viewer over it.
  viewer->rightAction();
  env.runUntilIdle();
  pushAccountScreen(*root, "UploadPhotoViewController");
  // The bar button is tapped 0.3 seconds after the push, and the clock then runs to 1.3, well past
  // the delay. One viewer on the stack means that the delayed opening found the screen covered and
  // did nothing.
  env.advance(0.3);
  driver.tapBarItem("示例");
  env.advance(1);
  auto stack = root->navigationController()->viewControllers();
  EXPECT_EQ(std::count_if(stack.begin(), stack.end(),
                          [](const auto& s) { return std::dynamic_pointer_cast<PhotoExampleViewController>(s) != nullptr; }),
            1)
      << driver.screen();
  // Removes the second upload screen together with the viewer over it, so the last part starts
  // from the first screen again.
  root->navigationController()->popToViewController(screen, false);
  env.runUntilIdle();

  // Gone before the delay ran out: nothing is pushed over what is there.
  auto again = pushAccountScreen(*root, "UploadPhotoViewController");
  env.advance(0.3);
  // The test still holds the popped screen, so its object lives on. The delayed opening must
  // therefore go by the screen's place on the stack and not by whether the object exists.
  again->navigationController()->popViewController(false);
  env.advance(1);
  EXPECT_EQ(driver.topScreen(), screen) << driver.screen();
}

TEST_F(UploadPhotoTest, TheViewerPagesZoomsAndRemembersItsPage) {
  auto screen = openUpload();
  ASSERT_TRUE(screen);
  env.advance(1);
  auto viewer = std::dynamic_pointer_cast<PhotoExampleViewController>(driver.topScreen());
  ASSERT_TRUE(viewer) << driver.screen();
  auto pager = viewer->scrollView;
  // The pager carries a tag of its own, and the pages inside it are tagged with their index, which
  // is how they are fetched below.
  ASSERT_EQ(pager->tag(), PhotoExampleViewController::kPagingViewTag);
  auto page0 = std::dynamic_pointer_cast<PhoteScrollView>(pager->viewWithTag(0));
  auto page1 = std::dynamic_pointer_cast<PhoteScrollView>(pager->viewWithTag(1));
  ASSERT_TRUE(page0 && page1);
  EXPECT_EQ(page0->imageView->image(), ui::Image::named("Photo1.jpg"));
  EXPECT_EQ(page1->imageView->image(), ui::Image::named("Photo2.jpg"));

  // A single tap shows the bars, another hides them.
  auto single = ui::GestureRecognizer::dispatch(*page0, ui::GestureKind::Tap);
  ASSERT_TRUE(single.recognizer);
  EXPECT_FALSE(viewer->fullScreen);
  EXPECT_FALSE(viewer->navigationController()->isNavigationBarHidden());
  EXPECT_FALSE(viewer->navigationItem().rightBarButtonItem()) << "no close button before the last page";

  // A double tap zooms in, and at 2.5 back out.
  auto doubleTap = std::dynamic_pointer_cast<ui::TapGestureRecognizer>(page0->gestureRecognizers().front());
  // The recogniser for the double tap is expected first in the page's list; adding another before
  // it would make this test tap the wrong one.
  ASSERT_TRUE(doubleTap);
  ASSERT_TRUE(doubleTap->tap(2));
  EXPECT_EQ(page0->zoomScale(), PhoteScrollView::kMaximumZoom);
  ASSERT_TRUE(doubleTap->tap(2));
  EXPECT_EQ(page0->zoomScale(), 1);

  // To the last page: the close button comes and stays on paging back.
  page0->setZoomScale(2);
  // A negative offset drags the content to the left and so moves forward, from page 0 to page 1.
  // The zoom of 2 set just before makes the reset of the page left behind visible.
  pager->simulateDrag({-200, 0}, true);
  env.runUntilIdle();
  // The page is read through the class and not through this viewer, so it outlives the viewer; the
  // last part of the test relies on that.
  EXPECT_EQ(PhotoExampleViewController::lastPage(), 1);
  EXPECT_EQ(page0->zoomScale(), 1) << "the page left is zoomed out";
  ASSERT_TRUE(viewer->navigationItem().rightBarButtonItem());
  EXPECT_EQ(viewer->navigationItem().rightBarButtonItem()->title(), "确定");
  pager->simulateDrag({200, 0}, true);
  env.runUntilIdle();
  EXPECT_EQ(PhotoExampleViewController::lastPage(), 0);
  EXPECT_TRUE(viewer->navigationItem().rightBarButtonItem());
  // Returns to page 1 before closing, because the remembered page has to differ from the first
  // page for the check on the next viewer.
  pager->simulateDrag({-200, 0}, true);
  env.runUntilIdle();
  driver.tapBarItem("确定");
  EXPECT_EQ(driver.topScreen(), screen);

  // The next viewer starts on the first page but remembers page 1: settling
  // on page 0 zooms page 1 out.
  driver.tapBarItem("示例");
  auto second = std::dynamic_pointer_cast<PhotoExampleViewController>(driver.topScreen());
  ASSERT_TRUE(second) << driver.screen();
  auto secondPage1 = std::dynamic_pointer_cast<PhoteScrollView>(second->scrollView->viewWithTag(1));
  secondPage1->setZoomScale(2);
  // The short drag without a fling does not reach the next page and settles back at offset 0.
  // Since the remembered page is 1 and the settled page is 0, page 1 counts as the page just left
  // and returns to zoom 1, though it was never on screen in this viewer.
  second->scrollView->simulateDrag({-20, 0}, false);
  env.runUntilIdle();
  EXPECT_EQ(second->scrollView->contentOffset().x, 0);
  EXPECT_EQ(secondPage1->zoomScale(), 1);
}

}  // namespace
