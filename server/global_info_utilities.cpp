// GlobalInfo: the device's IPv4 address, number masks, amount and pattern
// checks, dates and the local settings file.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/regex.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"

namespace {

constexpr std::string_view kNoAddress = "error";
constexpr std::string_view kMask = "****";
constexpr std::string_view kYenSign = "\u00A5";
constexpr std::size_t kMaxIntegerDigits = 10;
constexpr std::size_t kMaxDecimals = 2;
constexpr platform::TimeInterval kSecondsPerDay = 86400;
constexpr std::string_view kSettingsFile = "serverDataList.plist";

const std::array<const char*, 7> kWeekdayNames = {"星期日", "星期一", "星期二", "星期三",
                                                  "星期四", "星期五", "星期六"};

struct InterfaceNames {
  std::mutex mutex;
  std::vector<std::string> names{"eth0", "wlan0"};
};

std::shared_ptr<InterfaceNames> interfaceConfiguration() {
  static platform::Singleton<InterfaceNames> s;
  return s.get([] { return std::make_shared<InterfaceNames>(); });
}

// The settings file as read at the first lookup.
struct SettingsFile {
  platform::Value values;
};

std::shared_ptr<SettingsFile> settingsFile() {
  static platform::Singleton<SettingsFile> s;
  return s.get([] {
    auto file = std::make_shared<SettingsFile>();
    auto read = platform::plist::readFile(
        platform::pathJoin(platform::documentsDirectory(), kSettingsFile));
    if (auto* value = std::get_if<platform::Value>(&read); value && value->is_object()) {
      file->values = std::move(*value);
    } else {
      file->values = platform::Value::object();
    }
    return file;
  });
}

// The number of the part carries a minus sign (white space before it skipped).
bool negative(std::string_view part) {
  const auto first = part.find_first_not_of(" \t\n\r\f\v");
  return first != std::string_view::npos && part[first] == '-';
}

}  // namespace

// ---- Device address ----

std::string GlobalInfo::getIPAddress(const struct ifaddrs* list) {
  const std::vector<std::string> names = interfaceNames();
  std::string address(kNoAddress);
  for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end()) continue;
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address = text;
  }
  return address;
}

std::string GlobalInfo::getIPAddress() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::string(kNoAddress);
  std::string address = getIPAddress(list);
  freeifaddrs(list);
  return address;
}

void GlobalInfo::setInterfaceNames(std::vector<std::string> names) {
  auto c = interfaceConfiguration();
  std::lock_guard lock(c->mutex);
  c->names = std::move(names);
}

std::vector<std::string> GlobalInfo::interfaceNames() {
  auto c = interfaceConfiguration();
  std::lock_guard lock(c->mutex);
  return c->names;
}

// ---- Masks and input checks ----

std::string GlobalInfo::mosaic(std::string_view str) {
  const std::size_t n = platform::text::utf16Length(str);
  if (n <= 5) return std::string(str);
  return platform::text::utf16Replace(str, n - 6, kMask.size(), kMask);
}

bool GlobalInfo::CheckMonyInput(std::string_view str) {
  if (platform::text::hasPrefix(str, kYenSign)) str.remove_prefix(kYenSign.size());
  const std::vector<std::string> parts = platform::text::split(str, ".");
  if (parts.size() > 2) return false;
  // A negative amount is no amount, whichever part carries the sign.
  for (const auto& part : parts) {
    if (negative(part)) return false;
  }
  const std::string& integer = parts[0];
  if (parts.size() == 2) {
    const std::string& decimals = parts[1];
    if (platform::text::utf16Length(decimals) > kMaxDecimals) return false;
    if (platform::text::intValue(integer) < 1 && platform::text::intValue(decimals) == 0) {
      return false;
    }
  } else if (platform::text::intValue(integer) < 1) {
    return false;
  }
  return platform::text::utf16Length(integer) <= kMaxIntegerDigits;
}

bool GlobalInfo::Checkformate(std::string_view str, std::string_view Regexstr) {
  return platform::regexMatches(Regexstr, str);
}

// ---- Dates ----

platform::TimeInterval GlobalInfo::theDateRelativeTodayWithInterval(long long days) {
  return platform::now() + static_cast<double>(days) * kSecondsPerDay;
}

std::optional<std::string> GlobalInfo::getWeekdayWithDate(platform::TimeInterval date) {
  const int weekday = platform::calendarFields(date, platform::kShanghaiTimeZone).weekday;
  if (weekday < 1 || weekday > 7) return std::nullopt;
  return std::string(kWeekdayNames[static_cast<std::size_t>(weekday - 1)]);
}

std::string GlobalInfo::getStringWithDate(platform::TimeInterval date,
                                          std::optional<std::string_view> seperator) {
  // The separator is plain text, whatever characters it holds.
  const std::string sep(seperator.value_or("-"));
  const platform::CalendarFields f = platform::calendarFields(date, platform::kShanghaiTimeZone);
  return platform::format("%04d%@%02d%@%02d", f.year, sep, f.month, sep, f.day);
}

// ---- Settings file ----

platform::Value GlobalInfo::getGFileObjectDictionaryByKey(std::string_view key) {
  auto file = settingsFile();
  if (const platform::Value* value = platform::member(file->values, key)) return *value;
  return platform::Value();
}
