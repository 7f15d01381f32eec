#include "app/widgets/ns_string_http_params.h"

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

std::optional<platform::Value> dictionaryToJson(std::string_view text) {
  if (!platform::text::isValidUtf8(text)) return std::nullopt;
  auto parsed = platform::parseJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}
