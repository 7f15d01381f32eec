/*
 * Checks what the sharing engine hands to the messaging SDK and how it answers what comes back.
 * The senders run against a scripted messaging app that keeps the requests it receives, so the
 * tests read those back and look at scene, texts, media object and thumbnail. Pictures of noise
 * push data over or under the size limit of fitImage, which returns small data untouched, shrinks
 * larger pictures to JPEG, or gives up. The last tests send URLs the other way, from the messaging
 * app into the engine, and read the alerts shown for them.
 */
#include "app/device/engine_wei_xin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/device/messaging_sdk.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "tests/support/orin_test.h"

namespace {

using Bytes = EngineBase::Bytes;

// A picture of noise, so its PNG does not shrink below the limits.
std::shared_ptr<const ui::Image> noisyPicture(int width, int height) {
  // Four bytes for each pixel, with the width widened first so the product is computed in size_t.
  Bytes pixels(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // A linear congruential generator with a fixed seed, wrapping at 32 bits, so each run gets the
    // same picture. The low bits of such a generator repeat quickly, which is why the pixel takes
    // the top eight.
    seed = seed * 1664525u + 1013904223u;
    // Every fourth byte is alpha and stays at 255. An opaque picture loses nothing when it becomes
    // a JPEG, which has no transparency.
    pixels[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(seed >> 24);
  }
  return ui::Image::withPixels(width, height, std::move(pixels));
}

// A JPEG stream starts with the bytes FF D8. The size is tested first so that short or empty data
// is not indexed past its end.
bool isJpeg(const Bytes& data) { return data.size() > 2 && data[0] == 0xFF && data[1] == 0xD8; }

class EngineWeiXinTest : public OrinTest {
 protected:
  void SetUp() override {
    window->makeKeyAndVisible();
    EngineWeiXin::registerApp(true);
  }
  std::vector<device::MessagingSendRequest> sent() const { return device::MessagingApp::sentRequests(); }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
};

TEST_F(EngineWeiXinTest, RegistersUnderTheEditionsAppId) {
  EXPECT_EQ(device::MessagingApp::registeredAppId(), "wx5f3a9c1e7d2b4608");
}

TEST_F(EngineWeiXinTest, ALinkWithALargeIconGetsTheSmallestJpegThumbnail) {
  auto icon = noisyPicture(1024, 768);
  Bytes png = icon->pngData();
  // Guards the premise: if the icon were already within the limit, fitImage would hand it back and
  // the shrinking below would go untested.
  ASSERT_GT(png.size(), 32000u);

  EngineWeiXin::sendLinkTitle("奥林付", "下载奥林付，随时随地缴费", icon,
                              "http://www.orinpay.example/download", 1);

  auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_FALSE(request.bText);
  EXPECT_EQ(request.scene, 1);
  EXPECT_EQ(request.message.title, "奥林付");
  EXPECT_EQ(request.message.description, "下载奥林付，随时随地缴费");
  auto* page = std::get_if<device::MessagingWebpageObject>(&request.message.mediaObject);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->webpageUrl, "http://www.orinpay.example/download");

  // Fitting the same PNG again gives the bytes the sender is expected to have used, so the
  // thumbnail can be compared with them.
  auto fitted = EngineBase::fitImage(png, 32000);
  ASSERT_TRUE(fitted);
  EXPECT_TRUE(isJpeg(*fitted));
  EXPECT_LE(fitted->size(), 32000u);
  // Pins the last step of the shrinking: 320 by 240 pixels at JPEG quality 0.1.
  EXPECT_EQ(*fitted, EngineBase::thumbnailWithImage(icon, {320, 240})->jpegData(0.1));
  ASSERT_TRUE(request.message.thumbImage);
  EXPECT_EQ(request.message.thumbImage->pixelWidth(), 320);
  EXPECT_EQ(request.message.thumbImage->pixelHeight(), 240);
  // JPEG is lossy, so the thumbnail is compared with the decoded fitted data and not with the
  // icon's own pixels.
  EXPECT_EQ(request.message.thumbImage->pixels(), ui::Image::withData(*fitted)->pixels());
}

TEST_F(EngineWeiXinTest, ASmallIconIsSentUnchanged) {
  auto icon = noisyPicture(57, 57);
  Bytes png = icon->pngData();
  // 57 by 57 pixels at four bytes are 12,996 bytes raw, and PNG adds little to noise, so the icon
  // stays well under 32000.
  ASSERT_LT(png.size(), 32000u);
  EXPECT_EQ(EngineBase::fitImage(png, 32000), png);

  EngineWeiXin::sendLinkTitle("奥林付", "", icon, "http://www.orinpay.example/download", 0);
  auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].message.thumbImage);
  EXPECT_EQ(requests[0].message.thumbImage->pixels(), icon->pixels());
  EXPECT_EQ(requests[0].scene, 0);
}

