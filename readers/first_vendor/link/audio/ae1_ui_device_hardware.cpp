/*
 * Turns the machine identifier reported by uname into a readable model name through a fixed table;
 * a failed uname gives an empty identifier.
 */
#include "readers/first_vendor/link/audio/ae1_ui_device_hardware.h"

#include <sys/utsname.h>

#include <map>

std::string AE1_UIDeviceHardware::platform() const {
  struct utsname system {};
  if (uname(&system) != 0) return {};
  return system.machine;
}

std::string AE1_UIDeviceHardware::platformString() const { return nameOfPlatform(platform()); }

std::string AE1_UIDeviceHardware::nameOfPlatform(const std::string& identifier) {
  // Built at the first call and shared by later ones.
  static const std::map<std::string, std::string> kModels = {
      {"iPhone1,1", "iPhone 1G"},     {"iPhone1,2", "iPhone 3G"},     {"iPhone2,1", "iPhone 3GS"},
      {"iPhone3,1", "iPhone 4"},      {"iPhone3,3", "iPhone 4 CDMA"}, {"iPod1,1", "iPod Touch 1G"},
      {"iPod2,1", "iPod Touch 2G"},   {"iPod3,1", "iPod Touch 3G"},   {"iPod4,1", "iPod Touch 4G"},
      {"iPad1,1", "iPad"},            {"i386", "Simulator"},
  };
  auto it = kModels.find(identifier);
  // "iPhone3,1" gives "iPhone 4"; an identifier outside the table comes back unchanged.
  return it == kModels.end() ? identifier : it->second;
}
