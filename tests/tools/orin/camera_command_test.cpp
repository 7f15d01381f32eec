// The host's camera: a picture file or the built-in sample taken for the
// image picker that is shown, and the picker's 取消, walked as a person
// walks them through the host against the stand-in payment server.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::outputOf;

// Each test plays one script of host commands. run() gives the exit status and the whole output,
// outputOf() the output that belongs to one command, and requestsOf() the requests of one kind, so
// both what the person sees and what was sent are checked.
class HostCameraTest : public host_reader_test::ServerHostTest {
 protected:
  void SetUp() override {
    // The demo member, verified: the shop is open to it.
    member["authenFlag"] = "3";
    ServerHostTest::SetUp();
  }
};

TEST_F(HostCameraTest, TheSellerAddsGoodsWithThePictureOfAFile) {
  // A picture of the seller's own: 300 × 200, blue.
  const std::string picture = env.dataRoot() + "/cup.png";
  {
    auto image = ui::Image::solidColor(ui::Color::rgb255(20, 120, 200), {300, 200});
    auto png = image->pngData();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the host reads it.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
  }
  std::string out;
  // The camera is opened twice. The first time 取消 closes it; the second time a missing file is
  // tried first, and the picker must stay open for the real picture that follows.
  int status = run(
      "sign-in 13800138000 demo123\n"
      "open QKEMBViewController\n"
      "tap @addBtn\n"
      "tap @imageBtn\n"
      "bar 取消\n"
      "tap @imageBtn\n"
      "camera /no/such/picture.png\n"
      "camera " + picture + "\n"
      "select 商品名称\n"
      "type @textView 水杯\n"
      "bar Done\n"
      "select 商品价格\n"
      "type @textView 12.5\n"
      "bar Done\n"
      "select 详细描述\n"
      "type @textView 白色陶瓷\n"
      "bar Done\n"
      "select \"确 定\"\n"
      "quit\n",
      out);
  // A failed command does not end the script: the later steps still run and the goods are saved,
  // but the exit status remembers the failure.
  EXPECT_EQ(status, 1) << "the missing picture fails the script\n" << out;
  EXPECT_NE(outputOf(out, "tap @imageBtn").find("nav \"拍照\" [取消]"), std::string::npos) << out;
  EXPECT_NE(outputOf(out, "bar 取消").find("screen GoodAddViewController"), std::string::npos)
      << "取消 closes the camera\n" << out;
  EXPECT_NE(outputOf(out, "camera /no/such/picture.png").find("error: cannot read a PNG or JPEG picture from /no/such/picture.png"),
            std::string::npos)
      << out;
  EXPECT_NE(outputOf(out, "camera " + picture).find("screen GoodAddViewController"), std::string::npos)
      << "the picture taken, the picker goes\n" << out;
  EXPECT_NE(out.find("message: 保存成功"), std::string::npos) << out;

  auto added = requestsOf("QKCommodityAdd");
  // Exactly one request: neither the cancelled camera nor the missing file may add goods.
  ASSERT_EQ(added.size(), 1u) << out;
  EXPECT_EQ(added[0]["respCode"], "0000") << out;
  EXPECT_EQ(platform::stringOf(added[0]["fields"], "commodityname"), "水杯");
  // The price is sent in hundredths: 12.5 typed becomes 1250.
  EXPECT_EQ(platform::stringOf(added[0]["fields"], "commodityprice"), "1250");
  EXPECT_FALSE(platform::stringOf(added[0]["fields"], "imgurl").empty()) << "the goods carry the picture";
}

// Here camera is given without a path, which takes the built-in sample. Its first use comes after
// 取消 has closed the picker and must fail; the three later ones each follow a tap that opens the
// camera again.
TEST_F(HostCameraTest, TheIdentityPhotographsAreTakenWithTheSampleAndUploaded) {
  std::string out;
  int status = run(
      "sign-in 13800138000 demo123\n"
      "open UploadPhotoViewController\n"
      // The example photographs come up: to the last page, then 确定.
      "swipe left\n"
      "tap #1\n"
      "bar 确定\n"
      "tap @portraitButton\n"
      "bar 取消\n"
      "camera\n"
      "tap @portraitButton\n"
      "camera\n"
      "tap @cardFrontButton\n"
      "camera\n"
      "tap @cardBackButton\n"
      "camera\n"
      "tap 提交\n"
      "quit\n",
      out);
  // The one misplaced camera command makes the status 1, although the upload at the end succeeds.
  EXPECT_EQ(status, 1) << "a camera with nothing to take for fails\n" << out;
  EXPECT_NE(outputOf(out, "tap @portraitButton").find("nav \"拍照\" [取消]"), std::string::npos) << out;
  EXPECT_NE(outputOf(out, "bar 取消").find("screen UploadPhotoViewController"), std::string::npos)
      << "取消 closes the camera\n" << out;
  EXPECT_NE(outputOf(out, "bar 确定").find("screen UploadPhotoViewController"), std::string::npos)
      << "the examples' last page closes them\n" << out;
  EXPECT_NE(outputOf(out, "camera").find("error: no camera is in use"), std::string::npos) << out;
  EXPECT_NE(out.find("message: 上传成功"), std::string::npos) << out;

  auto uploads = requestsOf("UserIdentityPicUpload");
  // The three photographs travel together in a single request, so all its picture fields must be
  // filled.
  ASSERT_EQ(uploads.size(), 1u) << out;
  EXPECT_EQ(uploads[0]["respCode"], "0000") << out;
  for (const char* picture : {"pic", "pidImg", "pidAntiImg"})
    EXPECT_FALSE(platform::stringOf(uploads[0]["fields"], picture).empty()) << picture;
}

}  // namespace
