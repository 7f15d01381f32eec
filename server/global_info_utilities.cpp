// GlobalInfo: the device's IPv4 address, number masks, amount and pattern
// checks, amounts, dates, the local settings file and values kept in the
// user defaults.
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
#include "platform/foundation/log.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/plist_store.h"
#include "platform/foundation/regex.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"

namespace {

// Gathers small helpers that mostly turn one value into another: the device's IPv4 address, masked
// numbers, amounts in yuan and fen, dates in Shanghai time. Input that does not fit is answered by
// a plain result such as an empty string, false or nullopt, depending on the method. Two pieces of
// state are shared between calls, each behind its own mutex: the interface names used for the
// address, and a memory copy of the settings file, loaded at first use and replaced only after a
// successful write. Other saved values go straight to the user defaults.
constexpr std::string_view kNoAddress = "error";
constexpr std::string_view kMask = "****";
constexpr std::string_view kYenSign = "\u00A5";
constexpr std::size_t kMaxIntegerDigits = 10;
constexpr std::size_t kMaxDecimals = 2;
constexpr platform::TimeInterval kSecondsPerDay = 86400;
constexpr std::string_view kSettingsFile = "serverDataList.plist";

const std::array<const char*, 7> kWeekdayNames = {"星期日", "星期一", "星期二", "星期三",
                                                  "星期四", "星期五", "星期六"};

// The interfaces whose addresses getIPAddress accepts; the mutex lets a setter and a lookup run on
// different threads.
struct InterfaceNames {
  std::mutex mutex;
  std::vector<std::string> names{"eth0", "wlan0"};
};

std::shared_ptr<InterfaceNames> interfaceConfiguration() {
  static platform::Singleton<InterfaceNames> s;
  return s.get([] { return std::make_shared<InterfaceNames>(); });
}

constexpr const char* kSettingsLogTag = "GlobalInfo";

// The settings file as read at the first lookup, and as written since.
// Kept as the user defaults are: what cannot be read is put aside first,
// and a file that could not be put aside is `held`, never written over.
struct SettingsFile {
  std::mutex mutex;
  platform::Value values;
  bool held = false;
};

std::string settingsPath() { return platform::pathJoin(platform::documentsDirectory(), kSettingsFile); }

// Kept apart from settingsFile so that dealloc resets the very object the lookups read from.
platform::Singleton<SettingsFile>& settingsSingleton() {
  static platform::Singleton<SettingsFile> s;
  return s;
}

std::shared_ptr<SettingsFile> settingsFile() {
  return settingsSingleton().get([] {
    auto file = std::make_shared<SettingsFile>();
    // load sets `held` through its last argument, and setGFileObjectDictionaryByValue obeys it.
    file->values = platform::plist_store::load(settingsPath(), kSettingsLogTag, "settings", file->held);
    return file;
  });
}

constexpr std::string_view kAirticketDomainKey = "JPORDER_DORMAIN_KEY";
constexpr std::string_view kAirticketPartnerAddress = "https://flights.partner.example";
constexpr std::string_view kGlobalArrayKey = "GLOBAL_ARRAY";
constexpr std::size_t kFenDigits = 12;

const std::pair<std::string_view, std::string_view> kAirlineNames[] = {
    {"3U", "川航"}, {"8L", "祥鹏"}, {"9C", "春秋"}, {"BK", "奥凯"},   {"CA", "国航"},
    {"CN", "大新华"}, {"CY", "英安"}, {"CZ", "南航"}, {"EU", "锦绣"}, {"FM", "上航"},
    {"G5", "华夏"}, {"GS", "天航"}, {"HO", "吉祥"}, {"HU", "海航"},   {"JD", "首航"},
    {"KN", "联合"}, {"KY", "昆航"}, {"MF", "厦航"}, {"MU", "东航"},   {"NS", "东北"},
    {"OQ", "重航"}, {"PN", "西部"}, {"SC", "山航"}, {"VD", "鲲鹏"},   {"ZH", "深航"},
};

// True for an empty string as well, so callers that need a digit test for emptiness themselves.
bool onlyDecimalDigits(std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; }

// Digits without their leading zeros ("" for zero).
std::string withoutLeadingZeros(std::string_view digits) {
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string() : std::string(digits.substr(first));
}

// A null value removes the key instead of being stored.
void writeHubDefault(std::string_view key, const platform::Value& value) {
  auto defaults = platform::UserDefaults::standard();
  if (value.is_null()) {
    defaults->removeObject(key);
  } else {
    defaults->setObject(key, value);
  }
  defaults->synchronize();
}

// The number of the part carries a minus sign (white space before it skipped).
bool negative(std::string_view part) {
  const auto first = part.find_first_not_of(" \t\n\r\f\v");
  return first != std::string_view::npos && part[first] == '-';
}

}  // namespace

