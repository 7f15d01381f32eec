/*
 * Collects text helpers for blank checks, random identifiers, query strings, version comparison
 * and hex decoding. Query parsing falls back to the text as written when an escape cannot be
 * decoded, while hex decoding returns nothing. Version comparison splits at the points and
 * compares field by field, first by number and then by what follows it.
 */
#include "app/widgets/ns_string_additions.h"

#include <algorithm>
#include <vector>

#include "app/widgets/ns_string_transform.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/encoding.h"
#include "platform/foundation/regex.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace {

// "%XX" escapes decoded to bytes and read in the encoding; the text as
// written when an escape is malformed or the bytes do not decode.
std::string queryUnescape(std::string_view text, QueryEncoding encoding) {
  // Escapes are gathered as bytes first, since one character may span several of them. A "+" stays
  // a plus sign.
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // A "%" at the very end gives an empty piece, which the size check refuses; substr accepts a
    // start equal to the text's size.
    auto byte = platform::bytes::hexDecode(text.substr(i + 1, 2));
    if (!byte || byte->size() != 1) return std::string(text);
    bytes += static_cast<char>(byte->front());
    i += 2;
  }
  if (encoding == QueryEncoding::GB18030) {
    return platform::encoding::fromGB18030(bytes).value_or(std::string(text));
  }
  return platform::text::isValidUtf8(bytes) ? bytes : std::string(text);
}

// The number stays text, so a field of any length compares without overflow.
struct VersionField {
  std::string number;  // digits without leading zeros; empty for 0
  std::string rest;    // what follows the digits, in lower case
};

// "007Beta" gives the number "7" and the rest "beta".
VersionField versionFieldOf(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  std::string_view number = text.substr(0, digits);
  while (!number.empty() && number.front() == '0') number.remove_prefix(1);
  return {std::string(number), platform::text::lowercase(text.substr(digits))};
}

std::vector<std::string> versionFieldsOf(std::string_view version) {
  return platform::text::split(platform::text::trimCharacters(version, " \t"), ".");
}

std::strong_ordering compareVersionFields(const VersionField& a, const VersionField& b) {
  // With leading zeros gone, the longer number is the larger: "10" beats "9", which a plain text
  // comparison would get wrong.
  if (a.number.size() != b.number.size()) return a.number.size() <=> b.number.size();
  if (auto c = a.number <=> b.number; c != 0) return c;
  // An empty rest sorts first, so "1" comes before "1b".
  return a.rest <=> b.rest;
}

}  // namespace

// The star lets an empty text match as well.
bool isEmptyOrWhitespace(std::string_view text) {
  // Space separators and the tab: the platform's white-space set without
  // line breaks.
  return platform::regexMatches(R"([\p{Zs}\t]*)", text);
}

bool isWhitespaceAndNewlines(std::string_view text) {
  // The platform's white-space and line-break set: separators, tab, line
  // feed, vertical tab, form feed, carriage return and next line.
  return platform::regexMatches(R"([\p{Z}\t\n\x{0B}\f\r\x{85}]*)", text);
}

std::string generateGuid() {
  auto b = platform::bytes::randomBytes(16);
  // Version 4 (random), the standard variant.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  // Keeps the low six bits and sets the top two to 10, so this byte's first hex digit is 8, 9, A
  // or B; 0xFF becomes 0xBF.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  const std::string hex = platform::bytes::hexEncode(b, true);
  // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// Pairs may be separated by "&" or ";". The keys and values are unescaped only after splitting, so
// an escaped separator stays part of its text.
platform::Value queryDictionaryUsingEncoding(std::string_view text, QueryEncoding encoding) {
  platform::Value query = platform::Value::object();
  std::size_t start = 0;
  // The test includes the end because start moves to one past the separator: "a=1&" leaves an
  // empty last piece, which is skipped, and start then passes the size.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("&;", start), text.size());
    const std::string_view pair = text.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) continue;
    // Only the first "=" splits, so "a=b=c" gives the value "b=c"; without one, the whole piece is
    // the key and the value is empty.
    const std::size_t eq = pair.find('=');
    const std::string key = queryUnescape(pair.substr(0, eq), encoding);
    const std::string value =
        eq == std::string_view::npos ? std::string() : queryUnescape(pair.substr(eq + 1), encoding);
    // A repeated key keeps its last value.
    query[key] = value;
  }
  return query;
}

std::string stringByAddingQueryDictionary(std::string_view text, const platform::Value& query) {
  std::string out(text);
  if (!query.is_object() || query.empty()) return out;
  // "p" becomes "p?a=1" and "p?x=1" becomes "p?x=1&a=1"; a text already ending in "?" or "&" needs
  // no further separator.
  if (out.find('?') == std::string::npos) {
    out += '?';
  } else if (!out.ends_with('?') && !out.ends_with('&')) {
    out += '&';
  }
  bool first = true;
  for (const auto& [key, value] : query.items()) {
    if (!first) out += '&';
    first = false;
    out += escapedValue(key);
    out += '=';
    out += escapedValue(platform::textOf(value));
  }
  return out;
}

std::strong_ordering versionStringCompare(std::string_view version, std::string_view other) {
  const auto a = versionFieldsOf(version);
  const auto b = versionFieldsOf(other);
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A missing field counts as zero with no rest, so "1.2" equals "1.2.0" but comes before
    // "1.2.1".
    const VersionField fa = i < a.size() ? versionFieldOf(a[i]) : VersionField{};
    const VersionField fb = i < b.size() ? versionFieldOf(b[i]) : VersionField{};
    if (auto c = compareVersionFields(fa, fb); c != 0) return c;
  }
  return std::strong_ordering::equal;
}

// Returns nothing both for text that is not hex and for bytes that are not valid UTF-8, so a
// caller cannot tell the two apart.
std::optional<std::string> decodeFromHexidecimal(std::string_view text) {
  auto bytes = platform::bytes::hexDecode(text);
  if (!bytes) return std::nullopt;
  std::string decoded = platform::bytes::toString(*bytes);
  if (!platform::text::isValidUtf8(decoded)) return std::nullopt;
  return decoded;
}
