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
