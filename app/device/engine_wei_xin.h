// Sharing to the messaging app: registration under the edition's app id,
// the URLs the messaging app opens the application with, the version check
// and the senders (text, image, web link, music, video).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/messaging_sdk.h"
#include "platform/ui/geometry.h"

namespace ui {
class Image;
}

// The alert and the image fitting every send uses.
class EngineBase {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using ImagePtr = std::shared_ptr<const ui::Image>;

  // An alert "提示" with the message and the one button "知道了".
  static void showAlert(const std::string& message);

  // Picture data of at most `maxData` bytes: data within the limit is
  // returned as it is; otherwise the picture, cut to exactly 320 x 240
  // when larger, is encoded as JPEG of quality 0.1, for three rounds at
  // most. Nothing when the data is not a picture or still exceeds the limit.
  static std::optional<Bytes> fitImage(const Bytes& data, float maxData);

  // The image drawn into a bitmap of exactly `size` (scale 1), stretched;
  // nothing for no image.
  static ImagePtr thumbnailWithImage(const ImagePtr& image, ui::Size size);
};

class EngineWeiXin : public EngineBase, public device::MessagingApiDelegate {
 public:
  static constexpr float kMaxThumbnailBytes = 32000;
  static constexpr float kMaxImageBytes = 10000000;

  // Registers the application with the value of "sns_wx" of the edition
  // file, read from the bundle here. The argument is not used.
  static void registerApp(bool unused);
  // Hands a URL the messaging app opened the application with to the SDK;
  // true when the SDK recognised it. What the messaging app reports is
  // not acted on: the SDK hears back from a target that answers nothing,
  // not from an EngineWeiXin.
  static bool handleOpenURL(const std::string& url);
  // True when the installed messaging app supports the SDK; otherwise the
  // version alert is shown.
  static bool checkValidWX();

  // Each sender checks the messaging app first and sends nothing when it
  // is missing or too old. A picture that cannot be fitted leaves the
  // message without thumbnail; an image message whose image cannot be
  // fitted is not sent.
  static void sendText(const std::string& text, std::int32_t scene);
  static void sendImage(const ImagePtr& image, std::int32_t scene);
  static void sendLinkTitle(const std::string& title, const std::string& description,
                            const ImagePtr& image, const std::string& url, std::int32_t scene);
  static void sendMusicTitle(const std::string& title, const std::string& description,
                             const ImagePtr& image, const std::string& musicUrl,
                             const std::string& musicDataUrl, std::int32_t scene);
  static void sendVideoTitle(const std::string& title, const std::string& description,
                             const ImagePtr& image, const std::string& videoUrl,
                             std::int32_t scene);

  // As the SDK's callback target, an EngineWeiXin tells the person in an
  // alert ("提示", "知道了") what the messaging app asked for: content to
  // share, a message to show (its title, description and extra
  // information), or a launch ...
  void onReq(const device::MessagingRequest& request) override;
  // ... and how a share ended: "分享成功", "分享已取消" (code -2), or
  // "分享失败" with the messaging app's reason when it gives one.
  void onResp(const device::MessagingResponse& response) override;
};

// Forwards registration and the messaging app's URLs to EngineWeiXin.
class SNSEngineBase {
 public:
  static void registerApp(bool unused) { EngineWeiXin::registerApp(unused); }
  static bool handleOpenURL(const std::string& url) { return EngineWeiXin::handleOpenURL(url); }
};
