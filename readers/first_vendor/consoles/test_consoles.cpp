#include "readers/first_vendor/consoles/test_consoles.h"

#include "platform/ui/class_registry.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"

void registerTestConsoles() {
  ui::registerScreen<EmvDevice_ViewController>(EmvDevice_ViewController::kClassName);
}
