// Reading texts into dictionaries: JSON objects, "key=value" parameter
// texts and the character table among the resources; and plain pinyin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

// The text parsed as a JSON object; nothing when it is not valid JSON or
// not an object.
std::optional<platform::Value> dictionaryToJson(std::string_view text);

// "key=value" pairs joined by "&" as a dictionary of texts, split at each
// pair's first "=" and taken as written (no unescaping). A pair without
// "=" is a key with the empty value; empty pairs are skipped; a later pair
// replaces an earlier one of the same key.
platform::Value parse_dictionary(std::string_view text);

// The character table "dict.txt" of the resources: one "character=letters"
// per line (the pinyin vowels with tone marks and the letters they stand
// for). Lines without "=" are skipped; an empty dictionary when the
// resource is missing.
platform::Value getDict();

// The text with every character of the table of getDict replaced by its
// letters: "lǜsè" gives "lvse". Other characters stay.
std::string pinyin_yuanyin(std::string_view text);
