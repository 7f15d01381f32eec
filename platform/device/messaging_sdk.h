// The sharing SDK of the messaging app: registration under an app id,
// the URLs the messaging app opens the application with, the support
// query and the message requests (text, or a media message with a
// thumbnail and an image, web page, music or video object).
//
// Two faces: MessagingApi is what the application calls; MessagingApp is
// the messaging app on the phone as tests play it (installed or not, its
// API level, the requests it received, the answers it sends back).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {
class Image;
}

namespace device {

using Bytes = std::vector<std::uint8_t>;

struct MessagingImageObject {
  Bytes imageData;
};
struct MessagingWebpageObject {
  std::string webpageUrl;
};
struct MessagingMusicObject {
  std::string musicUrl;
  std::string musicDataUrl;
};
struct MessagingVideoObject {
  std::string videoUrl;
};
using MessagingMediaObject = std::variant<std::monostate, MessagingImageObject,
                                          MessagingWebpageObject, MessagingMusicObject,
                                          MessagingVideoObject>;

struct MessagingMediaMessage {
  std::string title;
  std::string description;
  std::shared_ptr<const ui::Image> thumbImage;
  MessagingMediaObject mediaObject;
};

// A message sent to a scene (0 a chat, 1 the friends' feed, passed as given).
struct MessagingSendRequest {
  bool bText = false;
  std::string text;  // when bText
  MessagingMediaMessage message;  // otherwise
  std::int32_t scene = 0;
};

// What the messaging app reports when it comes back after a send.
struct MessagingResponse {
  int errCode = 0;  // 0 sent, -2 cancelled by the user, others failures
  std::string errStr;
};

// What the messaging app asks of the application when it opens it: content
// to send (the person chose the application inside the messaging app), a
// message to show, or just a launch.
struct MessagingRequest {
  enum class Kind { GetMessage, ShowMessage, Launch };
  Kind kind = Kind::Launch;
  // A message to show: its title, description and the extra information
  // the sender attached.
  std::string title;
  std::string description;
  std::string extInfo;
};

// Every method is optional.
class MessagingApiDelegate {
 public:
  virtual ~MessagingApiDelegate() = default;
  virtual void onReq(const MessagingRequest&) {}
  virtual void onResp(const MessagingResponse&) {}
};

class MessagingApi {
 public:
  // Registers the application; an absent id registers nothing and answers false.
  static bool registerApp(const std::optional<std::string>& appId);
  // A URL the messaging app opened the application with: true when it is
  // for the registered app id, an answer ("<appid>://sendresp?errcode=0")
  // or a request ("<appid>://getreq", "showreq?title=..", "launchreq"),
  // which is then reported to the delegate.
  static bool handleOpenURL(const std::string& url,
                            const std::shared_ptr<MessagingApiDelegate>& delegate);
  static bool isAppInstalled();
  // The installed messaging app supports this SDK's requests.
  static bool isAppSupportApi();
  // Hands the request to the messaging app; false when the application is
  // not registered or the app is missing or too old.
  static bool sendReq(const MessagingSendRequest& request);
};

// The test face.
class MessagingApp {
 public:
  // Installed and recent enough unless a test says otherwise.
  static void setInstalled(bool installed);
  static void setSupportsApi(bool supports);

  // The app id registered last, if any.
  static std::optional<std::string> registeredAppId();
  // The requests handed over, in order.
  static std::vector<MessagingSendRequest> sentRequests();
  // The URL with which the messaging app comes back after a request.
  static std::string responseURL(int errCode, const std::string& errStr = {});
  // The URL with which the messaging app opens the application to ask it
  // something.
  static std::string requestURL(const MessagingRequest& request);
};

}  // namespace device
