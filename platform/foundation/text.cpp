/*
 * Converts, measures, cuts, compares and parses strings that are UTF-8 on the way in and mostly on
 * the way out. Work on characters largely rests on decode(), which replaces malformed bytes
 * instead of failing; the utf16 functions convert, work on UTF-16 units and convert back, so their
 * offsets are not byte offsets. Comparisons that ignore case are made on ICU keys built from both
 * sides, while splitting, joining and replacing work on plain bytes. The one state kept here is
 * the C locale used for reading fractions.
 */
#include "platform/foundation/text.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/locid.h>
#include "platform/foundation/icu_text.h"

namespace platform::text {

using detail::toUnicode;
using detail::toUtf8;

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the code point at s[i] and moves i past it. A malformed sequence
// gives U+FFFD and moves one byte; `ok` is cleared then.
char32_t decode(std::string_view s, std::size_t& i, bool* ok = nullptr) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // Moving a single byte loses no good text after the fault: E4 41 42 gives U+FFFD, then A and B.
  const auto malformed = [&] {
    if (ok) *ok = false;
    ++i;
    return kReplacement;
  };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. They, stray
  // continuation bytes and anything above 0xF4 fall to the last branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return malformed();
  }
  // Checked before any later byte is read; the sequence takes need + 1 bytes in all.
  if (s.size() - i <= need) return malformed();
  const unsigned char b1 = byte(i + 1);
  if (b1 < lo || b1 > hi) return malformed();
  // Each byte adds six bits: E4 BD A0 starts with 4, becomes 0x13D, then 0x4F60.
  cp = (cp << 6) | (b1 & 0x3F);
  for (std::size_t k = 2; k <= need; ++k) {
    const unsigned char b = byte(i + k);
    if (!isContinuation(b)) return malformed();
    cp = (cp << 6) | (b & 0x3F);
  }
  i += need + 1;
  return cp;
}

// Expects a valid code point and checks nothing; fromUtf16() has replaced lone surrogates before
// it calls this. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Unicode's White_Space property, so the no-break space and the ideographic space U+3000 count as
// well. U+FFFD does not, hence a malformed byte stops the skipping and is kept by trim().
bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Index of the first byte after leading white space.
std::size_t skipSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    if (!isSpace(decode(s, next))) break;
    i = next;
  }
  return i;
}

// ASCII digits only, independent of the locale; full-width digits end a number.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign and decimal digits after white space, saturated to [min, max].
std::int64_t readInteger(std::string_view s, std::int64_t min, std::int64_t max) {
  std::size_t i = skipSpace(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  // Magnitude, capped just past the largest one that can matter.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1
                                       : static_cast<std::uint64_t>(max);
  // Digits collect without a sign because the smallest value has a magnitude one larger than the
  // greatest: 2147483648 against 2147483647 for 32 bits.
  std::uint64_t magnitude = 0;
  bool saturated = false;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (saturated) continue;
    const unsigned digit = static_cast<unsigned>(s[i] - '0');
    // Tests before multiplying, so nothing overflows. With the limit 2147483647 and 214748364 read
    // so far, a 7 still fits, but an 8 makes the right side 214748363 and saturates.
    if (magnitude > (limit - digit) / 10) {
      saturated = true;
      magnitude = limit;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // Zero must leave here, or the subtraction below would wrap.
  if (magnitude == 0) return 0;
  // Negates one less and then subtracts one, because 2^63 itself does not fit the signed type
  // while -(2^63 - 1) - 1 does.
  return -static_cast<std::int64_t>(magnitude - 1) - 1;
}

// The leading decimal number (sign, digits, point, digits, exponent) after
// white space; empty when there is none.
std::string leadingDecimal(std::string_view s) {
  std::size_t i = skipSpace(s);
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
  }
  // Digits on either side of the point are enough, so ".5" and "5." are numbers; a lone sign or
  // point is not.
  if (digits == 0) return {};
  std::size_t end = i;
  // The exponent is taken only if a digit follows: "2e+" yields "2", "1.5e3x" yields "1.5e3".
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && isDigit(s[j])) {
      while (j < s.size() && isDigit(s[j])) ++j;
      end = j;
    }
  }
  return std::string(s.substr(start, end - start));
}

// Made on first use and kept for the process. Under it the decimal sign is a point, whatever
// locale the process has set.
locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Case folded and decomposed, for comparisons that ignore case.
icu::UnicodeString foldedKey(std::string_view s) {
  icu::UnicodeString u = toUnicode(s);
  // Full folding may lengthen the text: the German sharp s becomes "ss". Decomposing afterwards
  // makes a precomposed accented letter equal to the same letter followed by its combining mark.
  u.foldCase(U_FOLD_CASE_DEFAULT);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  // If ICU's normalizer fails, the folded text alone serves as the key.
  if (U_FAILURE(status)) return u;
  icu::UnicodeString decomposed = nfd->normalize(u, status);
  return U_SUCCESS(status) ? decomposed : u;
}

