// Text helpers with the phone platform's semantics: UTF-8 storage, lengths
// and ranges counted in UTF-16 units, leading-number reads, trimming,
// insensitive comparisons and percent-decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

// Length in UTF-16 units ("abc中𝄞" has 6).
std::size_t utf16Length(std::string_view utf8);
// Substring by UTF-16 range, clamped to the text. A range edge inside a
// surrogate pair drops the broken half.
std::string utf16Substring(std::string_view utf8, std::size_t location, std::size_t length);
std::string utf16SubstringFrom(std::string_view utf8, std::size_t location);
std::string utf16SubstringTo(std::string_view utf8, std::size_t end);
// Replaces the UTF-16 range with `replacement`, clamped to the text.
std::string utf16Replace(std::string_view utf8, std::size_t location, std::size_t length,
                         std::string_view replacement);

// Leading-number reads: leading white space skipped, then an optional sign
// and digits; anything after them ignored; no number gives 0.
std::int32_t intValue(std::string_view s);  // saturates at the 32-bit limits
std::int64_t longLongValue(std::string_view s);  // saturates at the 64-bit limits
double doubleValue(std::string_view s);
float floatValue(std::string_view s);
// YES for a leading "Y", "y", "T", "t" or a digit 1-9 (after white space,
// signs and zeros), as the platform reads booleans from text.
bool boolValue(std::string_view s);

// White space and line breaks removed from both ends.
std::string trim(std::string_view s);
// The given characters (UTF-8, each code point one character) removed from both ends.
std::string trimCharacters(std::string_view s, std::string_view characters);

bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);
// Prefix test ignoring letter case and diacritics ("Éc" starts "ecole").
bool hasPrefixInsensitive(std::string_view s, std::string_view prefix);
// The text as the insensitive comparisons see it: case folded, decomposed
// and without combining marks, one code point per element ("Éc" gives
// "ec"). For callers that compare one text with many (keys made once).
std::u32string foldedCharacters(std::string_view s);
// Equality ignoring letter case (full Unicode case folding).
bool equalsIgnoringCase(std::string_view a, std::string_view b);
std::string lowercase(std::string_view s);
std::string uppercase(std::string_view s);

// Splits at every occurrence of `separator` (empty parts kept, like the
// platform's componentsSeparatedByString:). An empty text gives one empty part.
std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// "%XX" sequences decoded; nothing when a sequence is malformed or the
// result is not valid UTF-8. "+" stays as it is.
std::optional<std::string> percentDecode(std::string_view s);

bool isValidUtf8(std::string_view s);

// The characters (code points) of UTF-8 text, one string each, as keys type
// them; a malformed or cut-off sequence gives its bytes one by one.
std::vector<std::string> codePoints(std::string_view utf8);

// The text without what XML 1.0 documents cannot hold: control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF, and bytes
// that are not UTF-8 (encoded surrogate halves among them).
std::string stripNonXmlCharacters(std::string_view s);

// "&", "<", ">" and '"' written as XML/HTML entities, for text put into
// markup or a quoted attribute.
std::string escapeMarkup(std::string_view s);

}  // namespace platform::text
