/*
 * Decides whether a terminal's application is due for an update.
 */
#include "readers/terminal/my_device.h"

#include "readers/terminal/tool.h"

std::int32_t MyDevice::needUpdateFor(const std::optional<std::string>& appVersion) {
  if (!appVersion) return 1;
  // Without this check comPareVersion would answer false and the result would be 1.
  if (appVersion->find("_V") == std::string::npos) return 0;
  // Below 1.5.11 is "not newer than 1.5.10".
  return Tool::comPareVersion(appVersion, "1.5.10") ? 0 : 1;
}
