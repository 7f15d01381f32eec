// The phone's hardware model for the link layer: the kernel's machine
// identifier and a display name for the identifiers of the model table
// (the audio modem's table).
#pragma once

#include <string>

class GA_UIDeviceHardware {
 public:
  // The machine identifier ("hw.machine"), as text.
  std::string platform() const;
  // The table's name for the identifier, or the identifier itself.
  std::string platformString() const;
};

// Classes of the vendor's interface that hold nothing.
class GA_PublicEnum {};
class GA_Configuration {};
