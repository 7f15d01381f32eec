// What the device is: system version comparison, interface idiom, type
// text and the identifiers made from the vendor identifier.
#pragma once

#include <cstdint>
#include <string>

class UIDeviceHardware {
 public:
  // Whether the system version (up to three numbers, missing ones 0) is at
  // least major.minor.build. The version is read once and kept.
  static bool systemVersionEqualsOrGreaterMajor(std::int64_t major, std::int64_t minor,
                                                std::int64_t build);
  static bool isPad();
  static bool isPhone();
  // "IOS,<system version>,<model>".
  static std::string deviceType();
  // MD5 (upper-case hex) of the vendor identifier followed by the bundle
  // identifier; a fresh UUID stands in where there is no vendor identifier.
  static std::string uniqueDeviceIdentifier();
  // uniqueDeviceIdentifier over the start of forty "0": always 40 characters.
  static std::string deviceIdentifier();
  // The MD5 digest of the text's UTF-8 bytes, 32 upper-case hex characters.
  static std::string MD5(const std::string& text);
};
