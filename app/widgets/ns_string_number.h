// Decimal text of an integer and checks that a text is a number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "%d" of the number.
std::string stringWithInt(std::int32_t number);

// Digits, optionally followed by "." and more digits ("12", "12.50"); no
// sign, no blanks.
bool isNumberString(std::string_view text);
// At least one character, and only the digits 0 to 9.
bool isNumberMathsString(std::string_view text);
