// How the service screens show a value of a server record: as "%@" prints
// it, so that a missing value reads "(null)".
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

// The record's value under `key` as text: texts as they are, numbers in
// their shortest form, "(null)" when the record has no such value.
std::string recordText(const platform::Value& record, std::string_view key);
