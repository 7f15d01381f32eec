// Departure bands of the train search: a start and an end time of day,
// "06:00-12:00" ("24:00" is the end of the day). A train leaving today can
// be booked only when it leaves at least three hours from now, so a band
// searched for today is narrowed to what is still bookable, afresh at every
// search.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/clock.h"

namespace departure_band {

// The whole day, what a form searches before a band is chosen.
inline constexpr const char* kWholeDay = "00:00-24:00";
// A band no train leaves in: what the first train form sends for today
// when nothing of the chosen band is bookable any more.
inline constexpr const char* kNothingLeft = "24:00-24:00";
// How long before its departure a train can still be booked.
inline constexpr platform::TimeInterval kBookingLead = 10800;

// What of `band` is still bookable today at `now` (in the time zone of the
// application's date texts, Asia/Shanghai),
// compared in minutes of the clock: from the later of the band's start and
// the earliest bookable departure (now + 3 h) to the band's end. The band
// comes back as it stands when it starts at or after the earliest
// departure; a narrowed band starts with the earliest departure printed
// "%d:%d" without leading zeros ("9:5-24:00" at 06:05). Nothing when no
// minute of the band is left: the earliest departure is at or after its
// end, or falls on tomorrow (from 21:00 on). A band that is not two times
// "H:MM" joined by "-" is not narrowed.
std::optional<std::string> bookableToday(std::string_view band, platform::TimeInterval now);

}  // namespace departure_band
