// The base of the screens that send a bank a text message: the system's
// text-message composer opened over the whole application with a body and
// one recipient, and what is said when it cannot be or the message fails.
#pragma once

#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/device/composers.h"

class MessageSendViewController : public OrinViewController, public device::MessageComposeViewControllerDelegate {
 public:
  static constexpr const char* kNoComposer = "iOS版本过低,iOS4.0以上才支持程序内发送短信";
  static constexpr const char* kNoTextMessages = "设备没有短信功能";
  static constexpr const char* kSendFailed = "短信发送失败";

  explicit MessageSendViewController(std::string nibName = {});

  void viewDidLoad() override;

  // Opens the composer, or says why it cannot be opened.
  void showSMSPicker(const std::string& body, const std::string& phone);
  // Makes the composer (this screen its delegate) and presents it.
  void displaySMSComposerSheet(const std::string& body, const std::string& phone);
  // A failed message is said; the composer goes in any case.
  void messageComposeViewControllerDidFinishWithResult(device::MessageComposeViewController& controller,
                                                       device::MessageComposeResult result) override;
};
