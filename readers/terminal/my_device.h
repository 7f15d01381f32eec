// What the terminal API reads about a terminal when it connects; filled
// once, then only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct MyDevice {
  // 1 when the terminal's application should be updated.
  std::int32_t needUpdate = 0;
  std::optional<std::string> psam;          // system information item 6
  std::optional<std::string> termid;        // item 2
  std::optional<std::string> screenLight;   // item 4, upper-case hex
  std::optional<std::string> mySoftVersion; // item 1, upper-case hex
  std::optional<std::string> hardVersion;   // item 3, upper-case hex
  std::optional<std::string> myAppVersion;  // "ZF200_V1.5.12\r\n"

  // The update rule: 1 when the application version is absent or its
  // number (after "_V") is below 1.5.11; a text without "_V" tells no
  // number and gives 0.
  static std::int32_t needUpdateFor(const std::optional<std::string>& appVersion);
};
