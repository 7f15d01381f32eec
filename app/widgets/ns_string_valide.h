// Input checks on texts: mobile numbers, e-mail addresses, identity-card
// numbers, empty fields, and a whole-text match against any pattern.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

// One of the mobile-number patterns matches the whole text.
bool isPhoneNumberString(std::string_view text);
// An e-mail address occurs somewhere in the text (letter case ignored).
bool isEmailString(std::string_view text);
// The empty text, or white space and line breaks only.
bool isEmpty(std::string_view text);
bool isEmpty(const std::string& text);
bool isEmpty(const char* text);
// A value that is not a text counts as empty.
bool isEmpty(const platform::Value& value);
// The ICU pattern matches the whole text; an invalid pattern matches nothing.
bool isVaildString(std::string_view text, std::string_view pattern);
// 15 digits, or 17 digits followed by a digit or "X".
bool isIDCardNumber18(std::string_view text);
// 15 digits (the identity numbers of the first generation).
bool isIDCardNumber15(std::string_view text);
// 17 digits followed by a digit or "X" (either letter case); 15-digit
// numbers are refused.
bool isIDCardNumber(std::string_view text);