// The folded key without combining marks, for comparisons that ignore
// case and diacritics.
icu::UnicodeString insensitiveKey(std::string_view s) {
  icu::UnicodeString decomposed = foldedKey(s);
  icu::UnicodeString out;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    // Works because foldedKey() has split accented letters: an e with acute arrives as e and
    // U+0301, and the mark is dropped. Spacing marks stay.
    if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
    i += U16_LENGTH(c);
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: no code point takes more UTF-16 units than it has bytes, and a malformed
  // byte becomes one unit.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = decode(utf8, i);
    if (cp >= 0x10000) {
      // The offset past 0x10000 is split into two halves of ten bits. U+1F600 leaves 0xF600, whose
      // halves 0x3D and 0x200 give D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    // Only a high unit directly followed by a low one forms a pair; in any other order each
    // becomes U+FFFD by itself.
    if (isHighSurrogate(c) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1])) {
      encode(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00), out);
      ++i;
    } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
      encode(kReplacement, out);
    } else {
      encode(c, out);
    }
  }
  return out;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  // Counts just what toUtf16() would produce, malformed bytes included, without building it.
  for (std::size_t i = 0; i < utf8.size();) n += decode(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length) {
  const std::u16string u = toUtf16(utf8);
  const std::size_t n = u.size();
  std::size_t start = std::min(location, n);
  // Limiting the length to what is left, rather than adding first, keeps the huge length from
  // utf16SubstringFrom() from overflowing.
  std::size_t end = start + std::min(length, n - start);
  // An edge inside a surrogate pair leaves out the half that is cut off.
  if (start > 0 && start < n && isHighSurrogate(u[start - 1]) && isLowSurrogate(u[start])) ++start;
  if (end > 0 && end < n && isHighSurrogate(u[end - 1]) && isLowSurrogate(u[end])) --end;
  // A range wholly inside one pair has had its edges moved past each other, so start may exceed
  // end here. In "a", U+1F600, "b", location 2 and length 2 start on the low half and yield "b".
  if (start >= end) return {};
  return fromUtf16(std::u16string_view(u).substr(start, end - start));
}

std::string utf16SubstringFrom(std::string_view utf8, std::size_t location) {
  return utf16Substring(utf8, location, std::numeric_limits<std::size_t>::max());
}

std::string utf16SubstringTo(std::string_view utf8, std::size_t end) {
  // With location 0 the end is also the length.
  return utf16Substring(utf8, 0, end);
}

std::string utf16Replace(std::string_view utf8, std::size_t location, std::size_t length,
                         std::string_view replacement) {
  const std::u16string u = toUtf16(utf8);
  const std::size_t n = u.size();
  std::size_t start = std::min(location, n);
  std::size_t end = start + std::min(length, n - start);
  // A surrogate pair cut by an edge is replaced whole.
  if (start > 0 && start < n && isHighSurrogate(u[start - 1]) && isLowSurrogate(u[start])) --start;
  // The edges move outward here, the opposite of utf16Substring(). In "a", U+1F600, "b", location
  // 2 and length 1 widen to units 1 to 3, so no half of the pair is left behind.
  if (end > 0 && end < n && isHighSurrogate(u[end - 1]) && isLowSurrogate(u[end])) ++end;
  std::u16string out = u.substr(0, start);
  out += toUtf16(replacement);
  out += u.substr(end);
  return fromUtf16(out);
}

