#include "app/widgets/ns_string_additions.h"

#include "platform/foundation/regex.h"

bool isEmptyOrWhitespace(std::string_view text) {
  // Space separators and the tab: the platform's white-space set without
  // line breaks.
  return platform::regexMatches(R"([\p{Zs}\t]*)", text);
}
