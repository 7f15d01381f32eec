// Light declaration of the value type shared by answers, menu items,
// property lists and user defaults. Include "value.h" where values are
// built or read; headers that only pass them around include this one.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace platform {

// Insertion-ordered dictionaries, arrays, text, numbers, booleans, null and
// binary data. Property-list dates are binary values with kDateSubtype.
using Value = nlohmann::ordered_json;

}  // namespace platform