// ---- Device address ----

std::string GlobalInfo::getIPAddress(const struct ifaddrs* list) {
  // A copy taken once, so the walk holds no lock and sees one set of names even if
  // setInterfaceNames runs meanwhile.
  const std::vector<std::string> names = interfaceNames();
  std::string address(kNoAddress);
  for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // An entry may come without an address, and the cast below holds for AF_INET alone, so both
    // are tested first.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    if (std::find(names.begin(), names.end(), entry->ifa_name) == names.end()) continue;
    const auto* in = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
    char text[INET_ADDRSTRLEN] = {};
    // The walk goes on after a match: if both eth0 and wlan0 have an address, the one later in the
    // list wins, whatever the order of the names. A failed conversion keeps the address found
    // before.
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address = text;
  }
  return address;
}

// This method owns the list: the text is copied out before the list is freed, and a failed
// getifaddrs leaves nothing to free.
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
  // The mask starts six units from the end and covers four, leaving the last two; with fewer than
  // six the unsigned n - 6 would wrap. "1234567890" has ten units, so the mask starts at 4 and
  // gives "1234****90".
  if (n <= 5) return std::string(str);
  return platform::text::utf16Replace(str, n - 6, kMask.size(), kMask);
}

bool GlobalInfo::CheckMonyInput(std::string_view str) {
  if (platform::text::hasPrefix(str, kYenSign)) str.remove_prefix(kYenSign.size());
  const std::vector<std::string> parts = platform::text::split(str, ".");
  if (parts.size() > 2) return false;
  // A negative amount is no amount, whichever part carries the sign.
  for (const auto& part : parts) {
    // Without this "1.-5" would pass, as its decimals are two characters long and not zero.
    if (negative(part)) return false;
  }
  const std::string& integer = parts[0];
  if (parts.size() == 2) {
    const std::string& decimals = parts[1];
    if (platform::text::utf16Length(decimals) > kMaxDecimals) return false;
    // The decimals are read as a whole number: "0.05" passes because "05" reads as 5, while "0.00"
    // is refused. From one yuan up they may be zero.
    if (platform::text::intValue(integer) < 1 && platform::text::intValue(decimals) == 0) {
      return false;
    }
  } else if (platform::text::intValue(integer) < 1) {
    return false;
  }
  // The length is taken from the text, so leading zeros count towards the ten.
  return platform::text::utf16Length(integer) <= kMaxIntegerDigits;
}

bool GlobalInfo::Checkformate(std::string_view str, std::string_view Regexstr) {
  return platform::regexMatches(Regexstr, str);
}

// ---- Dates ----

platform::TimeInterval GlobalInfo::theDateRelativeTodayWithInterval(long long days) {
  // Moves by whole days of 86400 seconds; a negative count goes back.
  return platform::now() + static_cast<double>(days) * kSecondsPerDay;
}

std::optional<std::string> GlobalInfo::getWeekdayWithDate(platform::TimeInterval date) {
  // Counted from 1 for Sunday, the order of the name table, hence the minus one below. Another
  // number must not reach the index.
  const int weekday = platform::calendarFields(date, platform::kShanghaiTimeZone).weekday;
  if (weekday < 1 || weekday > 7) return std::nullopt;
  return std::string(kWeekdayNames[static_cast<std::size_t>(weekday - 1)]);
}

