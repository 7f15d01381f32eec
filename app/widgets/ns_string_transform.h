// Escaping a text for use as one value of a URL query.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 bytes percent-escaped ("%XX", upper-case digits): letters,
// digits and "-", ".", "_", "~" stay; every other character, the URL's own
// delimiters "!*'();:@&=+$,/?%#[]", blanks and non-ASCII text included,
// is escaped.
std::string escapedValue(std::string_view text);
