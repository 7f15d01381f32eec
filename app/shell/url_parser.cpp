/*
 * Cuts the query into parts once, in the constructor, and answers each lookup by scanning those
 * parts from the front.
 */
#include "app/shell/url_parser.h"

URLParser::URLParser(std::string_view urlString) {
  auto question = urlString.find('?');
  if (question == std::string_view::npos) return;
  std::string_view rest = urlString.substr(question + 1);
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && (rest[i] == '&' || rest[i] == '?')) ++i;
    if (i >= rest.size()) break;
    std::size_t end = rest.find('&', i);
    if (end == std::string_view::npos) end = rest.size();
    variables_.emplace_back(rest.substr(i, end - i));
    i = end;
  }
}

std::optional<std::string> URLParser::valueForVariable(std::string_view name) const {
  for (const auto& part : variables_) {
    // The size test also keeps part[name.size()] in range. For "id", "id=7" gives "7", while "id="
    // and "idx=7" are passed over.
    if (part.size() > name.size() + 1 && part.compare(0, name.size(), name) == 0 &&
        part[name.size()] == '=') {
      return part.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}
