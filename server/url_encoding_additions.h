// Percent-encodings of texts and of dictionaries as form-style parameter
// strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"


// Strict encoding of the UTF-8 bytes: letters, digits and - . _ ~ kept,
// every other byte "%XX" with upper-case digits (a space is "%20").
std::string URLEncodedString(std::string_view str);
// "%XX" sequences decoded; "+" stays. Nothing for a malformed sequence or
// a result that is not UTF-8.
std::optional<std::string> URLDecodedString(std::string_view str);
// Strict encoding of the text's GBK bytes; nothing when the text has a
// character outside GBK.
std::optional<std::string> URLGBKEncodedString(std::string_view str);

// The value escaping of GlobalInfo::encodeurl.
std::string encodeurl(std::string_view string);
// key=value for every member of a dictionary, in its order, both escaped by
// encodeurl, joined by "&". Values that are not text are written as their
// printed text. The empty text for an empty dictionary or a non-dictionary.
std::string urlEncodedString(const platform::Value& dictionary);

