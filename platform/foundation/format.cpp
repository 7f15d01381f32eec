/*
 * Formats text printf-style from arguments that carry their own type. stringWithFormat walks the
 * format, lets parseSpec read each conversion, and hands it with the next argument to formatText,
 * formatChar, formatInteger or formatReal. These convert whatever type the argument holds to what
 * the conversion needs, so a mismatch between the two cannot misread memory as it can in C.
 * Numbers end in snprintf with a rebuilt conversion, while text and characters are padded here.
 */
#include "platform/foundation/format.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <locale.h>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace platform {

FormatArg::FormatArg(const char* s) {
  // A null pointer leaves v_ at its first alternative, monostate, which prints as "(null)" with %@
  // and as 0 with %d.
  if (s) v_ = std::string(s);
}

FormatArg::FormatArg(const std::optional<std::string>& s) {
  if (s) v_ = *s;
}

FormatArg::FormatArg(const Value& v) : v_(textOf(v)) {}

namespace {

// One parsed conversion. Width and precision stay as digits so that cFormat can paste them back;
// precision is optional because "%.0f" and "%f" differ.
struct Spec {
  std::string flags;
  std::string width;
  std::optional<std::string> precision;
  std::string length;
  char conversion = 0;
};

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Parses the conversion starting after a '%' at format[i]; moves i past it.
// Nothing when the conversion is not one we know.
std::optional<Spec> parseSpec(std::string_view format, std::size_t& i) {
  Spec spec;
  std::size_t k = i;
  while (k < format.size() && (isFlag(format[k]) || format[k] == '\'')) {
    if (format[k] != '\'') spec.flags += format[k];  // grouping is not supported
    ++k;
  }
  while (k < format.size() && isDigit(format[k])) spec.width += format[k++];
  if (k < format.size() && format[k] == '.') {
    ++k;
    std::string precision;
    while (k < format.size() && isDigit(format[k])) precision += format[k++];
    // A bare point means precision zero, as in printf: "%.f" prints like "%.0f".
    spec.precision = precision.empty() ? "0" : precision;
  }
  while (k < format.size() && std::string_view("hlqLzjt").find(format[k]) != std::string_view::npos)
    spec.length += format[k++];
  if (k >= format.size()) return std::nullopt;
  const char c = format[k];
  if (std::string_view("diuxXocCfFeEgGs@").find(c) == std::string_view::npos) return std::nullopt;
  spec.conversion = c;
  // i moves only on success, so after a failure the caller can still print the '%' and go on from
  // the character behind it.
  i = k + 1;
  return spec;
}

locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// snprintf in the C locale, so the decimal point never depends on the
// process's settings.
template <class T>
std::string printNumber(const std::string& fmt, T value) {
  // uselocale changes the calling thread only, and the previous locale must be put back before
  // returning.
  const locale_t previous = uselocale(cLocale());
  std::string out;
  const int n = std::snprintf(nullptr, 0, fmt.c_str(), value);
  if (n > 0) {
    // The extra byte takes the NUL that snprintf writes; the second resize drops it again.
    out.resize(static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data(), out.size(), fmt.c_str(), value);
    out.resize(static_cast<std::size_t>(n));
  }
  uselocale(previous);
  return out;
}

// Rebuilds the conversion for snprintf. The length modifier comes from the caller, not from
// spec.length, because it must match the C type really passed: "%hd" becomes "%lld" for a long
// long.
std::string cFormat(const Spec& spec, const char* length, char conversion) {
  std::string f = "%" + spec.flags + spec.width;
  if (spec.precision) f += "." + *spec.precision;
  f += length;
  f += conversion;
  return f;
}

// Casting a double outside the target range is undefined, so the ends are checked first. The upper
// test is >= 2^63 because the largest int64, 2^63 - 1, has no exact double.
std::int64_t clampToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

// The text a non-text argument prints as with %@ or %s.
std::string textOfArg(const FormatArg::Storage& arg) {
  if (const auto* s = std::get_if<std::string>(&arg)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&arg)) return std::to_string(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&arg)) return std::to_string(*u);
  if (const auto* d = std::get_if<double>(&arg)) return textOf(Value(*d));
  return "(null)";
}

// Pads to the width (counted in UTF-16 units, as the platform counts
// characters), on the left unless the '-' flag asks for the right.
std::string pad(std::string s, const Spec& spec) {
  if (spec.width.empty()) return s;
  const std::size_t width = std::stoul(spec.width);
  const std::size_t length = text::utf16Length(s);
  if (length >= width) return s;
  const std::string fill(width - length, ' ');
  return spec.flags.find('-') != std::string::npos ? s + fill : fill + s;
}

std::string formatText(const Spec& spec, const FormatArg::Storage& arg) {
  std::string s = textOfArg(arg);
  if (spec.precision) {
    // Precision counts code points, not the UTF-16 units used for the width: "%.2s" keeps the
    // first two characters of "中文字", which are six bytes.
    const std::size_t max = std::stoul(*spec.precision);
    // Whole characters only: never cut a UTF-8 sequence.
    std::size_t count = 0, i = 0;
    while (i < s.size() && count < max) {
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      ++count;
    }
    s.resize(i);
  }
  return pad(std::move(s), spec);
}

