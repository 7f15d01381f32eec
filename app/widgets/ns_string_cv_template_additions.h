// Filling "${key}" placeholders of texts shipped with the application.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

// A copy of the text in which, for each member of the dictionary in its
// order, every "${key}" is replaced by the member's text. Members whose
// value is not a text (lists, numbers ...) leave the text unchanged, as do
// placeholders of keys the dictionary lacks.
std::string cvStringByApplyingSubstitutions(std::string_view text,
                                            const platform::Value& substitutions);
