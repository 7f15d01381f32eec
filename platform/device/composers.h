// The system's mail and text-message composers: screens the application
// fills (recipients, subject, body, attachments) and presents modally; the
// person then sends the message or cancels, and the composer's delegate
// hears the result and dismisses it. Whether the device can send mail (a
// mail account is set up) or text messages, and whether the text-message
// composer exists on the system at all, are the device's.
//
// The test face is that person and that device: the availability switches
// and finish(), which ends a composer with a chosen result (sent, saved,
// cancelled or failed). A person at the app host taps "发送" or "取消".
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace ui {
class Label;
}

namespace device {

// The platform's numbering of the results.
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

struct MailAttachment {
  std::vector<std::uint8_t> data;
  std::string mimeType;
  std::string fileName;
};

class MailComposeViewController;

class MailComposeViewControllerDelegate {
 public:
  virtual ~MailComposeViewControllerDelegate() = default;
  // The person sent, saved or cancelled the mail, or sending failed (with
  // the reason in `error`). The default dismisses the composer, animated.
  virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                        MailComposeResult result,
                                                        const std::string& error);
};

class MailComposeViewController : public ui::ViewController {
 public:
  MailComposeViewController();

  std::string className() const override { return "MFMailComposeViewController"; }

  // Whether a mail account is set up on the device (yes unless a test says not).
  static bool canSendMail();

  std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const {
    return delegate_.lock();
  }
  void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  const std::string& subject() const { return subject_; }
  void setSubject(std::string subject);
  const std::vector<std::string>& toRecipients() const { return to_; }
  void setToRecipients(std::vector<std::string> recipients);
  const std::string& messageBody() const { return body_; }
  bool isBodyHTML() const { return bodyIsHTML_; }
  void setMessageBody(std::string body, bool isHTML);
  const std::vector<MailAttachment>& attachments() const { return attachments_; }
  void addAttachmentData(std::vector<std::uint8_t> data, std::string mimeType,
                         std::string fileName);

  void viewDidLoad() override;

  // ---- Test face ----
  static void setCanSendMail(bool can);
  // The composer ends with the result: its delegate hears it (the default
  // delegate, when none is set, dismisses it). Nothing happens once it
  // has ended.
  void finish(MailComposeResult result, const std::string& error = {});
  bool isFinished() const { return finished_; }

 private:
  // Shows the mail's fields as they are now.
  void refresh();

  std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
  std::string subject_;
  std::vector<std::string> to_;
  std::string body_;
  bool bodyIsHTML_ = false;
  std::vector<MailAttachment> attachments_;
  bool finished_ = false;
  std::shared_ptr<ui::Label> toLabel_, subjectLabel_, bodyLabel_, attachmentsLabel_;
};

// The platform's numbering of the results.
enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewController;

class MessageComposeViewControllerDelegate {
 public:
  virtual ~MessageComposeViewControllerDelegate() = default;
  // The person sent or cancelled the message, or sending failed. The
  // default dismisses the composer, animated.
  virtual void messageComposeViewControllerDidFinishWithResult(
      MessageComposeViewController& controller, MessageComposeResult result);
};

class MessageComposeViewController : public ui::ViewController {
 public:
  MessageComposeViewController();

  std::string className() const override { return "MFMessageComposeViewController"; }

  // Whether the system has the text-message composer at all (yes unless a
  // test says not); without it no composer may be made.
  static bool isAvailable();
  // Whether the device can send text messages (yes unless a test says not).
  static bool canSendText();

  std::shared_ptr<MessageComposeViewControllerDelegate> messageComposeDelegate() const {
    return delegate_.lock();
  }
  void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  const std::string& body() const { return body_; }
  void setBody(std::string body);
  const std::vector<std::string>& recipients() const { return recipients_; }
  void setRecipients(std::vector<std::string> recipients);

  void viewDidLoad() override;

  // ---- Test face ----
  static void setAvailable(bool available);
  static void setCanSendText(bool can);
  // The composer ends with the result: its delegate hears it (the default
  // delegate, when none is set, dismisses it). Nothing happens once it
  // has ended.
  void finish(MessageComposeResult result);
  bool isFinished() const { return finished_; }

 private:
  void refresh();

  std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
  std::string body_;
  std::vector<std::string> recipients_;
  bool finished_ = false;
  std::shared_ptr<ui::Label> recipientsLabel_, bodyLabel_;
};

}  // namespace device
