// Date texts with LDML patterns ("yyyyMMdd HHmmss") through ICU, in the
// device's time zone or a named one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

namespace platform {

using TimeInterval = double;

inline constexpr std::string_view kShanghaiTimeZone = "Asia/Shanghai";

// The device's time zone identifier (from TZ or the system settings).
std::string deviceTimeZone();

// Formats the instant with the pattern. An empty zone means the device's
// zone. The locale defaults to the fixed POSIX locale so digits and names
// are stable.
std::string formatDate(TimeInterval instant, std::string_view pattern,
                       std::string_view timeZone = {}, std::string_view locale = "en_US_POSIX");

// Parses text that matches the pattern exactly; nothing when it does not.
std::optional<TimeInterval> parseDate(std::string_view text, std::string_view pattern,
                                      std::string_view timeZone = {},
                                      std::string_view locale = "en_US_POSIX");

// Calendar fields of an instant in a zone.
struct CalendarFields {
  int year, month, day, hour, minute, second;
  int weekday;  // 1 Sunday ... 7 Saturday
};
CalendarFields calendarFields(TimeInterval instant, std::string_view timeZone = {});

}  // namespace platform
