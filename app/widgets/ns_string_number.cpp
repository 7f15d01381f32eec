/*
 * Number texts are checked at two levels: "12.5" passes the pattern but fails the digits-only
 * test.
 */
#include "app/widgets/ns_string_number.h"

#include <algorithm>

#include "platform/foundation/regex.h"

std::string stringWithInt(std::int32_t number) { return std::to_string(number); }

bool isNumberString(std::string_view text) {
  return platform::regexMatches(R"(^\d+(\.\d+)?$)", text);
}

bool isNumberMathsString(std::string_view text) {
  // all_of is true for an empty range, so the empty text needs its own test.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}
