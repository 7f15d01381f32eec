/*
 * Builds two composer screens, one for mail and one for text messages, beside availability
 * switches kept in a mutex-guarded shared state. Setters store a field and call refresh(), which
 * writes the fields into labels once the view is loaded; viewDidLoad() makes those labels and the
 * two buttons. A tap on a button, or a direct call, reaches finish(), which reports a single
 * result to the delegate, or to a default one that dismisses the screen.
 */
#include "platform/device/composers.h"

#include <mutex>

#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/ui/control.h"
#include "platform/ui/label.h"

namespace device {

namespace {

struct ComposerAvailability {
  std::mutex mutex;
  bool canSendMail = true;
  bool messageComposerAvailable = true;
  bool canSendText = true;
};

std::shared_ptr<ComposerAvailability> composerAvailability() {
  static platform::Singleton<ComposerAvailability> s;
  return s.get([] { return std::make_shared<ComposerAvailability>(); });
}

// A composer screen: a heading, one label per field, and the buttons a
// person ends it with, "取消" on the left and "发送" on the right.
std::shared_ptr<ui::Label> addComposerLine(ui::View& view, double y, double height) {
  auto label = std::make_shared<ui::Label>(ui::Rect{15, y, 290, height});
  label->setNumberOfLines(0);
  view.addSubview(label);
  return label;
}

void addComposerButtons(ui::ViewController& screen, const std::function<void(bool send)>& finish) {
  auto cancel = std::make_shared<ui::Button>(ui::Rect{10, 20, 60, 44});
  cancel->setTitle("取消");
  cancel->addTarget(nullptr, "cancel", ui::kTouchUpInside,
                    [finish](ui::Control&) { finish(false); });
  auto send = std::make_shared<ui::Button>(ui::Rect{250, 20, 60, 44});
  send->setTitle("发送");
  send->addTarget(nullptr, "send", ui::kTouchUpInside, [finish](ui::Control&) { finish(true); });
  screen.view()->addSubview(cancel);
  screen.view()->addSubview(send);
}

std::string joined(const std::vector<std::string>& items) {
  return platform::text::join(items, ", ");
}

}  // namespace

// ---- Mail ----

void MailComposeViewControllerDelegate::mailComposeControllerDidFinishWithResult(
    MailComposeViewController& controller, MailComposeResult, const std::string&) {
  // finish() itself dismisses nothing, so a delegate that overrides this has to dismiss the
  // composer.
  controller.dismissViewController(true);
}

MailComposeViewController::MailComposeViewController() = default;

bool MailComposeViewController::canSendMail() {
  auto a = composerAvailability();
  std::lock_guard lock(a->mutex);
  return a->canSendMail;
}

void MailComposeViewController::setCanSendMail(bool can) {
  auto a = composerAvailability();
  std::lock_guard lock(a->mutex);
  a->canSendMail = can;
}

void MailComposeViewController::setSubject(std::string subject) {
  subject_ = std::move(subject);
  refresh();
}

void MailComposeViewController::setToRecipients(std::vector<std::string> recipients) {
  to_ = std::move(recipients);
  refresh();
}

void MailComposeViewController::setMessageBody(std::string body, bool isHTML) {
  body_ = std::move(body);
  bodyIsHTML_ = isHTML;
  refresh();
}

void MailComposeViewController::addAttachmentData(std::vector<std::uint8_t> data,
                                                  std::string mimeType, std::string fileName) {
  attachments_.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
  refresh();
}

void MailComposeViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("新邮件");
  // A strong pointer here would form a cycle from screen to view to button to callback and back,
  // and the screen would not be freed.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  addComposerButtons(*this, [weak](bool send) {
    if (auto self = std::static_pointer_cast<MailComposeViewController>(weak.lock()))
      self->finish(send ? MailComposeResult::Sent : MailComposeResult::Cancelled);
  });
  // Each row starts where the one above ends: 70 + 30 = 100, then 130 and 160, all below the
  // buttons, which end at 20 + 44 = 64.
  toLabel_ = addComposerLine(*view(), 70, 30);
  subjectLabel_ = addComposerLine(*view(), 100, 30);
  attachmentsLabel_ = addComposerLine(*view(), 130, 30);
  bodyLabel_ = addComposerLine(*view(), 160, 300);
  // Comes last because refresh() writes to all four labels; it also brings in fields set before
  // the view existed.
  refresh();
}

