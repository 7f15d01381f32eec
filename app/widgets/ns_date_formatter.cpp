#include "app/widgets/ns_date_formatter.h"

std::string dateString(platform::TimeInterval date, std::string_view formatter) {
  return platform::formatDate(date, formatter, platform::kShanghaiTimeZone);
}
