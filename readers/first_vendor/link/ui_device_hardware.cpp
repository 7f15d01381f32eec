/*
 * Both queries are handed to the audio modem's class, so link layer and modem name models alike.
 */
#include "readers/first_vendor/link/ui_device_hardware.h"

#include "readers/first_vendor/link/audio/ae1_ui_device_hardware.h"

std::string GA_UIDeviceHardware::platform() const { return AE1_UIDeviceHardware().platform(); }

std::string GA_UIDeviceHardware::platformString() const {
  return AE1_UIDeviceHardware::nameOfPlatform(platform());
}
