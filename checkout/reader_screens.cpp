#include "checkout/reader_screens.h"

#include <utility>

#include "checkout/bt_scan_view_controller.h"
#include "checkout/password_input_view_controller.h"
#include "checkout/select_pos_view_controller.h"
#include "checkout/swipe_view_controller.h"
#include "platform/ui/class_registry.h"
#include "readers/facade/pin_entry.h"

void registerReaderScreens() {
  ui::registerScreen<SelectPOSViewController>("SelectPOSViewController");
  ui::registerScreen<BTScanViewController>("BTScanViewController");
  ui::registerScreen<SwipeViewController>("SwipeViewController");
  ui::registerScreen<PasswordInputViewController>("PasswordInputViewController");
  setPasswordEntryFactory([](PasswordResult result) {
    PasswordInputViewController::initWithPasswordResult(std::move(result));
  });
}
