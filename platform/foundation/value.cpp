/*
 * Reads, prints and parses the JSON-like value type. Most per-key readers look the member up with
 * member() and pass it to the matching as-function, which switches on the stored type and uses the
 * caller's fallback where that type has no reading. Dates are stored as eight-byte binaries under
 * their own subtype, so isDate decides how a binary is printed and whether it counts as data.
 * parseJson checks depth, then mends lone surrogates, then lets the JSON library parse, and turns
 * failure into an empty optional. No state is kept between calls.
 */
#include "platform/foundation/value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/foundation/text.h"

namespace platform {

namespace {

// Whether the brackets of the text (outside strings) open deeper than
// kMaxValueDepth. Checked before parsing: printing and copying values
// recurse, and the property lists values are kept in have the same limit.
bool nestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // 200 open brackets pass; the 201st stops the scan.
      if (++depth > kMaxValueDepth) return true;
    } else if (c == ']' || c == '}') {
      // A stray closer can take the count below zero; the parser then refuses the text at that
      // bracket.
      --depth;
    }
  }
  return false;
}

// The UTF-16 unit of the four hex digits at text[at], if they are there.
std::optional<unsigned> jsonEscapeUnit(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned unit = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = text[k];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Each digit pushes the earlier ones up four bits: "d83d" goes 0xD, 0xD8, 0xD83, 0xD83D.
    unit = unit << 4 | digit;
  }
  return unit;
}

// The text with every escaped surrogate that has no other half ("\ud800"
// not followed by "\udc00"..."\udfff", or a second half alone) written as
// "\uFFFD"; nothing when there is none. UTF-8 cannot hold such a half, and
// the parser would refuse the whole document for it.
std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text) {
  static constexpr std::string_view kReplacementEscape = "\\uFFFD";
  // Stays empty until the first lone half turns up, so ordinary text is never copied.
  std::optional<std::string> out;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
      continue;
    }
    if (c != '\\' || i + 1 >= text.size()) continue;
    if (text[i + 1] != 'u') {
      // Without this skip, an escaped backslash followed by the plain letters ud800 would be taken
      // for a surrogate escape.
      ++i;  // a one-letter escape
      continue;
    }
    const auto unit = jsonEscapeUnit(text, i + 2);
    if (!unit) continue;  // malformed: the parser refuses it
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    if (high && i + 8 <= text.size() && text.substr(i + 6, 2) == "\\u") {
      const auto next = jsonEscapeUnit(text, i + 8);
      if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
        // With the loop's own step this moves on 12 characters, the length of two escapes.
        i += 11;  // a pair
        continue;
      }
    }
    if (high || low) {
      if (!out) out.emplace(text);
      // The replacement is six characters long, like the escape it covers, so positions in `text`
      // stay valid in `out`.
      out->replace(i, kReplacementEscape.size(), kReplacementEscape);
    }
    i += 5;
  }
  return out;
}

// 3.0 gives "3", 2.5 gives "2.5" and 1e16, just past the integral branch, gives "1e+16". The bound
// keeps the fixed form to 16 digits and a sign, well within the buffer.
std::string realText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  std::to_chars_result r;
  if (d == std::trunc(d) && std::fabs(d) < 1e16) {
    // Integral reals print as integers ("3", "1000000"), as the platform's
    // numbers do.
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
  } else {
    // The shortest form that reads back as the same double ("0.1", "1e+20").
    r = std::to_chars(buf, buf + sizeof buf, d);
  }
  return std::string(buf, r.ptr);
}

std::string dateText(TimeInterval instant) {
  // Rounds to the earlier second, also before 1970: -0.5 becomes -1 and prints as 1969-12-31
  // 23:59:59 +0000.
  double seconds = std::floor(instant);
  // Written as a negated "less than" so that NaN, for which every such comparison is false, leaves
  // here too, along with infinities and values too large for the calendar conversion.
  if (!(std::fabs(seconds) < 1e15)) return realText(instant);
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buf;
}

// Two hex digits a byte, with a space after every fourth: 01 02 03 04 05 prints as <01020304 05>,
// and no bytes as <>.
std::string dataText(const Value::binary_t& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "<";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  out += '>';
  return out;
}

// Converting a double outside the target's range is undefined in C++, so the ends are clamped
// first. The upper literal rounds to 2^63, one above the largest int64, hence >= and not >.
std::int64_t saturatedInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

