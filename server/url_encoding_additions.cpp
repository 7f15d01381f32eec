/*
 * Turns texts into URL-ready ASCII. The strict encodings share one byte-wise encoder and differ in
 * the bytes they feed it, UTF-8 as given or GBK after conversion; the dictionary form uses
 * GlobalInfo's escaping instead.
 */
#include "server/url_encoding_additions.h"

#include "platform/foundation/encoding.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/global_info.h"

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string percentEncodeBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Room for the worst case, in which each byte becomes three characters.
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // Plain char may be signed, and a byte such as 0xE4 would then give a negative index below;
    // unsigned, it gives 14 and 4, so "%E4".
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace

std::string URLEncodedString(std::string_view str) { return percentEncodeBytes(str); }

std::optional<std::string> URLDecodedString(std::string_view str) {
  return platform::text::percentDecode(str);
}

std::optional<std::string> URLGBKEncodedString(std::string_view str) {
  const std::optional<std::string> gbk = platform::encoding::toGBK(str);
  if (!gbk) return std::nullopt;
  return percentEncodeBytes(*gbk);
}

std::string encodeurl(std::string_view string) { return GlobalInfo::encodeurl(string); }

std::string urlEncodedString(const platform::Value& dictionary) {
  if (!dictionary.is_object()) return {};
  std::string out;
  for (const auto& [key, value] : dictionary.items()) {
    // After the first pair the text holds at least "=", so even an empty first key is followed by
    // "&".
    if (!out.empty()) out += '&';
    out += encodeurl(key);
    out += '=';
    out += encodeurl(platform::textOf(value));
  }
  return out;
}

