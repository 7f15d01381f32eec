// Structured values the payment server reads as one text of fields joined
// by a separator ("|" inside a traveller, "^" between travellers, "," in a
// payee remark). The server splits at the separator without any escaping,
// so a value that holds one would shift every field after it: such a
// value is refused here instead of being sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The values joined by `separator`, with none at the end. Nothing when a
// value holds the separator or any character of `reserved` (the
// separators of the texts this one is later joined into).
std::optional<std::string> joinWireFields(const std::vector<std::string>& values,
                                          std::string_view separator,
                                          std::string_view reserved = {});
