// Decimal text of an integer.
#pragma once

#include <cstdint>
#include <string>

// "%d" of the number.
std::string stringWithInt(std::int32_t number);
