/*
 * Hands the escaping to URLEncodedString, so both give the same text.
 */
#include "app/widgets/ns_string_transform.h"

#include "server/url_encoding_additions.h"

std::string escapedValue(std::string_view text) { return URLEncodedString(text); }
