/*
 * Formats instants in the Shanghai time zone; the two current-time helpers read the clock anew on
 * each call.
 */
#include "app/widgets/ns_date_formatter.h"

#include "platform/foundation/clock.h"

std::string dateString(platform::TimeInterval date, std::string_view formatter) {
  return platform::formatDate(date, formatter, platform::kShanghaiTimeZone);
}

std::string currentDateString() { return dateString(platform::now(), "yyyyMMdd"); }

std::string currentTimeString() { return dateString(platform::now(), "HHmmss"); }