// Text after the digits is ignored and text without a number gives 0: "12abc" is 12, and
// "3000000000" stops at 2147483647.
std::int32_t intValue(std::string_view s) {
  return static_cast<std::int32_t>(readInteger(s, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

std::int64_t longLongValue(std::string_view s) {
  return readInteger(s, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
}

double doubleValue(std::string_view s) {
  // Cutting the number out first keeps strtod_l from accepting its other forms: "0x1F" reads as 0,
  // and "inf" and "nan" give 0.
  const std::string number = leadingDecimal(s);
  if (number.empty()) return 0;
  return strtod_l(number.c_str(), nullptr, cLocale());
}

float floatValue(std::string_view s) {
  const std::string number = leadingDecimal(s);
  if (number.empty()) return 0;
  // Parsed straight to float, which avoids rounding twice by way of double.
  return strtof_l(number.c_str(), nullptr, cLocale());
}

// Decided by the first character after white space, one sign and any zeros: "007" and "yes" are
// true, "0", "0.5" and "no" are false.
bool boolValue(std::string_view s) {
  std::size_t i = skipSpace(s);
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  const char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string trim(std::string_view s) {
  std::size_t begin = skipSpace(s);
  std::size_t end = begin;
  // Goes forward, since UTF-8 is decoded from its lead byte; `end` stays after the last character
  // that is not white space. "  a b " gives 2 for begin and 5 for end, keeping the inner space.
  for (std::size_t i = begin; i < s.size();) {
    const char32_t c = decode(s, i);
    if (!isSpace(c)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

// The characters form a set whose order does not matter, compared by code point, so a multi-byte
// one is not matched by part of its bytes.
std::string trimCharacters(std::string_view s, std::string_view characters) {
  std::u32string set;
  for (std::size_t i = 0; i < characters.size();) set += decode(characters, i);
  const auto inSet = [&](char32_t c) { return set.find(c) != std::u32string::npos; };
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!inSet(decode(s, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    const char32_t c = decode(s, i);
    if (!inSet(c)) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

bool hasPrefix(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool hasSuffix(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

bool hasPrefixInsensitive(std::string_view s, std::string_view prefix) {
  // The keys are compared, not the strings, so the prefix may differ in byte length from the text
  // it matches.
  return insensitiveKey(s).startsWith(insensitiveKey(prefix));
}

// Positions in the result do not map back to `s`: a sharp s gives two entries, and a combining
// mark gives none.
std::u32string foldedCharacters(std::string_view s) {
  const icu::UnicodeString key = insensitiveKey(s);
  std::u32string out;
  out.reserve(static_cast<std::size_t>(key.length()));
  for (int32_t i = 0; i < key.length();) {
    const UChar32 c = key.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

// Accents still count here, unlike in hasPrefixInsensitive().
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return foldedKey(a) == foldedKey(b);
}

std::string lowercase(std::string_view s) {
  icu::UnicodeString u = toUnicode(s);
  u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

std::string uppercase(std::string_view s) {
  icu::UnicodeString u = toUnicode(s);
  u.toUpper(icu::Locale::getRoot());
  return toUtf8(u);
}

// Keeps empty parts, so n separators give n + 1 parts: "a,,b" has three, and an empty text has one
// empty part.
std::vector<std::string> split(std::string_view s, std::string_view separator) {
  std::vector<std::string> parts;
  // An empty separator would be found at the same place forever.
  if (separator.empty()) {
    parts.emplace_back(s);
    return parts;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(separator, start);
    if (at == std::string_view::npos) break;
    parts.emplace_back(s.substr(start, at - start));
    start = at + separator.size();
  }
  parts.emplace_back(s.substr(start));
  return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before every part but the first, so joining what split() returned with
    // the same separator restores the text.
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(from, start);
    if (at == std::string_view::npos) break;
    out += s.substr(start, at - start);
    out += to;
    // Goes on after the match, and inserted text is not searched again: replacing "aa" by "a" in
    // "aaa" gives "aa".
    start = at + from.size();
  }
  out += s.substr(start);
  return out;
}

// A "+" is kept as it is; one bad escape makes the whole result empty rather than partly decoded.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // The text between escapes is taken in runs.
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t escape = s.find('%', i);
    out.append(s.substr(i, escape == std::string_view::npos ? std::string_view::npos : escape - i));
    if (escape == std::string_view::npos) break;
    // Both digits must lie inside the text: "%4" fails, while "%41" just fits.
    if (escape + 2 >= s.size()) return std::nullopt;
    const int hi = hexValue(s[escape + 1]);
    const int lo = hexValue(s[escape + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i = escape + 3;
  }
  // Checked once at the end, because one character may be spread over several escapes, as in
  // "%E4%BD%A0".
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

// Cuts by the lead byte without checking the bytes after it, so the pieces joined together give
// back the input exactly, malformed bytes too.
std::vector<std::string> codePoints(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    std::size_t n = b < 0x80           ? 1
                    : (b >> 5) == 0x6  ? 2
                    : (b >> 4) == 0xE  ? 3
                    : (b >> 3) == 0x1E ? 4
                                       : 1;
    // A sequence cut off by the end of the text is handed out byte by byte.
    if (i + n > utf8.size()) n = 1;
    out.emplace_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

bool isValidUtf8(std::string_view s) {
  bool ok = true;
  // Stops at the first fault; an empty text is valid.
  for (std::size_t i = 0; i < s.size() && ok;) decode(s, i, &ok);
  return ok;
}

std::string stripNonXmlCharacters(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t c = decode(s, i, &ok);
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
    // The flag is needed because a malformed byte decodes to U+FFFD, itself an allowed character:
    // a real one in the text is kept, a malformed byte is dropped.
    if (ok && allowed) out.append(s.substr(start, i - start));
  }
  return out;
}

std::string escapeMarkup(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Single bytes suffice, as these ASCII characters do not occur inside a multi-byte sequence. One
  // pass also keeps the "&" of an inserted entity from being escaped again; single quotes stay.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace platform::text
