// Reading the flight records the payment server sends (flights, cabins,
// fares, orders): a value missing from a record prints as "(null)" where
// a screen formats it with "%@", as it does for every record shown.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/value.h"

// The record's value under the key; null when the record lacks it.
const platform::Value& flightField(const platform::Value& record, std::string_view key);

// The parameters of a request from (key, value) pairs in their order, up
// to the first pair without a value (a missing session's mobile number
// drops itself and every pair after it).
platform::Value flightRequestParameters(
    std::initializer_list<std::pair<const char*, std::optional<std::string>>> pairs);
