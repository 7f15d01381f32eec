#include "readers/first_vendor/consoles/test_consoles.h"

#include "platform/ui/class_registry.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"

void registerTestConsoles() {
  ui::registerScreen<EmvDevice_ViewController>(EmvDevice_ViewController::kClassName);
  ui::registerScreen<DireRuz_ViewController>(DireRuz_ViewController::kClassName);
  ui::registerScreen<RezUzova_ViewController>(RezUzova_ViewController::kClassName);
}
