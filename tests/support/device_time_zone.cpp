/*
 * Switches the C library's zone and ICU's default zone together, and puts both back on
 * destruction.
 */
#include "tests/support/device_time_zone.h"

#include <cstdlib>
#include <ctime>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

void setTz(const std::optional<std::string>& tz) {
  if (tz) {
    setenv("TZ", tz->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace

DeviceTimeZone::DeviceTimeZone(const std::string& zone)
    : savedZone_(icu::TimeZone::createDefault()) {
  // An unset TZ stays empty here, so the destructor unsets it again.
  if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
  setTz(zone);
  icu::TimeZone::adoptDefault(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
}

DeviceTimeZone::~DeviceTimeZone() {
  setTz(savedTz_);
  // ICU takes ownership of the zone.
  icu::TimeZone::adoptDefault(savedZone_.release());
}
