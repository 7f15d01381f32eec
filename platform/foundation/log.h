// A small leveled logger writing to standard error. Tests run it silent.
#pragma once

#include <string_view>

namespace platform {

enum class LogLevel { Debug = 0, Info, Warning, Error, Off };

void setLogLevel(LogLevel level);
LogLevel logLevel();
bool logEnabled(LogLevel level);
void logMessage(LogLevel level, std::string_view tag, std::string_view message);

}  // namespace platform

// Usage: ORIN_LOG(Info, "PyConn", platform::format("sent %@", action));
// The message is not built when its level is off.
#define ORIN_LOG(level, tag, message)                                       \
  do {                                                                      \
    if (::platform::logEnabled(::platform::LogLevel::level))                \
      ::platform::logMessage(::platform::LogLevel::level, (tag), (message)); \
  } while (0)