TEST_F(EngineWeiXinTest, APortraitPictureIsStretchedNotScaled) {
  // Top half light noise, bottom half dark noise: stretching keeps the
  // split in the middle of the picture.
  const int width = 480, height = 640;
  Bytes pixels(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t seed = 7;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      auto level = static_cast<std::uint8_t>((y < height / 2 ? 200 : 0) + (seed >> 26));
      std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
      pixels[i] = pixels[i + 1] = pixels[i + 2] = level;
      pixels[i + 3] = 255;
    }
  }
  Bytes png = ui::Image::withPixels(width, height, std::move(pixels))->pngData();
  ASSERT_GT(png.size(), 32000u);

  auto fitted = EngineBase::fitImage(png, 32000);
  ASSERT_TRUE(fitted);
  auto picture = ui::Image::withData(*fitted);
  ASSERT_TRUE(picture);
  // The source is 480 by 640, upright, and the result is 320 by 240, lying: width and height are
  // scaled by different factors.
  EXPECT_EQ(picture->pixelWidth(), 320);
  EXPECT_EQ(picture->pixelHeight(), 240);
  // The split at row 320 of 640 lands at row 120 of 240. Rows 100 and 140 lie 20 rows to either
  // side, far enough from the edge that blending and JPEG blur do not matter, and the loose limits
  // leave room for the noise.
  EXPECT_GT(picture->pixel(160, 100).r, 150);
  EXPECT_LT(picture->pixel(160, 140).r, 100);
}

TEST_F(EngineWeiXinTest, FittingThatCannotReachTheLimitGivesUp) {
  Bytes png = noisyPicture(640, 480)->pngData();
  // Even the smallest JPEG is larger than 100 bytes: bounded rounds, then nothing.
  EXPECT_FALSE(EngineBase::fitImage(png, 100));
  // Data over the limit that is not a picture.
  EXPECT_FALSE(EngineBase::fitImage(Bytes(500, 0x42), 100));
  // Data within the limit is never looked at.
  EXPECT_EQ(EngineBase::fitImage(Bytes(50, 0x42), 100), Bytes(50, 0x42));
}

TEST_F(EngineWeiXinTest, SendImageFitsTheImageAndSendsItAsPng) {
  auto photo = noisyPicture(64, 48);
  EngineWeiXin::sendImage(photo, 0);
  auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  auto* image = std::get_if<device::MessagingImageObject>(&requests[0].message.mediaObject);
  ASSERT_TRUE(image);
  auto decoded = ui::Image::withData(image->imageData);
  ASSERT_TRUE(decoded);
  // Equal pixels show that the picture was neither scaled nor turned into a JPEG on the way, since
  // PNG keeps them exactly.
  EXPECT_EQ(decoded->pixels(), photo->pixels());
  EXPECT_TRUE(requests[0].message.thumbImage);
}

TEST_F(EngineWeiXinTest, TextMusicAndVideoMessages) {
  auto icon = noisyPicture(40, 40);
  EngineWeiXin::sendText("推荐你使用奥林付", 0);
  EngineWeiXin::sendMusicTitle("歌", "描述", icon, "http://music.example/a", "http://music.example/a.mp3", 1);
  EngineWeiXin::sendVideoTitle("片", "描述", icon, "http://video.example/v", 1);

  auto requests = sent();
  // Requests are kept in the order they were sent, so index 0 is the text, 1 the music and 2 the
  // video.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[0].bText);
  EXPECT_EQ(requests[0].text, "推荐你使用奥林付");
  // get_if answers null when the message holds another kind of media object, so the assertion
  // checks the kind before the fields are read.
  auto* music = std::get_if<device::MessagingMusicObject>(&requests[1].message.mediaObject);
  ASSERT_TRUE(music);
  EXPECT_EQ(music->musicUrl, "http://music.example/a");
  EXPECT_EQ(music->musicDataUrl, "http://music.example/a.mp3");
  auto* video = std::get_if<device::MessagingVideoObject>(&requests[2].message.mediaObject);
  ASSERT_TRUE(video);
  EXPECT_EQ(video->videoUrl, "http://video.example/v");
  EXPECT_EQ(requests[2].message.title, "片");
}

