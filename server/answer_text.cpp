/*
 * Brings a response body to UTF-8 using the charset named in its Content-Type header; an empty
 * charset is the signal between the two functions that none was given.
 */
#include "server/answer_text.h"

#include "platform/foundation/encoding.h"
#include "platform/foundation/text.h"
#include "platform/net/http_client.h"

std::string answerCharset(const net::Response& response) {
  std::optional<std::string> type = response.header("Content-Type");
  if (!type) return {};
  for (const std::string& part : platform::text::split(*type, ";")) {
    std::string parameter = platform::text::trim(part);
    std::size_t equals = parameter.find('=');
    if (equals == std::string::npos) continue;
    if (platform::text::lowercase(platform::text::trim(parameter.substr(0, equals))) != "charset")
      continue;
    std::string value = platform::text::trim(parameter.substr(equals + 1));
    // The size check keeps a lone quote, which is both first and last character, from being
    // stripped.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

std::optional<std::string> answerText(const net::Response& response) {
  std::string charset = answerCharset(response);
  // The body is returned unchanged here, without a check that it is UTF-8.
  if (charset.empty()) return response.body;
  return platform::encoding::toUTF8(response.body, charset);
}
