/*
 * Cuts the device's version text down to its first two fields and gives out the Device kept by a
 * function-local singleton.
 */
#include "platform/ui/device.h"

#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"

namespace ui {

double Device::systemVersionNumber() const {
  // Only the first two fields count: "7.1.2" is 7.1.
  auto parts = platform::text::split(systemVersion, ".");
  std::string head = parts.empty() ? "0" : parts[0];
  // A lone "8" stays "8".
  if (parts.size() > 1) head += "." + parts[1];
  return platform::text::doubleValue(head);
}

Device& Device::current() {
  static platform::Singleton<Device> s;
  return *s.get([] { return std::make_shared<Device>(); });
}

}  // namespace ui
