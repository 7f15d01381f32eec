#include "checkout/reader_screens.h"

#include <utility>

#include "checkout/bt_scan_view_controller.h"
#include "checkout/password_input_view_controller.h"
#include "checkout/select_pos_view_controller.h"
#include "app/screens/msg_help.h"
#include "app/widgets/nv_navigation_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/ui/class_registry.h"
#include "readers/facade/application_look.h"
#include "readers/facade/pin_entry.h"

void registerReaderScreens() {
  ui::registerScreen<SelectPOSViewController>("SelectPOSViewController");
  ui::registerScreen<BTScanViewController>("BTScanViewController");
  ui::registerScreen<SwipeViewController>("SwipeViewController");
  ui::registerScreen<PasswordInputViewController>("PasswordInputViewController");
  setPasswordEntryFactory([](PasswordResult result) {
    PasswordInputViewController::initWithPasswordResult(std::move(result));
  });
  readers::setApplicationLook({
      .navigationWithRoot = [](const std::shared_ptr<ui::ViewController>& root)
          -> std::shared_ptr<ui::NavigationController> { return NVNavigationController::withRoot(root); },
      .stopProgress = [] { MsgHelp::defaultMsgHelp()->stopHUDmessage(); },
      .alert = [](const std::string& title, const std::string& message) { MsgHelp::alertTitle(title, message); },
  });
}
