// Date texts in China Standard Time, whatever the device's time zone.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/date_format.h"

// The instant formatted with the LDML pattern ("yyyyMMdd", "HHmmss") in
// the time zone "Asia/Shanghai".
std::string dateString(platform::TimeInterval date, std::string_view formatter);

// Today ("yyyyMMdd") and the time of day ("HHmmss") in China Standard Time.
std::string currentDateString();
std::string currentTimeString();
