// The More menu as a person meets it from the account tab: the rows of
// MoreItemList with the business hotline fourth, the share choices by the
// edition's messaging-app id, the composers, the call prompt and the
// version check.
#include "account/centre/more_view_controller.h"

#include <gtest/gtest.h>

#include "platform/device/messaging_sdk.h"
#include "platform/device/share_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "tests/account/centre/centre_test_support.h"

namespace {

using centre_test::Value;

// The two literals join into one string. The share sheet, the link's description, the mail and the
// text message are all compared with it.
constexpr const char* kShareText =
    "我正在使用奥林付移动支付，随时随地刷卡缴费还款支付，下载地址：http://www.orinpay.example/"
    "download";

// Fixture whose edition settings can be changed by a derived class: edition() is virtual and is
// read in beforeLaunch(), so an override there is all a variant needs.
class MoreMenuTest : public centre_test::CentreTest {
 protected:
  // The menu's rows and the way of sharing depend on the edition, so it has to be in place before
  // the application starts.
  void beforeLaunch() override { useEdition(edition()); }
  // What the test's edition changes.
  virtual Value edition() const { return Value::object(); }

  // Goes through the bar button of the account tab, unlike open() of the base fixture, so the
  // account screen must be on top. Gives null if another screen came up.
  std::shared_ptr<MoreViewController> openMore() {
    driver.tapBarItem("更多");
    auto more = std::dynamic_pointer_cast<MoreViewController>(driver.topScreen());
    EXPECT_TRUE(more) << driver.screen();
    return more;
  }
  // Reads the titles from the drawn cells and not from the data behind them, so rows that are
  // added or left out at run time are seen.
  static std::vector<std::string> rowTitles(MoreViewController& more) {
    std::vector<std::string> out;
    for (int i = 0; i < more.tableView_->numberOfRowsInSection(0); ++i)
      out.push_back(
          more.tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(i, 0))->textLabel()->text());
    return out;
  }
  // The screen presented over the window's root, if any.
  std::shared_ptr<ui::ViewController> presented() const { return tabs->presentedViewController(); }
};