// Shifting the bits out, lowest byte first, gives the same payload whatever the machine's byte
// order. For 1.0 (0x3FF0000000000000) the last two bytes are F0 and 3F.
Value makeDate(TimeInterval instant) {
  std::uint64_t bits;
  static_assert(sizeof bits == sizeof instant);
  std::memcpy(&bits, &instant, sizeof bits);
  std::vector<std::uint8_t> payload(8);
  for (int i = 0; i < 8; ++i) payload[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return Value::binary(std::move(payload), kDateSubtype);
}

// The size test is what lets dateOf read eight bytes without a check of its own.
bool isDate(const Value& v) {
  if (!v.is_binary()) return false;
  const auto& b = v.get_binary();
  return b.has_subtype() && b.subtype() == kDateSubtype && b.size() == 8;
}

std::optional<TimeInterval> dateOf(const Value& v) {
  if (!isDate(v)) return std::nullopt;
  const auto& b = v.get_binary();
  std::uint64_t bits = 0;
  // Widened before the shift, since a byte promotes only to int and shifts of up to 56 bits would
  // not fit.
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  TimeInterval instant;
  std::memcpy(&instant, &bits, sizeof instant);
  return instant;
}

Value makeData(const std::vector<std::uint8_t>& bytes) { return Value::binary(bytes); }

// A binary with the date subtype but another length counts as data, so each binary is exactly one
// of the two.
bool isData(const Value& v) { return v.is_binary() && !isDate(v); }

std::string textOf(const Value& v) {
  switch (v.type()) {
    case Value::value_t::string:
      return v.get_ref<const std::string&>();
    case Value::value_t::number_integer:
      return std::to_string(v.get<std::int64_t>());
    case Value::value_t::number_unsigned:
      return std::to_string(v.get<std::uint64_t>());
    case Value::value_t::number_float:
      return realText(v.get<double>());
    case Value::value_t::boolean:
      return v.get<bool>() ? "1" : "0";
    case Value::value_t::null:
    case Value::value_t::discarded:
      return "(null)";
    case Value::value_t::binary:
      // Dates must be tried first, as they are binaries too and would otherwise print as hex.
      if (auto instant = dateOf(v)) return dateText(*instant);
      return dataText(v.get_binary());
    case Value::value_t::object:
    case Value::value_t::array:
      break;
  }
  // The replace handler puts U+FFFD for invalid UTF-8, where the default would throw. Members are
  // printed by the library and not by this function: a bare 3.0 gives "3", but inside an array it
  // gives [3.0].
  return v.dump(-1, ' ', false, Value::error_handler_t::replace);
}

// The pointer leads into `v` itself, so it must not outlive `v` or be kept across a change to it.
const Value* member(const Value& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(std::string(key));
  if (it == v.end()) return nullptr;
  return &*it;
}

bool has(const Value& v, std::string_view key) { return member(v, key) != nullptr; }

// A member that is null gives the fallback, just as a missing one does; a number or container
// gives its text.
std::string stringOf(const Value& v, std::string_view key, std::string_view fallback) {
  const Value* m = member(v, key);
  return m ? asString(*m, fallback) : std::string(fallback);
}

// Null and missing both give nothing, while an empty string is still a value.
std::optional<std::string> optionalStringOf(const Value& v, std::string_view key) {
  const Value* m = member(v, key);
  if (!m || m->is_null()) return std::nullopt;
  return textOf(*m);
}

std::int64_t int64Of(const Value& v, std::string_view key, std::int64_t fallback) {
  const Value* m = member(v, key);
  return m ? asInt64(*m, fallback) : fallback;
}

// Text goes straight to the int parser; everything else is read as 64 bits and clamped, so
// 3000000000 gives 2147483647 instead of wrapping.
int intOf(const Value& v, std::string_view key, int fallback) {
  const Value* m = member(v, key);
  if (!m) return fallback;
  if (m->is_string()) return text::intValue(m->get_ref<const std::string&>());
  std::int64_t n = asInt64(*m, fallback);
  if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (n < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(n);
}

double doubleOf(const Value& v, std::string_view key, double fallback) {
  const Value* m = member(v, key);
  return m ? asDouble(*m, fallback) : fallback;
}

bool boolOf(const Value& v, std::string_view key, bool fallback) {
  const Value* m = member(v, key);
  return m ? asBool(*m, fallback) : fallback;
}

std::string asString(const Value& v, std::string_view fallback) {
  if (v.is_null() || v.is_discarded()) return std::string(fallback);
  return textOf(v);
}

// Reals lose their fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Text gives whatever the
// text parser returns, so the fallback serves only null, containers and binaries.
std::int64_t asInt64(const Value& v, std::int64_t fallback) {
  switch (v.type()) {
    case Value::value_t::number_integer:
      return v.get<std::int64_t>();
    case Value::value_t::number_unsigned: {
      std::uint64_t u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
      return static_cast<std::int64_t>(u);
    }
    case Value::value_t::number_float:
      return saturatedInt64(v.get<double>());
    case Value::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case Value::value_t::string:
      return text::longLongValue(v.get_ref<const std::string&>());
    default:
      return fallback;
  }
}

double asDouble(const Value& v, double fallback) {
  switch (v.type()) {
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
      // The library converts from whichever number type is stored; integers beyond 2^53 may be
      // rounded.
      return v.get<double>();
    case Value::value_t::boolean:
      return v.get<bool>() ? 1 : 0;
    case Value::value_t::string:
      return text::doubleValue(v.get_ref<const std::string&>());
    default:
      return fallback;
  }
}

// Any number but zero is true, so 0.5 is true; it is compared as a real and not cut to an integer
// first.
bool asBool(const Value& v, bool fallback) {
  switch (v.type()) {
    case Value::value_t::boolean:
      return v.get<bool>();
    case Value::value_t::number_integer:
      return v.get<std::int64_t>() != 0;
    case Value::value_t::number_unsigned:
      return v.get<std::uint64_t>() != 0;
    case Value::value_t::number_float:
      return v.get<double>() != 0;
    case Value::value_t::string:
      return text::boolValue(v.get_ref<const std::string&>());
    default:
      return fallback;
  }
}

// Each level down uses up one of the limit. With limit 1, [[1]] reaches the inner array at limit 0
// and answers true, while [1] meets only a scalar and answers false. The recursion is thereby
// bounded by the limit, however deep the value is.
bool nestsDeeperThan(const Value& v, int limit) {
  if (!v.is_structured()) return false;
  if (limit <= 0) return true;
  for (const Value& child : v) {
    if (nestsDeeperThan(child, limit - 1)) return true;
  }
  return false;
}

std::optional<Value> parseJson(std::string_view text) {
  if (nestsTooDeep(text)) return std::nullopt;
  // Must live until the parse is over, because `text` may be pointed at it.
  const std::optional<std::string> mended = withLoneSurrogatesReplaced(text);
  if (mended) text = *mended;
  // Malformed text comes back as a discarded value because exceptions are turned off in the call;
  // the catch is for what can still be thrown, such as a failed allocation.
  try {
    Value v = Value::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace platform
