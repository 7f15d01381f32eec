// Blank-field check of the password and withdrawal forms.
#pragma once

#include <string_view>

// The empty text, or spaces and tabs (horizontal white space) only; a line
// break counts as content.
bool isEmptyOrWhitespace(std::string_view text);
