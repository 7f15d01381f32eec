/*
 * Builds share requests for the messaging app and passes them to its SDK. Each sender first runs
 * the version check, which shows its own alert on failure, and then gives up silently if it cannot
 * go on. Media senders share one path: mediaMessage fills in the title, description and thumbnail,
 * the sender attaches the object that decides the kind of message, and sendMedia wraps it in a
 * request. Text goes to the SDK directly, without that path. No state is kept here between calls,
 * and the result of a send is not returned to the caller.
 */
#include "app/device/engine_wei_xin.h"

#include <variant>

#include "app/widgets/ui_image_size.h"
#include "platform/device/messaging_sdk.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/image.h"

namespace {

// The callback target handed to the SDK: it answers none of the callbacks.
class EngineWeiXinCallbacks : public device::MessagingApiDelegate {};

// The thumbnail of a media message: the picture fitted to the limit;
// nothing for no picture or one that cannot be fitted.
EngineBase::ImagePtr fittedThumbnail(const EngineBase::ImagePtr& image) {
  // Null is a normal result here and means a message without a thumbnail; callers do not treat it
  // as a failure.
  if (!image) return nullptr;
  auto data = EngineBase::fitImage(image->pngData(), EngineWeiXin::kMaxThumbnailBytes);
  if (!data) return nullptr;
  return ui::Image::withData(*data);
}

// Fills only the parts that the media kinds share. The caller must set mediaObject before sending,
// as that is what carries the picture or the URL.
device::MessagingMediaMessage mediaMessage(const std::string& title,
                                           const std::string& description,
                                           const EngineBase::ImagePtr& image) {
  device::MessagingMediaMessage message;
  message.title = title;
  message.description = description;
  message.thumbImage = fittedThumbnail(image);
  return message;
}

// Takes the message by value so that callers can move it in, thumbnail and picture bytes included,
// without a copy.
void sendMedia(device::MessagingMediaMessage message, std::int32_t scene) {
  device::MessagingSendRequest request;
  // False selects the media message as the content; sendText sets it to true and fills in text
  // instead.
  request.bText = false;
  request.message = std::move(message);
  request.scene = scene;
  device::MessagingApi::sendReq(request);
}

}  // namespace

void EngineBase::showAlert(const std::string& message) {
  // The empty weak pointer means no delegate, so nothing here learns when the alert is closed.
  auto alert = std::make_shared<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>(),
                                               "知道了");
  alert->show();
}

std::optional<EngineBase::Bytes> EngineBase::fitImage(const Bytes& data, float maxData) {
  return fitImageData(data, maxData);
}

EngineBase::ImagePtr EngineBase::thumbnailWithImage(const ImagePtr& image, ui::Size size) {
  // thumbImage takes a reference, so a null picture has to be stopped before it is dereferenced.
  if (!image) return nullptr;
  return thumbImage(*image, size);
}

// The id stays empty when the file is absent, cannot be read as a plist or has no such key. The
// SDK call is made in each of these cases, with the empty optional.
void EngineWeiXin::registerApp(bool /*unused*/) {
  std::optional<std::string> appId;
  if (auto path = platform::Bundle::main()->pathForResource("OEM", "plist")) {
    auto read = platform::plist::readFile(*path);
    // readFile returns a variant; get_if gives null when it holds something other than the parsed
    // value, so a failed read skips the lookup without throwing.
    if (auto* edition = std::get_if<platform::Value>(&read)) {
      appId = platform::optionalStringOf(*edition, "sns_wx");
    }
  }
  device::MessagingApi::registerApp(appId);
}

bool EngineWeiXin::handleOpenURL(const std::string& url) {
  return device::MessagingApi::handleOpenURL(url, std::make_shared<EngineWeiXinCallbacks>());
}

// Has a visible side effect: each failed call raises an alert. Senders therefore call it once and
// return without a message of their own.
bool EngineWeiXin::checkValidWX() {
  if (device::MessagingApi::isAppSupportApi()) return true;
  showAlert("您当前的微信版本太低，请升级后重试！");
  return false;
}

