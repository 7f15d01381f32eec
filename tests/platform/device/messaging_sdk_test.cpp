/*
 * Drives a messaging SDK from both ends in one process: MessagingApi is the side the application
 * calls, while MessagingApp plays the messaging app and lets a test set its state and read what
 * arrived. Outgoing requests go through sendReq and are read back from sentRequests. Incoming
 * traffic is built as a URL by MessagingApp and handed to handleOpenURL, which passes the decoded
 * request or response to a delegate. Registration comes first, because the registered id serves as
 * the scheme of those URLs and sending is refused without it.
 */
#include "platform/device/messaging_sdk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/orin_test.h"

namespace {

using device::MessagingApi;
using device::MessagingApp;

// Keeps what arrives in arrival order, so a test can check both the content and that nothing was
// delivered twice or to the wrong callback.
class RecordingDelegate : public device::MessagingApiDelegate {
 public:
  void onReq(const device::MessagingRequest& request) override { requests.push_back(request); }
  void onResp(const device::MessagingResponse& response) override { responses.push_back(response); }
  std::vector<device::MessagingRequest> requests;
  std::vector<device::MessagingResponse> responses;
};

class MessagingSdkTest : public OrinTest {
 protected:
  static device::MessagingSendRequest text(const std::string& t, std::int32_t scene) {
    device::MessagingSendRequest request;
    request.bText = true;
    request.text = t;
    request.scene = scene;
    return request;
  }
};

TEST_F(MessagingSdkTest, RecordsWhatTheRegisteredApplicationSends) {
  EXPECT_TRUE(MessagingApi::registerApp(std::string("wx0123456789abcdef")));
  EXPECT_EQ(MessagingApp::registeredAppId(), "wx0123456789abcdef");
  EXPECT_TRUE(MessagingApi::isAppInstalled());
  EXPECT_TRUE(MessagingApi::isAppSupportApi());

  device::MessagingSendRequest link;
  link.message.title = "标题";
  link.message.mediaObject = device::MessagingWebpageObject{"http://example.com/"};
  link.scene = 1;
  EXPECT_TRUE(MessagingApi::sendReq(text("你好", 0)));
  EXPECT_TRUE(MessagingApi::sendReq(link));

  auto sent = MessagingApp::sentRequests();
  // A fatal check, since the lines below index into the vector.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].bText);
  EXPECT_EQ(sent[0].text, "你好");
  EXPECT_EQ(sent[1].scene, 1);
  // std::get throws if the variant holds another kind of object, so this also checks that the
  // webpage object kept its type.
  EXPECT_EQ(std::get<device::MessagingWebpageObject>(sent[1].message.mediaObject).webpageUrl,
            "http://example.com/");
}

TEST_F(MessagingSdkTest, RefusesToSendWhenItCannot) {
  struct Case {
    const char* what;
    bool registered, installed, supports;
  };
  // Exactly one condition is false in each row, so a refusal can be put down to that condition
  // alone.
  const Case cases[] = {{"not registered", false, true, true},
                        {"app missing", true, false, true},
                        {"app too old", true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round sets all three conditions again, so nothing carries over from the row before.
    MessagingApi::registerApp(c.registered ? std::optional<std::string>("wx1") : std::nullopt);
    MessagingApp::setInstalled(c.installed);
    MessagingApp::setSupportsApi(c.supports);
    EXPECT_FALSE(MessagingApi::sendReq(text("x", 0)));
    EXPECT_TRUE(MessagingApp::sentRequests().empty());
  }
  // The support flag alone stays true here, which shows that isAppSupportApi also depends on the
  // app being installed.
  MessagingApp::setInstalled(false);
  MessagingApp::setSupportsApi(true);
  EXPECT_FALSE(MessagingApi::isAppSupportApi()) << "a missing app supports nothing";
}

TEST_F(MessagingSdkTest, AnAbsentAppIdRegistersNothing) {
  EXPECT_FALSE(MessagingApi::registerApp(std::nullopt));
  EXPECT_FALSE(MessagingApp::registeredAppId());
  // An empty id counts as absent, just like nullopt.
  EXPECT_FALSE(MessagingApi::registerApp(std::string()));
  EXPECT_FALSE(MessagingApp::registeredAppId());
}

TEST_F(MessagingSdkTest, TheMessagingAppsAnswerReachesTheDelegate) {
  MessagingApi::registerApp(std::string("wx0123456789abcdef"));
  auto delegate = std::make_shared<RecordingDelegate>();
  std::string url = MessagingApp::responseURL(-2, "用户取消");
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
  // URL starts with this prefix.
  EXPECT_EQ(url.rfind("wx0123456789abcdef://sendresp?", 0), 0u) << url;

  EXPECT_TRUE(MessagingApi::handleOpenURL(url, delegate));
  ASSERT_EQ(delegate->responses.size(), 1u);
  EXPECT_EQ(delegate->responses[0].errCode, -2);
  EXPECT_EQ(delegate->responses[0].errStr, "用户取消");

  // The result says that the URL was recognised, not that someone heard it: a null delegate still
  // gives true.
  EXPECT_TRUE(MessagingApi::handleOpenURL(MessagingApp::responseURL(0), nullptr));
}

TEST_F(MessagingSdkTest, TheMessagingAppsRequestsReachTheDelegate) {
  using Kind = device::MessagingRequest::Kind;
  MessagingApi::registerApp(std::string("wx0123456789abcdef"));
  // The second row puts '&', '=' and spaces into its fields. These separate the parts of a URL
  // query, so the texts come back whole only if they are escaped on the way out and unescaped on
  // the way in.
  const device::MessagingRequest asked[] = {
      {Kind::GetMessage, "", "", ""},
      {Kind::ShowMessage, "转账 & 收款", "金额=100元", "orderId=7"},
      {Kind::Launch, "", "", ""},
  };
  auto delegate = std::make_shared<RecordingDelegate>();
  for (const auto& request : asked) {
    const std::string url = MessagingApp::requestURL(request);
    EXPECT_EQ(url.rfind("wx0123456789abcdef://", 0), 0u) << url;
    EXPECT_TRUE(MessagingApi::handleOpenURL(url, delegate)) << url;
  }
  ASSERT_EQ(delegate->requests.size(), 3u);
  EXPECT_EQ(delegate->requests[0].kind, Kind::GetMessage);
  EXPECT_EQ(delegate->requests[1].kind, Kind::ShowMessage);
  EXPECT_EQ(delegate->requests[1].title, "转账 & 收款");
  EXPECT_EQ(delegate->requests[1].description, "金额=100元");
  EXPECT_EQ(delegate->requests[1].extInfo, "orderId=7");
  EXPECT_EQ(delegate->requests[2].kind, Kind::Launch);
  EXPECT_TRUE(delegate->responses.empty());
}

TEST_F(MessagingSdkTest, UrlsOfOthersAreNotRecognised) {
  MessagingApi::registerApp(std::string("wx0123456789abcdef"));
  auto delegate = std::make_shared<RecordingDelegate>();
  // The first has a known host under a foreign scheme, the second the registered scheme with an
  // unknown host, so both parts must match.
  for (const char* url : {"wxother://sendresp?errcode=0", "wx0123456789abcdef://oauth?code=1",
                          "not a url", "app://pay?x=1"}) {
    EXPECT_FALSE(MessagingApi::handleOpenURL(url, delegate)) << url;
  }
  EXPECT_TRUE(delegate->responses.empty());
  EXPECT_TRUE(delegate->requests.empty());
}

}  // namespace
