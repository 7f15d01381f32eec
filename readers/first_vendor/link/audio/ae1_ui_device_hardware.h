// The phone's hardware model: its identifier as the kernel names it, and a
// display name for the identifiers of the model table.
#pragma once

#include <string>

class AE1_UIDeviceHardware {
 public:
  std::string platform() const;
  // The table's name for the identifier, or the identifier itself.
  std::string platformString() const;
  static std::string nameOfPlatform(const std::string& identifier);
};