std::string GlobalInfo::getCurrentTime() {
  return platform::formatDate(platform::now(), "yyyyMMddHHmmss", platform::kShanghaiTimeZone);
}

// "0830" gives "08:30"; anything but four digits gives an empty string.
std::string GlobalInfo::changeTimeString(std::string_view str) {
  if (str.size() != 4 || !onlyDecimalDigits(str)) return {};
  return std::string(str.substr(0, 2)) + ":" + std::string(str.substr(2));
}

// "2024-05-01" gives "2024-05-01 星期三": parsing serves to find the weekday, and the date text
// returned is the caller's own.
std::string GlobalInfo::convertDateString(std::string_view str) {
  auto date = platform::parseDate(str, "yyyy-MM-dd", platform::kShanghaiTimeZone);
  if (!date) return {};
  return std::string(str) + " " + getWeekdayWithDate(*date).value_or("");
}

std::string GlobalInfo::getStringWithData(platform::TimeInterval date, std::string_view format) {
  return platform::formatDate(date, format, platform::kShanghaiTimeZone);
}

std::string GlobalInfo::getIncludeWeekdayStringWithDate(platform::TimeInterval date,
                                                        std::string_view format) {
  std::string weekday = getWeekdayWithDate(date).value_or("");
  std::size_t length = platform::text::utf16Length(weekday);
  // Keeps the last character of the name, so "星期三" ends as "周三". The length test stops length - 1
  // from wrapping when there is no name.
  std::string last = length > 0 ? platform::text::utf16SubstringFrom(weekday, length - 1) : "";
  return getStringWithData(date, format) + " 周" + last;
}

std::optional<platform::TimeInterval> GlobalInfo::getDateWithString(std::string_view str,
                                                                    std::string_view formate) {
  return platform::parseDate(str, formate, platform::kShanghaiTimeZone);
}

platform::TimeInterval GlobalInfo::theDateRelativeGivenDayWithInterval(long long days,
                                                                        platform::TimeInterval date) {
  return date + static_cast<double>(days) * kSecondsPerDay;
}

std::string GlobalInfo::getStringWithDate(platform::TimeInterval date,
                                          std::optional<std::string_view> seperator) {
  // The separator is plain text, whatever characters it holds.
  const std::string sep(seperator.value_or("-"));
  const platform::CalendarFields f = platform::calendarFields(date, platform::kShanghaiTimeZone);
  // For 1 May 2024 no separator given yields "2024-05-01", and an empty one "20240501".
  return platform::format("%04d%@%02d%@%02d", f.year, sep, f.month, sep, f.day);
}

// ---- Settings file ----

platform::Value GlobalInfo::getGFileObjectDictionaryByKey(std::string_view key) {
  auto file = settingsFile();
  std::lock_guard lock(file->mutex);
  // Copied out while the lock is held, since a setter may replace the whole tree right after.
  if (const platform::Value* value = platform::member(file->values, key)) return *value;
  return platform::Value();
}

// Returns true only when the value is both on disk and in memory. A key that exists already is
// replaced only if Change is true.
bool GlobalInfo::setGFileObjectDictionaryByValue(const platform::Value& value, std::string_view KEY,
                                                 bool Change) {
  if (value.is_null()) return false;
  if (!platform::plist_store::keepable(KEY, value, kSettingsLogTag)) return false;
  auto file = settingsFile();
  // Held through the write, so that two setters cannot start from the same old values and lose one
  // of the changes.
  std::lock_guard lock(file->mutex);
  if (platform::has(file->values, KEY) && !Change) return false;
  if (file->held) {
    ORIN_LOG(Warning, kSettingsLogTag, "not writing over " + settingsPath());
    return false;
  }
  // The change is made on a copy and written first: if the write fails, lookups go on giving the
  // old values.
  platform::Value written = file->values;
  written[std::string(KEY)] = value;
  if (!platform::plist::writeFile(settingsPath(), written)) return false;
  file->values = std::move(written);
  return true;
}

