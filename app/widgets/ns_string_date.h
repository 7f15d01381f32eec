// Rewriting a date text from one pattern into another.
#pragma once

#include <string>
#include <string_view>

// The date that `text` gives in the LDML pattern `from`, written in the
// pattern `to` ("20240506" from "yyyyMMdd" to "yyyy-MM-dd" gives
// "2024-05-06"); both read in China Standard Time. The empty text when
// `text` does not match `from`.
std::string dateTimeString(std::string_view text, std::string_view from, std::string_view to);
