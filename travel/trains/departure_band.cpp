/*
 * Cuts a band of the day down to its bookable part by turning both ends and the earliest departure
 * into minutes since midnight and comparing those. A band that can't be read passes through
 * unchanged, so an empty result means only that nothing is left.
 */
#include "travel/trains/departure_band.h"

#include <algorithm>
#include <charconv>

#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"

namespace departure_band {

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// Minutes since midnight of "H:MM" or "HH:MM" (up to "24:00"); nothing
// for any other text.
std::optional<int> clockMinutes(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || text.size() - colon - 1 != 2)
    return std::nullopt;
  int hour = 0;
  int minute = 0;
  const char* hourEnd = text.data() + colon;
  // from_chars stops at the first character that is no digit, so stopping short of the end means
  // stray text. It does accept a minus sign, hence the test for negatives below.
  if (std::from_chars(text.data(), hourEnd, hour).ptr != hourEnd) return std::nullopt;
  const char* minuteEnd = text.data() + text.size();
  if (std::from_chars(hourEnd + 1, minuteEnd, minute).ptr != minuteEnd) return std::nullopt;
  if (hour < 0 || minute < 0 || minute > 59 || hour * 60 + minute > kMinutesPerDay)
    return std::nullopt;
  return hour * 60 + minute;
}

}  // namespace

std::optional<std::string> bookableToday(std::string_view band, platform::TimeInterval now) {
  const auto dash = band.find('-');
  if (dash == std::string_view::npos) return std::string(band);
  const std::string_view endText = band.substr(dash + 1);
  const auto start = clockMinutes(band.substr(0, dash));
  const auto end = clockMinutes(endText);
  if (!start || !end) return std::string(band);

  const platform::CalendarFields today = platform::calendarFields(now, platform::kShanghaiTimeZone);
  const platform::CalendarFields earliest =
      platform::calendarFields(now + kBookingLead, platform::kShanghaiTimeZone);
  // At 21:30 the earliest departure is 00:30 tomorrow; its 30 minutes would wrongly pass as early
  // today.
  if (earliest.year != today.year || earliest.month != today.month || earliest.day != today.day)
    return std::nullopt;
  const int earliestMinutes = earliest.hour * 60 + earliest.minute;
  if (std::max(*start, earliestMinutes) >= *end) return std::nullopt;
  // For "06:00-12:00" at 07:20, the earliest is 10:20, so 620 lies between 360 and 720 and the
  // result is "10:20-12:00".
  if (earliestMinutes <= *start) return std::string(band);
  return platform::format("%d:%d-%@", earliest.hour, earliest.minute, std::string(endText));
}

}  // namespace departure_band
