/*
 * Turns texts into dictionaries, through the JSON parser or by splitting at separators, and
 * transliterates with one of them. pinyin_yuanyin gets its table from getDict, which reads the
 * resource again on each call. The split readers store texts only and overwrite on a repeated key.
 */
#include "app/widgets/ns_string_http_params.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

std::optional<platform::Value> dictionaryToJson(std::string_view text) {
  // Bytes that are not UTF-8 are refused before the parser sees them.
  if (!platform::text::isValidUtf8(text)) return std::nullopt;
  auto parsed = platform::parseJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

platform::Value parse_dictionary(std::string_view text) {
  platform::Value dictionary = platform::Value::object();
  for (const auto& pair : platform::text::split(text, "&")) {
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // "a=b=c" gives "a" the value "b=c"; without "=", substr(0, npos) takes the whole pair as the
    // key.
    dictionary[pair.substr(0, eq)] = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
  }
  return dictionary;
}

platform::Value getDict() {
  platform::Value dictionary = platform::Value::object();
  auto path = platform::Bundle::main()->pathForResource("dict", "txt");
  if (!path) return dictionary;
  auto text = platform::readFile(*path);
  if (!text) return dictionary;
  for (const auto& raw : platform::text::split(*text, "\n")) {
    const std::string line = platform::text::trim(raw);
    const std::size_t eq = line.find('=');
    // A line that starts with "=" would make an empty key, so it is skipped too.
    if (eq == std::string::npos || eq == 0) continue;
    dictionary[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return dictionary;
}

std::string pinyin_yuanyin(std::string_view text) {
  const platform::Value table = getDict();
  std::string out;
  // Goes by code points, not bytes, because a vowel with a tone mark takes several bytes in UTF-8.
  for (const auto& character : platform::text::codePoints(text)) {
    const platform::Value* letters = platform::member(table, character);
    out += letters && letters->is_string() ? letters->get<std::string>() : character;
  }
  return out;
}
