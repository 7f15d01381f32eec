// The phone's time zone for one test: the zone its local dates are written
// in, whatever zone the test process was started in. A test whose dates
// depend on the zone sets it itself, as a member of its fixture:
//
//   class TerminalDateTest : public OrinTest {
//     DeviceTimeZone zone{"Asia/Shanghai"};
//   };
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

class DeviceTimeZone {
 public:
  // Puts the device in the zone (an IANA name such as "Asia/Shanghai"):
  // TZ for the C library, and the default zone of the date texts.
  explicit DeviceTimeZone(const std::string& zone);
  // Puts it back in the zone it was in.
  ~DeviceTimeZone();
  DeviceTimeZone(const DeviceTimeZone&) = delete;
  DeviceTimeZone& operator=(const DeviceTimeZone&) = delete;

 private:
  std::optional<std::string> savedTz_;
  std::unique_ptr<icu::TimeZone> savedZone_;
};
