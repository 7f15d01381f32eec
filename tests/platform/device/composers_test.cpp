/*
 * Exercises the mail and text message composers from presentation to result. The fixture shows a
 * root controller in a key window, each composer is presented on it, and it ends either through a
 * tap by the driver or through a direct finish call. One recorder serves as delegate for both
 * kinds, storing results and dismissing the composer. Its lists keep growing over a test, so loops
 * look at the last entry.
 */
#include "platform/device/composers.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "tests/support/orin_test.h"

namespace {

using device::MailComposeResult;
using device::MailComposeViewController;
using device::MessageComposeResult;
using device::MessageComposeViewController;

class ComposerRecorder : public device::MailComposeViewControllerDelegate,
                         public device::MessageComposeViewControllerDelegate {
 public:
  // Stores the result together with its error text, then dismisses, since a composer that has a
  // delegate leaves closing to it.
  void mailComposeControllerDidFinishWithResult(MailComposeViewController& c, MailComposeResult r,
                                                const std::string& error) override {
    mails.push_back({r, error});
    c.dismissViewController(true);
  }
  void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController& c,
                                                       MessageComposeResult r) override {
    messages.push_back(r);
    // With the flag off the composer stays presented after its result, which lets a test tap its
    // button a second time.
    if (dismiss) c.dismissViewController(true);
  }
  std::vector<std::pair<MailComposeResult, std::string>> mails;
  std::vector<MessageComposeResult> messages;
  bool dismiss = true;
};

class ComposerTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
  // Runs the loop after the animated presentation so that the composer is in place before a test
  // reads the screen or taps.
  void present(const std::shared_ptr<ui::ViewController>& screen) {
    root->presentViewController(screen, true);
    env.runUntilIdle();
    ASSERT_EQ(root->presentedViewController(), screen);
  }
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<ComposerRecorder> recorder = std::make_shared<ComposerRecorder>();
  ui::Driver driver;
};

TEST_F(ComposerTest, AMailCarriesItsFieldsAndThePersonEndsItWithAResult) {
  EXPECT_TRUE(MailComposeViewController::canSendMail());
  auto mail = std::make_shared<MailComposeViewController>();
  mail->setMailComposeDelegate(recorder);
  mail->setSubject("奥林付分享");
  mail->setToRecipients({"feedback@orinpay.example"});
  // The false marks the body as plain text, which isBodyHTML reports back below.
  mail->setMessageBody("正文", false);
  mail->addAttachmentData({1, 2, 3}, "image/png", "icon.png");
  present(mail);
  EXPECT_EQ(mail->subject(), "奥林付分享");
  EXPECT_EQ(mail->toRecipients(), (std::vector<std::string>{"feedback@orinpay.example"}));
  EXPECT_EQ(mail->messageBody(), "正文");
  EXPECT_FALSE(mail->isBodyHTML());
  ASSERT_EQ(mail->attachments().size(), 1u);
  EXPECT_EQ(mail->attachments()[0].mimeType, "image/png");
  EXPECT_EQ(mail->attachments()[0].fileName, "icon.png");
  EXPECT_EQ(mail->attachments()[0].data.size(), 3u);
  // The screen text shows the attachment as name, type and size, so the three bytes given above
  // must appear as "3 字节".
  const std::string shown = driver.screen();
  for (const char* text : {"主题：奥林付分享", "收件人：feedback@orinpay.example",
                           "icon.png (image/png, 3 字节)", "正文"})
    EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;

  driver.tap("发送");
  env.runUntilIdle();
  ASSERT_EQ(recorder->mails.size(), 1u);
  EXPECT_EQ(recorder->mails[0].first, MailComposeResult::Sent);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  // The composer already ended as Sent, so this second finish is dropped and the delegate still
  // has one entry.
  mail->finish(MailComposeResult::Failed);
  EXPECT_EQ(recorder->mails.size(), 1u) << "a composer ends once";
}

TEST_F(ComposerTest, EveryResultReachesTheDelegateAndWithoutOneTheComposerClosesItself) {
  for (auto result :
       {MailComposeResult::Cancelled, MailComposeResult::Saved, MailComposeResult::Failed}) {
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setMailComposeDelegate(recorder);
    present(mail);
    // Only the Failed round passes an error text. Failed is last in the list, so after the loop
    // the last entry must hold that text.
    mail->finish(result, result == MailComposeResult::Failed ? "无法连接服务器" : "");
    env.runUntilIdle();
    EXPECT_EQ(recorder->mails.back().first, result);
    EXPECT_EQ(root->presentedViewController(), nullptr);
  }
  EXPECT_EQ(recorder->mails.back().second, "无法连接服务器");

  // No delegate is set here, so nobody else can dismiss the composer: the cancel tap itself has to
  // close it.
  auto orphan = std::make_shared<MessageComposeViewController>();
  present(orphan);
  driver.tap("取消");
  env.runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(ComposerTest, ATextMessageCarriesBodyAndRecipientsAndEndsSentCancelledOrFailed) {
  for (auto result : {MessageComposeResult::Sent, MessageComposeResult::Cancelled,
                      MessageComposeResult::Failed}) {
    auto message = std::make_shared<MessageComposeViewController>();
    message->setMessageComposeDelegate(recorder);
    message->setBody("CZ1234");
    message->setRecipients({"95555"});
    present(message);
    EXPECT_NE(driver.screen().find("收件人：95555"), std::string::npos) << driver.screen();
    // Finishing directly covers Failed as well, and the recorder's dismissal takes effect by the
    // time the loop is idle, leaving the root free for the next round.
    message->finish(result);
    env.runUntilIdle();
    EXPECT_EQ(recorder->messages.back(), result);
    EXPECT_EQ(root->presentedViewController(), nullptr);
  }

  // A delegate that does not dismiss leaves it up; it ends only once.
  recorder->dismiss = false;
  auto kept = std::make_shared<MessageComposeViewController>();
  kept->setMessageComposeDelegate(recorder);
  present(kept);
  driver.tap("发送");
  driver.tap("发送");
  // The loop above left three results and this composer adds one. The second tap adds nothing,
  // otherwise the count would be five.
  EXPECT_EQ(recorder->messages.size(), 4u);
  EXPECT_TRUE(kept->isFinished());
  EXPECT_EQ(root->presentedViewController(), kept);
}

TEST_F(ComposerTest, WhatTheDeviceCanDoIsTheTestsToSay) {
  EXPECT_TRUE(MessageComposeViewController::isAvailable());
  EXPECT_TRUE(MessageComposeViewController::canSendText());
  MessageComposeViewController::setCanSendText(false);
  EXPECT_TRUE(MessageComposeViewController::isAvailable());
  EXPECT_FALSE(MessageComposeViewController::canSendText());
  MessageComposeViewController::setCanSendText(true);
  // Sending was switched back on just before, so the false from canSendText below can only come
  // from the missing composer.
  MessageComposeViewController::setAvailable(false);
  EXPECT_FALSE(MessageComposeViewController::isAvailable());
  EXPECT_FALSE(MessageComposeViewController::canSendText()) << "no composer, no sending";
  MailComposeViewController::setCanSendMail(false);
  EXPECT_FALSE(MailComposeViewController::canSendMail());
}

}  // namespace