// The hotline stands at index 3, between the rows of the menu list. The rows that open screens are
// then tried one after another, going back each time because the next row can only be chosen from
// the menu.
TEST_F(MoreMenuTest, TheRowsOfTheMenuListWithTheBusinessHotlineFourth) {
  auto more = openMore();
  ASSERT_TRUE(more);
  EXPECT_EQ(more->title(), "更多");
  EXPECT_EQ(rowTitles(*more),
            (std::vector<std::string>{"分享给好友", "意见建议", "关于我们", "商务合作热线",
                                      "检查更新", "联系我们", "用户反馈"}));
  auto first = more->tableView_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
  EXPECT_EQ(first->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
  EXPECT_EQ(first->imageView()->image()->name(), "more_share@2x.png");
  EXPECT_EQ(device::MessagingApp::registeredAppId(), "wx5f3a9c1e7d2b4608");

  driver.select("商务合作热线");
  auto app = ui::Application::shared();
  auto prompt = app->callPrompt();
  ASSERT_TRUE(prompt) << driver.screen();
  EXPECT_EQ(prompt->title(), "400-820-5566");
  // Opening the address only brings up the prompt. The call is placed after the confirming button,
  // which is why placedCalls is checked last.
  EXPECT_EQ(app->openedExternalURLs().back(), "telprompt:400-820-5566");
  driver.alert("呼叫");
  EXPECT_EQ(app->placedCalls(), (std::vector<std::string>{"400-820-5566"}));

  driver.select("关于我们");
  EXPECT_EQ(driver.topScreen()->className(), "AboutViewController");
  driver.back();
  driver.select("联系我们");
  EXPECT_EQ(driver.topScreen()->className(), "ContactUsViewController");
  driver.back();
  driver.select("用户反馈");
  EXPECT_EQ(driver.topScreen()->className(), "FeedBackViewController");
}

TEST_F(MoreMenuTest, TheVersionRowSaysWhenTheApplicationIsUpToDate) {
  auto more = openMore();
  ASSERT_TRUE(more);
  driver.select("检查更新");
  EXPECT_TRUE(showsHud("当前已是最新版本!")) << driver.screen();
  // One tap on the row gives one version request.
  EXPECT_EQ(requestsOf("ClientUpdate2").size(), 1u);
}

// Editions without a business hotline.
class MoreMenuHotlineTest : public MoreMenuTest, public ::testing::WithParamInterface<const char*> {
 protected:
  Value edition() const override {
    // The null parameter becomes a null setting and is not passed on as text, since a string
    // cannot be made from a null pointer. The empty string stays an empty setting.
    return {{"business_hotline", GetParam() ? Value(GetParam()) : Value()}};
  }
};

// With no hotline six rows are left, and the version check takes index 3. A null and an empty
// setting must give the same menu.
TEST_P(MoreMenuHotlineTest, TheFourthRowGoesAndTheFifthMovesUp) {
  auto more = openMore();
  ASSERT_TRUE(more);
  EXPECT_EQ(rowTitles(*more), (std::vector<std::string>{"分享给好友", "意见建议", "关于我们",
                                                        "检查更新", "联系我们", "用户反馈"}));
}

INSTANTIATE_TEST_SUITE_P(AbsentOrEmpty, MoreMenuHotlineTest, ::testing::Values(nullptr, ""));

// An edition whose messaging-app id has 6 characters: the system share sheet.
class MoreMenuShareSheetTest : public MoreMenuTest {
 protected:
  // Six characters are one short of the seven from which the messaging app is offered.
  Value edition() const override { return {{"sns_wx", "wx1234"}}; }
};

TEST_F(MoreMenuShareSheetTest, AShortMessagingAppIdSharesThroughTheSystemSheet) {
  auto more = openMore();
  ASSERT_TRUE(more);
  driver.select("分享给好友");
  auto sheet = std::dynamic_pointer_cast<device::ActivityViewController>(presented());
  ASSERT_TRUE(sheet) << driver.screen();
  // The sheet gets a single item, the text with the address inside it.
  EXPECT_EQ(sheet->activityItems(), (std::vector<std::string>{kShareText}));
  driver.tap("取消");
  EXPECT_FALSE(presented());

  // With the sheet unavailable the same row shows a message and presents nothing.
  device::ActivityViewController::setAvailable(false);
  driver.select("分享给好友");
  EXPECT_FALSE(presented());
  EXPECT_TRUE(showsHud("当前系统版本分享功能不可用")) << driver.screen();
}

// The default edition: an id of 18 characters (7 or more) offers the choice.
TEST_F(MoreMenuTest, TheShareChoiceSendsTheSameLinkToTheChatAndTheFeed) {
  auto more = openMore();
  ASSERT_TRUE(more);
  // Choosing a button closes the sheet, so the row is selected again before each of the three
  // choices.
  driver.select("分享给好友");
  auto sheets = ui::ActionSheet::visibleSheets();
  ASSERT_EQ(sheets.size(), 1u) << driver.screen();
  std::vector<std::string> buttons;
  for (int i = 0; i < sheets[0]->numberOfButtons(); ++i)
    buttons.push_back(sheets[0]->buttonTitleAtIndex(i));
  EXPECT_EQ(sheets[0]->title(), "分享");
  EXPECT_EQ(buttons, (std::vector<std::string>{"微信", "微信朋友圈", "邮件", "短信", "取消"}));
  driver.alert("微信");
  driver.select("分享给好友");
  driver.alert("微信朋友圈");
  driver.select("分享给好友");
  driver.alert("取消");

  auto sent = device::MessagingApp::sentRequests();
  // Three choices but two requests: cancelling sends nothing.
  ASSERT_EQ(sent.size(), 2u);
  // The chat was chosen first and the feed second, so the position in the log equals the expected
  // scene, 0 and then 1. All other fields must be the same for both.
  for (int scene = 0; scene < 2; ++scene) {
    SCOPED_TRACE(scene);
    const auto& request = sent[static_cast<std::size_t>(scene)];
    EXPECT_EQ(request.scene, scene);
    EXPECT_FALSE(request.bText);
    EXPECT_EQ(request.message.title, "奥林付");
    EXPECT_EQ(request.message.description, kShareText);
    // std::get throws if the media object holds another kind, so this also checks that a web page
    // was sent.
    EXPECT_EQ(std::get<device::MessagingWebpageObject>(request.message.mediaObject).webpageUrl,
              "http://www.orinpay.example/download");
    EXPECT_TRUE(request.message.thumbImage);
  }
  EXPECT_FALSE(presented());
}

// Two rows lead to the mail composer: sharing leaves the recipient open and fills the body, the
// suggestion has a fixed recipient and an empty body. Both attach the icon.
TEST_F(MoreMenuTest, MailsCarryTheIconAndCloseWithoutAMessage) {
  auto more = openMore();
  ASSERT_TRUE(more);
  driver.select("分享给好友");
  driver.alert("邮件");
  auto share = std::dynamic_pointer_cast<device::MailComposeViewController>(presented());
  ASSERT_TRUE(share) << driver.screen();
  EXPECT_EQ(share->subject(), "奥林付分享");
  EXPECT_EQ(share->messageBody(), kShareText);
  EXPECT_FALSE(share->isBodyHTML());
  EXPECT_TRUE(share->toRecipients().empty());
  ASSERT_EQ(share->attachments().size(), 1u);
  EXPECT_EQ(share->attachments()[0].fileName, "icon.png");
  EXPECT_EQ(share->attachments()[0].mimeType, "image/png");
  // The attachment is named icon.png, but its bytes are those of the double-size picture.
  EXPECT_EQ(share->attachments()[0].data, ui::Image::named("icon@2x.png")->pngData());
  // Cancelling just closes the composer; neither an alert nor the message about a missing mailbox
  // may appear.
  share->finish(device::MailComposeResult::Cancelled);
  env.runUntilIdle();
  EXPECT_FALSE(presented());
  EXPECT_FALSE(shownAlert());
  EXPECT_FALSE(showsHud("请设置邮箱!"));

  driver.select("意见建议");
  auto suggestion = std::dynamic_pointer_cast<device::MailComposeViewController>(presented());
  ASSERT_TRUE(suggestion) << driver.screen();
  EXPECT_EQ(suggestion->subject(), "奥林付反馈");
  EXPECT_EQ(suggestion->toRecipients(), (std::vector<std::string>{"feedback@orinpay.example"}));
  EXPECT_EQ(suggestion->messageBody(), "");
  EXPECT_EQ(suggestion->attachments().size(), 1u);
  driver.tap("发送");
  EXPECT_FALSE(presented());

  // From here on the device cannot send mail, and both ways in must show the message instead of a
  // composer.
  device::MailComposeViewController::setCanSendMail(false);
  driver.select("意见建议");
  EXPECT_FALSE(presented());
  EXPECT_TRUE(showsHud("请设置邮箱!")) << driver.screen();
  // Gives the first message time to go, so that the check at the end sees the one from the share
  // choice.
  env.advance(3);
  driver.select("分享给好友");
  driver.alert("邮件");
  EXPECT_FALSE(presented());
  EXPECT_TRUE(showsHud("请设置邮箱!"));
}

TEST_F(MoreMenuTest, TheTextMessageCarriesTheShareTextWhenTheDeviceCanSendOne) {
  auto more = openMore();
  ASSERT_TRUE(more);
  driver.select("分享给好友");
  driver.alert("短信");
  // The text composer is looked up on the More screen itself, whereas the mail composer is looked
  // up on the window's root through presented().
  auto message = std::dynamic_pointer_cast<device::MessageComposeViewController>(
      more->presentedViewController());
  ASSERT_TRUE(message) << driver.screen();
  EXPECT_EQ(message->body(), kShareText);
  EXPECT_TRUE(message->recipients().empty());
  // Even a failed sending closes the composer without an alert.
  message->finish(device::MessageComposeResult::Failed);
  env.runUntilIdle();
  EXPECT_FALSE(more->presentedViewController());
  EXPECT_FALSE(shownAlert());

  // When the device cannot send texts, the choice opens no composer and the menu stays on top.
  device::MessageComposeViewController::setCanSendText(false);
  driver.select("分享给好友");
  driver.alert("短信");
  EXPECT_FALSE(more->presentedViewController());
  EXPECT_EQ(driver.topScreen(), more);
}

}  // namespace
