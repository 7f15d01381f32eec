/*
 * Parsing and formatting share one fixed time zone, so the device's own zone cannot shift the day.
 */
#include "app/widgets/ns_string_date.h"

#include "platform/foundation/date_format.h"

std::string dateTimeString(std::string_view text, std::string_view from, std::string_view to) {
  auto date = platform::parseDate(text, from, platform::kShanghaiTimeZone);
  if (!date) return {};
  return platform::formatDate(*date, to, platform::kShanghaiTimeZone);
}
