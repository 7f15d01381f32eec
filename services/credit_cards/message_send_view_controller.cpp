/*
 * Checks whether the device can send a text message, then presents the system composer filled with
 * a body and one recipient. The screen makes itself the composer's delegate, so the result comes
 * back here, where a failure is reported and the composer closed. Each refusal is shown as an
 * alert with a single button.
 */
#include "services/credit_cards/message_send_view_controller.h"

#include "app/shell/orin_app_delegate.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/device.h"
#include "platform/ui/image.h"
#include "services/credit_cards/ui_alert_view_qucik.h"

namespace {

// The screen mode of 640 x 1136 pixels has a background of its own.
bool composerOnTallScreen() {
  // Points times scale gives pixels: 320 x 568 points at scale 2 make 640 x 1136 and match. Both
  // sides must match exactly, so a rotated 1136 x 640 does not.
  const auto& device = ui::Device::current();
  return device.screenBounds.width() * device.screenScale == 640 &&
         device.screenBounds.height() * device.screenScale == 1136;
}

}  // namespace

MessageSendViewController::MessageSendViewController(std::string nibName) : OrinViewController(std::move(nibName)) {}

void MessageSendViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
}

void MessageSendViewController::showSMSPicker(const std::string& body, const std::string& phone) {
  if (!device::MessageComposeViewController::isAvailable()) {
    UIAlertViewQucik::quickAlertWithTitle(kNoComposer, "", "关闭");
  } else if (!device::MessageComposeViewController::canSendText()) {
    UIAlertViewQucik::quickAlertWithTitle(kNoTextMessages, "", "关闭");
  } else {
    displaySMSComposerSheet(body, phone);
  }
}

void MessageSendViewController::displaySMSComposerSheet(const std::string& body, const std::string& phone) {
  auto composer = std::make_shared<device::MessageComposeViewController>();
  composer->setMessageComposeDelegate(std::dynamic_pointer_cast<MessageSendViewController>(shared_from_this()));
  composer->setBody(body);
  composer->setRecipients({phone});
  if (auto background = ui::Image::named(composerOnTallScreen() ? "iphone5_bj" : "iphone4_bj.png"))
    composer->view()->setBackgroundColor(ui::Color::withPattern(background));
  // The composer is presented by the window's root controller, so it covers the whole application
  // and not just this screen. Without an application, window or root nothing is presented.
  auto app = OrinAppDelegate::defaultDelegate();
  auto window = app ? app->window() : nullptr;
  auto root = window ? window->rootViewController() : nullptr;
  if (root) root->presentViewController(composer, true);
}

void MessageSendViewController::messageComposeViewControllerDidFinishWithResult(
    device::MessageComposeViewController& controller, device::MessageComposeResult result) {
  // Only a failure gets a message; a sent or cancelled text just closes the composer.
  if (result == device::MessageComposeResult::Failed)
    UIAlertViewQucik::quickAlertWithTitle(kSendFailed, "", "关闭");
  controller.dismissViewController(true);
}