TEST_F(EngineWeiXinTest, WithoutASupportingMessagingAppEverySenderShowsTheVersionAlert) {
  auto icon = noisyPicture(40, 40);
  // The senders are wrapped as functions without arguments so that one loop can put them all
  // through the same checks.
  const std::function<void()> senders[] = {
      [] { EngineWeiXin::sendText("t", 0); },
      [&] { EngineWeiXin::sendImage(icon, 0); },
      [&] { EngineWeiXin::sendLinkTitle("t", "d", icon, "http://x.example", 0); },
      [&] { EngineWeiXin::sendMusicTitle("t", "d", icon, "http://m.example", "http://m.example/d", 0); },
      [&] { EngineWeiXin::sendVideoTitle("t", "d", icon, "http://v.example", 0); },
  };
  // Covers both ways to lack support: no messaging app at all, and an installed one that is too
  // old. The same alert is expected for both.
  for (bool installed : {false, true}) {
    device::MessagingApp::setInstalled(installed);
    device::MessagingApp::setSupportsApi(false);
    for (const auto& send : senders) {
      send();
      auto alerts = ui::AlertView::visibleAlerts();
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0]->title(), "提示");
      EXPECT_EQ(alerts[0]->message(), "您当前的微信版本太低，请升级后重试！");
      EXPECT_EQ(alerts[0]->numberOfButtons(), 1);
      EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "知道了");
      // Closing the alert lets the next sender start with none visible; otherwise the count of one
      // would fail from the second sender on.
      EXPECT_TRUE(alerts[0]->tapButton("知道了"));
      env.runUntilIdle();
    }
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(EngineWeiXinTest, HandleOpenURLAnswersWhetherTheSdkKnewTheUrl) {
  device::MessagingRequest launch;
  // Both static functions have the same signature, so wrapping them lets one body show that the
  // base class forwards to the engine and gives the same answers.
  for (const auto& forward : {std::function<bool(const std::string&)>(EngineWeiXin::handleOpenURL),
                              std::function<bool(const std::string&)>(SNSEngineBase::handleOpenURL)}) {
    EXPECT_TRUE(forward(device::MessagingApp::responseURL(0)));
    EXPECT_TRUE(forward(device::MessagingApp::requestURL(launch)));
    EXPECT_FALSE(forward("weixin://unknown"));
    EXPECT_FALSE(forward("app://pay?orderId=1"));
  }
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty()) << "what the messaging app says is not acted on";
}

TEST_F(EngineWeiXinTest, SnsEngineBaseRegistersThroughTheEngine) {
  // Clears the id that SetUp registered. Without this the check below would pass even if
  // SNSEngineBase registered nothing.
  device::MessagingApi::registerApp(std::nullopt);
  SNSEngineBase::registerApp(false);
  EXPECT_EQ(device::MessagingApp::registeredAppId(), "wx5f3a9c1e7d2b4608");
}

// Here an engine object is handed to the SDK as the target of its callbacks, unlike the static
// handleOpenURL, which shows no alert. Requests are worded by their kind and responses by their
// code. An error text is added after a colon when there is one: code -3 with 发送失败 gives 分享失败：发送失败,
// while -5 without a text gives 分享失败 alone.
TEST_F(EngineWeiXinTest, AnEngineAsCallbackTargetTellsWhatTheMessagingAppSaid) {
  using Kind = device::MessagingRequest::Kind;
  struct Case {
    std::string url;
    std::string message;
  } cases[] = {
      {device::MessagingApp::requestURL({Kind::GetMessage, "", "", ""}),
       "微信请求本应用提供要分享的内容"},
      {device::MessagingApp::requestURL({Kind::ShowMessage, "红包", "恭喜发财", "id=9"}),
       "微信消息\n标题：红包\n内容：恭喜发财\n附加信息：id=9"},
      {device::MessagingApp::requestURL({Kind::Launch, "", "", ""}), "本应用由微信启动"},
      {device::MessagingApp::responseURL(0), "分享成功"},
      {device::MessagingApp::responseURL(-2), "分享已取消"},
      {device::MessagingApp::responseURL(-3, "发送失败"), "分享失败：发送失败"},
      {device::MessagingApp::responseURL(-5), "分享失败"},
  };
  auto engine = std::make_shared<EngineWeiXin>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The engine is held by a shared pointer outside the loop, so it stays alive until the
    // callbacks of each URL have run.
    ASSERT_TRUE(device::MessagingApi::handleOpenURL(c.url, engine));
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), c.message);
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "知道了");
    alerts[0]->tapButton(0);
    env.runUntilIdle();
  }
}

}  // namespace