void EngineWeiXin::sendText(const std::string& text, std::int32_t scene) {
  if (!checkValidWX()) return;
  device::MessagingSendRequest request;
  request.bText = true;
  request.text = text;
  request.scene = scene;
  device::MessagingApi::sendReq(request);
}

// The version check comes before the null test, so a call without a picture can still bring up the
// version alert. After that, a missing or unfittable picture ends the send silently.
void EngineWeiXin::sendImage(const ImagePtr& image, std::int32_t scene) {
  if (!checkValidWX()) return;
  if (!image) return;
  // The picture is fitted twice with separate limits. A PNG of 50000 bytes passes the 10000000
  // limit here unchanged, but exceeds the 32000 allowed for the thumbnail and is reduced there.
  auto data = fitImage(image->pngData(), kMaxImageBytes);
  if (!data) return;
  auto fitted = ui::Image::withData(*data);
  if (!fitted) return;
  // The thumbnail is made from the original picture, not from the fitted one, so it is not reduced
  // twice. Title and description stay empty for an image message.
  auto message = mediaMessage({}, {}, image);
  message.mediaObject = device::MessagingImageObject{fitted->pngData()};
  sendMedia(std::move(message), scene);
}

// Unlike in sendImage, the picture is optional: with null the link still goes out, only without a
// thumbnail.
void EngineWeiXin::sendLinkTitle(const std::string& title, const std::string& description,
                                 const ImagePtr& image, const std::string& url,
                                 std::int32_t scene) {
  if (!checkValidWX()) return;
  auto message = mediaMessage(title, description, image);
  message.mediaObject = device::MessagingWebpageObject{url};
  sendMedia(std::move(message), scene);
}

void EngineWeiXin::sendMusicTitle(const std::string& title, const std::string& description,
                                  const ImagePtr& image, const std::string& musicUrl,
                                  const std::string& musicDataUrl, std::int32_t scene) {
  if (!checkValidWX()) return;
  auto message = mediaMessage(title, description, image);
  // Both members are plain strings, so swapping the two URLs would compile unnoticed; the order is
  // musicUrl, then musicDataUrl.
  message.mediaObject = device::MessagingMusicObject{musicUrl, musicDataUrl};
  sendMedia(std::move(message), scene);
}

void EngineWeiXin::sendVideoTitle(const std::string& title, const std::string& description,
                                  const ImagePtr& image, const std::string& videoUrl,
                                  std::int32_t scene) {
  if (!checkValidWX()) return;
  auto message = mediaMessage(title, description, image);
  message.mediaObject = device::MessagingVideoObject{videoUrl};
  sendMedia(std::move(message), scene);
}

// Handles the request kinds by alert alone and sends nothing back to the messaging app. There is
// no default case, so a kind added to the enum shows nothing until it gets its own case.
void EngineWeiXin::onReq(const device::MessagingRequest& request) {
  switch (request.kind) {
    case device::MessagingRequest::Kind::GetMessage:
      showAlert("微信请求本应用提供要分享的内容");
      return;
    case device::MessagingRequest::Kind::ShowMessage:
      // The three %@ take title, description and extra information in that order, so the arguments
      // must follow the text.
      showAlert(platform::format("微信消息\n标题：%@\n内容：%@\n附加信息：%@", request.title,
                                 request.description, request.extInfo));
      return;
    case device::MessagingRequest::Kind::Launch:
      showAlert("本应用由微信启动");
      return;
  }
}

// Every code other than 0 and -2 counts as a failure. Code -1 with no errStr shows "分享失败"; with
// errStr "timeout" it shows "分享失败：timeout".
void EngineWeiXin::onResp(const device::MessagingResponse& response) {
  if (response.errCode == 0) {
    showAlert("分享成功");
  } else if (response.errCode == -2) {
    showAlert("分享已取消");
  } else {
    showAlert(response.errStr.empty() ? std::string("分享失败") : "分享失败：" + response.errStr);
  }
}
