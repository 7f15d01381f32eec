#include "app/widgets/ns_string_number.h"

std::string stringWithInt(std::int32_t number) { return std::to_string(number); }