// Drops the memory copy, so the next lookup loads the file anew.
void GlobalInfo::dealloc() { settingsSingleton().reset(); }

std::string GlobalInfo::getAirticketDomain() {
  platform::Value domain = getGFileObjectDictionaryByKey(kAirticketDomainKey);
  // A stored text goes before the built-in address; an empty one or a value of another type counts
  // as none.
  if (domain.is_string() && !domain.get_ref<const std::string&>().empty())
    return domain.get<std::string>();
  return std::string(kAirticketPartnerAddress);
}

std::optional<std::string> GlobalInfo::getPlaneCompanyNameAccoringCode(std::string_view code) {
  // Compared exactly, so "ca" does not find "CA".
  for (const auto& [airline, name] : kAirlineNames) {
    if (airline == code) return std::string(name);
  }
  return std::nullopt;
}

// ---- Values in the user defaults ----

void GlobalInfo::setGolbalArrayData(const platform::Value& array) {
  // Anything else, null included, leaves the stored array as it was.
  if (!array.is_array()) return;
  writeHubDefault(kGlobalArrayKey, array);
}

platform::Value GlobalInfo::getGolbalArrayData() {
  platform::Value stored = platform::UserDefaults::standard()->objectForKey(kGlobalArrayKey);
  // saveData can put another kind of value under this key, so the type is tested on reading too.
  return stored.is_array() ? stored : platform::Value();
}

void GlobalInfo::saveData(std::string_view key, const platform::Value& content) {
  writeHubDefault(key, content);
}

platform::Value GlobalInfo::loadData(std::string_view key) {
  return platform::UserDefaults::standard()->objectForKey(key);
}

// ---- Amounts ----

std::string GlobalInfo::converYuantoFen(std::string_view yuan) {
  std::vector<std::string> parts = platform::text::split(yuan, ".");
  if (parts.size() > 2) return {};
  std::string integer = parts[0];
  std::string decimals = parts.size() == 2 ? parts[1] : std::string();
  // One side may be empty, as in "12." or ".5", but not both.
  if (integer.empty() && decimals.empty()) return {};
  if (!onlyDecimalDigits(integer) || !onlyDecimalDigits(decimals) || decimals.size() > kMaxDecimals) return {};
  // Two decimals make the joined digits a count of fen: "12.5" becomes "12" and "50", then "1250",
  // and is returned as "000000001250".
  decimals.resize(kMaxDecimals, '0');
  std::string fen = withoutLeadingZeros(integer + decimals);
  // Leading zeros are gone by now, so the limit is on the value: 9999999999.99 yuan is the most
  // that fits. A longer text would make the subtraction below wrap.
  if (fen.size() > kFenDigits) return {};
  return std::string(kFenDigits - fen.size(), '0') + fen;
}

std::string GlobalInfo::converFenToYuan(std::string_view fen) {
  bool minus = platform::text::hasPrefix(fen, "-");
  if (minus) fen.remove_prefix(1);
  if (fen.empty() || !onlyDecimalDigits(fen)) return {};
  std::string digits = withoutLeadingZeros(fen);
  std::string yuan;
  switch (digits.size()) {
    // Zero returns before the sign is put back, so "-0" gives "0.00".
    case 0: return "0.00";
    // Short numbers are filled up to two decimals: "5" gives "0.05" and "50" gives "0.50", while
    // "1250" is cut before its last two digits into "12.50".
    case 1: yuan = platform::format("0.0%@", digits); break;
    case 2: yuan = platform::format("0.%@", digits); break;
    default:
      yuan = platform::format("%@.%@", digits.substr(0, digits.size() - 2), digits.substr(digits.size() - 2));
  }
  return minus ? "-" + yuan : yuan;
}