void MailComposeViewController::refresh() {
  // The labels are still null before viewDidLoad(), so earlier values just wait in the members.
  if (!isViewLoaded()) return;
  toLabel_->setText("收件人：" + joined(to_));
  subjectLabel_->setText("主题：" + subject_);
  std::vector<std::string> files;
  // A 12-byte text file appears as "a.txt (text/plain, 12 字节)"; several are joined with commas.
  for (const auto& a : attachments_)
    files.push_back(a.fileName + " (" + a.mimeType + ", " + std::to_string(a.data.size()) +
                    " 字节)");
  attachmentsLabel_->setText(files.empty() ? std::string() : "附件：" + joined(files));
  bodyLabel_->setText(body_);
}

void MailComposeViewController::finish(MailComposeResult result, const std::string& error) {
  if (finished_) return;
  // Set before the delegate is called, so a finish() made from inside the callback returns at once
  // instead of reporting twice.
  finished_ = true;
  // Keeps the composer alive through the callback, since dismissing it may release its last other
  // owner. The composer must be owned by a shared_ptr, or shared_from_this() throws.
  auto self = std::static_pointer_cast<MailComposeViewController>(shared_from_this());
  if (auto d = mailComposeDelegate()) {
    d->mailComposeControllerDidFinishWithResult(*this, result, error);
  } else {
    MailComposeViewControllerDelegate fallback;
    fallback.mailComposeControllerDidFinishWithResult(*this, result, error);
  }
}

// ---- Text messages ----

void MessageComposeViewControllerDelegate::messageComposeViewControllerDidFinishWithResult(
    MessageComposeViewController& controller, MessageComposeResult) {
  controller.dismissViewController(true);
}

MessageComposeViewController::MessageComposeViewController() = default;

bool MessageComposeViewController::isAvailable() {
  auto a = composerAvailability();
  std::lock_guard lock(a->mutex);
  return a->messageComposerAvailable;
}

void MessageComposeViewController::setAvailable(bool available) {
  auto a = composerAvailability();
  std::lock_guard lock(a->mutex);
  a->messageComposerAvailable = available;
}

bool MessageComposeViewController::canSendText() {
  auto a = composerAvailability();
  std::lock_guard lock(a->mutex);
  // setAvailable(false) makes this false whatever setCanSendText() said, but leaves that switch
  // alone, so making the composer available again restores the earlier answer.
  return a->messageComposerAvailable && a->canSendText;
}

void MessageComposeViewController::setCanSendText(bool can) {
  auto a = composerAvailability();
  std::lock_guard lock(a->mutex);
  a->canSendText = can;
}

void MessageComposeViewController::setBody(std::string body) {
  body_ = std::move(body);
  refresh();
}

void MessageComposeViewController::setRecipients(std::vector<std::string> recipients) {
  recipients_ = std::move(recipients);
  refresh();
}

void MessageComposeViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("新信息");
  // Captured weakly for the same reason as in the mail composer; a tap after the screen is gone
  // does nothing.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  addComposerButtons(*this, [weak](bool send) {
    if (auto self = std::static_pointer_cast<MessageComposeViewController>(weak.lock()))
      self->finish(send ? MessageComposeResult::Sent : MessageComposeResult::Cancelled);
  });
  recipientsLabel_ = addComposerLine(*view(), 70, 30);
  bodyLabel_ = addComposerLine(*view(), 100, 300);
  refresh();
}

void MessageComposeViewController::refresh() {
  // Lets setBody() and setRecipients() be called before the view loads; viewDidLoad() shows their
  // values later.
  if (!isViewLoaded()) return;
  recipientsLabel_->setText("收件人：" + joined(recipients_));
  bodyLabel_->setText(body_);
}

void MessageComposeViewController::finish(MessageComposeResult result) {
  if (finished_) return;
  finished_ = true;
  // A delegate may drop the last reference while handling the result; self holds the composer
  // until finish() returns.
  auto self = std::static_pointer_cast<MessageComposeViewController>(shared_from_this());
  if (auto d = messageComposeDelegate()) {
    d->messageComposeViewControllerDidFinishWithResult(*this, result);
  } else {
    // Stands in when no delegate is set or the one set has been destroyed; its default method is
    // called directly, so a local object is enough.
    MessageComposeViewControllerDelegate fallback;
    fallback.messageComposeViewControllerDidFinishWithResult(*this, result);
  }
}

}  // namespace device
