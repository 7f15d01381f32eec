// General text helpers: blank checks, a fresh identifier, query texts,
// version comparison and hexadecimal decoding.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

// The empty text, or spaces and tabs (horizontal white space) only; a line
// break counts as content.
bool isEmptyOrWhitespace(std::string_view text);
// The empty text, or white space and line breaks only.
bool isWhitespaceAndNewlines(std::string_view text);

// A fresh random identifier in the platform's upper-case UUID form
// ("1B4E28BA-2FA1-41D2-883F-0016D3CCA427").
std::string generateGuid();

// How the bytes behind "%XX" escapes of a query are read.
enum class QueryEncoding { UTF8, GB18030 };

// The query text split at "&" and ";" into pairs and each pair at its
// first "=" into key and value, both with their "%XX" escapes decoded in
// the encoding ("+" stays). A pair without "=" is a key with the empty
// value; empty pairs are skipped; a later pair replaces an earlier one of
// the same key; an escape that does not decode is kept as written.
platform::Value queryDictionaryUsingEncoding(std::string_view text, QueryEncoding encoding);

// The text with "key=value" of every member of the dictionary appended, in
// its order, joined by "&": after "?" when the text has no query yet, after
// "&" when it has one (nothing more when it already ends in "?" or "&").
// Keys and values are percent-escaped as escapedValue does; values that
// are not texts are written as their printed text. An empty dictionary
// leaves the text as it is.
std::string stringByAddingQueryDictionary(std::string_view text, const platform::Value& query);

// Versions compared field by field at the dots: each field's leading
// digits as a number, then what follows them as text without regard to
// letter case; a missing field counts as 0, so "2.1" and "2.1.0" are the
// same and "2.10" comes after "2.9".
std::strong_ordering versionStringCompare(std::string_view version, std::string_view other);

// The text whose UTF-8 bytes the hexadecimal digits spell ("E4BDA0" gives
// "你"); nothing for an odd number of digits, a character that is not a
// hexadecimal digit, or bytes that are not UTF-8.
std::optional<std::string> decodeFromHexidecimal(std::string_view text);
