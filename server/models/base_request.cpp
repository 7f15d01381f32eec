/*
 * Turns an address and a set of arguments into one GET request and hands the JSON answer or the
 * transfer error to the caller's callbacks. The pairs are joined first and the finished address is
 * escaped once, so callers pass raw text.
 */
#include "server/models/base_request.h"

#include <utility>
#include <vector>

#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"

std::string BaseRequest::escapeUrl(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  static const std::string_view kReserved = ":/?#[]@!$&'()*+,;=";
  std::string out;
  out.reserve(text.size());
  // The loop works on UTF-8 bytes, and unsigned char keeps c >> 4 within 0 to 15. A space (0x20)
  // becomes "%20" and the byte 0xE4 becomes "%E4".
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' ||
                kReserved.find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

std::string BaseRequest::requestAddress(const std::string& url, const platform::Value& arguments) {
  std::vector<std::string> pairs;
  // Arguments that are not an object give no pairs, and the address then ends in a bare "?".
  if (arguments.is_object()) {
    for (const auto& [key, value] : arguments.items())
      pairs.push_back(key + "=" + platform::textOf(value));
  }
  return escapeUrl(url + "?" + platform::text::join(pairs, "&"));
}

void BaseRequest::requestUrl(const std::string& url, const platform::Value& arguments,
                             std::shared_ptr<void> delegate, Failure failed,
                             Completion completion) {
  auto request = net::Request::create(requestAddress(url, arguments));
  request->setMethod(net::Method::Get);
  if (delegate) request->setTarget(std::move(delegate));
  request->setFailure([failed = std::move(failed)](const std::shared_ptr<net::Request>& r) {
    if (!failed) return;
    // A failure that carries no error still reaches the callback, as a default TransferError.
    failed(r->error().value_or(net::TransferError{}));
  });
  request->setCompletion(
      [completion = std::move(completion)](const std::shared_ptr<net::Request>& r) {
        if (!completion) return;
        completion(platform::parseJson(r->body()));
      });
  request->start();
}
