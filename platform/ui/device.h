// The device the application runs on: screen, system, names. Settable by
// tests and the app host.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace ui {

struct Device {
  std::string name = "Orin Phone";
  std::string model = "Phone";
  std::string localizedModel = "Phone";
  std::string systemName = "Phone OS";
  std::string systemVersion = "8.0";
  // The version number of the system's Foundation library, as the system
  // reports it (1140.11 with system 8.0); screens compare it, rounded
  // down, with the numbers of older releases.
  double foundationVersionNumber = 1140.11;
  // The hardware's machine identifier (a 4-inch phone of the screen below).
  std::string machineName = "iPhone6,1";
  // A stable identifier of this installation (the vendor identifier).
  std::string identifierForVendor = "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8";
  Rect screenBounds{0, 0, 320, 568};
  double screenScale = 2;
  double batteryLevel = 1;

  // The system version read as a number ("7.1.2" reads as 7.1).
  double systemVersionNumber() const;

  static Device& current();
};

// Heights of the bars, in points.
inline constexpr double kStatusBarHeight = 20;
inline constexpr double kNavigationBarHeight = 44;
inline constexpr double kTabBarHeight = 49;

}  // namespace ui
