#include "platform/foundation/date_format.h"

#include <map>
#include <memory>
#include <string>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include "platform/foundation/icu_text.h"

namespace platform {

using detail::toUnicode;
using detail::toUtf8;

namespace {

// The named zone; the device's zone for an empty or unknown name.
std::unique_ptr<icu::TimeZone> zoneNamed(std::string_view id) {
  if (!id.empty()) {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(id)));
    if (zone && *zone != icu::TimeZone::getUnknown()) return zone;
  }
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

icu::Locale localeNamed(std::string_view locale) {
  return icu::Locale::createFromName(std::string(locale).c_str());
}

// A formatter of its own for each call: ICU formatters are not safe to
// share between threads.
std::unique_ptr<icu::SimpleDateFormat> makeFormat(std::string_view pattern,
                                                  std::string_view timeZone,
                                                  std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  auto format = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), localeNamed(locale),
                                                        status);
  if (U_FAILURE(status)) return nullptr;
  format->adoptTimeZone(zoneNamed(timeZone).release());
  return format;
}

// Formatters are costly to make: each thread keeps the few it used last.
// ICU formatters are not safe to share between threads, hence one cache
// per thread. `strict` ones are set up for parsing.
icu::SimpleDateFormat* cachedFormat(std::string_view pattern, std::string_view timeZone,
                                    std::string_view locale, bool strict) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
  // The device's zone can change while formatters made for it are kept:
  // they are kept under its name.
  std::string zoneKey = timeZone.empty() ? "device " + deviceTimeZone() : std::string(timeZone);
  std::string key = std::string(strict ? "p" : "f") + '\x1f' + std::string(pattern) + '\x1f' +
                    zoneKey + '\x1f' + std::string(locale);
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  auto format = makeFormat(pattern, timeZone, locale);
  if (!format) return nullptr;
  if (strict) {
    // Strict: fields in range, literals matched exactly, no other pattern
    // tried.
    format->setLenient(false);
    UErrorCode status = U_ZERO_ERROR;
    format->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
    format->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
    if (U_FAILURE(status)) return nullptr;
  }
  if (cache.size() >= 32) cache.clear();
  return cache.emplace(std::move(key), std::move(format)).first->second.get();
}

}  // namespace

std::string deviceTimeZone() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  return toUtf8(id);
}

std::string formatDate(TimeInterval instant, std::string_view pattern, std::string_view timeZone,
                       std::string_view locale) {
  auto* format = cachedFormat(pattern, timeZone, locale, false);
  if (!format) return {};
  icu::UnicodeString out;
  format->format(static_cast<UDate>(instant * 1000.0), out);
  return toUtf8(out);
}

std::optional<TimeInterval> parseDate(std::string_view text, std::string_view pattern,
                                      std::string_view timeZone, std::string_view locale) {
  if (text.empty()) return std::nullopt;
  auto* format = cachedFormat(pattern, timeZone, locale, true);
  if (!format) return std::nullopt;
  const icu::UnicodeString u = toUnicode(text);
  icu::ParsePosition position(0);
  const UDate date = format->parse(u, position);
  if (position.getErrorIndex() >= 0 || position.getIndex() != u.length()) return std::nullopt;
  return date / 1000.0;
}

CalendarFields calendarFields(TimeInterval instant, std::string_view timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(zoneNamed(timeZone).release(), status);
  calendar.setTime(static_cast<UDate>(instant * 1000.0), status);
  CalendarFields f{};
  if (U_FAILURE(status)) return f;
  f.year = calendar.get(UCAL_EXTENDED_YEAR, status);
  f.month = calendar.get(UCAL_MONTH, status) + 1;
  f.day = calendar.get(UCAL_DATE, status);
  f.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
  f.minute = calendar.get(UCAL_MINUTE, status);
  f.second = calendar.get(UCAL_SECOND, status);
  f.weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
  return f;
}

}  // namespace platform
