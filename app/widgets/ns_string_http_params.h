// Reading a JSON text into a dictionary.
#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/value_fwd.h"

// The text parsed as a JSON object; nothing when it is not valid JSON or
// not an object.
std::optional<platform::Value> dictionaryToJson(std::string_view text);