std::string formatChar(const Spec& spec, const FormatArg::Storage& arg) {
  std::string s;
  if (const auto* str = std::get_if<std::string>(&arg)) {
    s = text::utf16Substring(*str, 0, 1);
  } else {
    std::int64_t cp = 0;
    if (const auto* i = std::get_if<std::int64_t>(&arg)) cp = *i;
    // The low 21 bits are enough for any code point up to 0x10FFFF and keep the result from
    // turning negative.
    if (const auto* u = std::get_if<std::uint64_t>(&arg)) cp = static_cast<std::int64_t>(*u & 0x1FFFFF);
    if (const auto* d = std::get_if<double>(&arg)) cp = clampToInt64(*d);
    // Zero, lone surrogates and values beyond Unicode give no character, but the width is still
    // filled with spaces.
    if (cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      // Above 0xFFFF a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, whose high bits
      // give 0xD83D and low ten bits 0xDE00.
      const std::u16string u = cp >= 0x10000
                                   ? std::u16string{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                                    static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))}
                                   : std::u16string(1, static_cast<char16_t>(cp));
      s = text::fromUtf16(u);
    }
  }
  return pad(std::move(s), spec);
}

// Bits kept of a negative argument printed unsigned, by length modifier,
// as the platform's C types would hold it.
std::uint64_t unsignedOfNegative(std::int64_t v, const std::string& length) {
  // For -1, "%hhx" gives ff, "%x" gives ffffffff and "%lx" gives sixteen f digits.
  const auto u = static_cast<std::uint64_t>(v);
  if (length == "hh") return u & 0xFFu;
  if (length == "h") return u & 0xFFFFu;
  if (length.empty()) return u & 0xFFFFFFFFu;
  return u;
}

std::string formatInteger(const Spec& spec, const FormatArg::Storage& arg) {
  const char c = spec.conversion;
  const bool isSigned = c == 'd' || c == 'i';
  // Text arguments are read as leading numbers; a missing one is 0.
  std::int64_t sv = 0;
  // Set only when the value is held as unsigned; it then takes precedence over sv.
  std::optional<std::uint64_t> uv;
  if (const auto* i = std::get_if<std::int64_t>(&arg)) sv = *i;
  else if (const auto* u = std::get_if<std::uint64_t>(&arg)) uv = *u;
  else if (const auto* d = std::get_if<double>(&arg)) {
    // From 2^63 up a double fits only the unsigned type, and from 2^64 up it is held at the
    // maximum.
    if (!isSigned && *d >= 9223372036854775808.0)
      uv = *d >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                        : static_cast<std::uint64_t>(*d);
    else
      sv = clampToInt64(*d);
  } else if (const auto* s = std::get_if<std::string>(&arg)) {
    sv = text::longLongValue(*s);
  }

  if (isSigned) {
    // An unsigned value too large for int64 prints its true digits even with %d, instead of
    // wrapping to a negative number.
    if (uv && *uv > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return printNumber(cFormat(spec, "ll", 'u'), static_cast<unsigned long long>(*uv));
    const long long value = uv ? static_cast<long long>(*uv) : sv;
    return printNumber(cFormat(spec, "ll", c), value);
  }
  // Only negative values are cut to the length modifier; a positive one prints whole, so 300 with
  // "%hhu" stays 300.
  const std::uint64_t value = uv ? *uv : sv < 0 ? unsignedOfNegative(sv, spec.length)
                                                : static_cast<std::uint64_t>(sv);
  return printNumber(cFormat(spec, "ll", c), static_cast<unsigned long long>(value));
}

std::string formatReal(const Spec& spec, const FormatArg::Storage& arg) {
  double value = 0;
  if (const auto* d = std::get_if<double>(&arg)) value = *d;
  else if (const auto* i = std::get_if<std::int64_t>(&arg)) value = static_cast<double>(*i);
  else if (const auto* u = std::get_if<std::uint64_t>(&arg)) value = static_cast<double>(*u);
  else if (const auto* s = std::get_if<std::string>(&arg)) value = text::doubleValue(*s);
  return printNumber(cFormat(spec, "", spec.conversion), value);
}

}  // namespace

std::string stringWithFormat(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size();) {
    const char ch = format[i];
    if (ch != '%') {
      out += ch;
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    std::size_t k = i + 1;
    const std::optional<Spec> spec = parseSpec(format, k);
    if (!spec) {
      // Not a conversion we know: the '%' stays as written.
      out += ch;
      ++i;
      continue;
    }
    i = k;
    // i is already past the conversion, so its text is dropped as well.
    if (next == args.end()) continue;  // no argument left: prints nothing
    const FormatArg::Storage& arg = (next++)->storage();
    switch (spec->conversion) {
      case 's':
      case '@':
        out += formatText(*spec, arg);
        break;
      case 'c':
      case 'C':
        out += formatChar(*spec, arg);
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        out += formatReal(*spec, arg);
        break;
      // parseSpec lets through only known letters, so d, i, u, x, X and o are what remains.
      default:
        out += formatInteger(*spec, arg);
        break;
    }
  }
  return out;
}

}  // namespace platform
