// BaseRequest: the small GET client of the news platform. One request is
// the address followed by "?" and the arguments as key=value pairs; the
// answer is read as JSON. Both callbacks run on the main run loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value_fwd.h"

namespace net {
struct TransferError;
}

class BaseRequest {
 public:
  BaseRequest() = delete;

  using Failure = std::function<void(const net::TransferError& error)>;
  // The decoded answer, or nothing when the body is not JSON.
  using Completion = std::function<void(const std::optional<platform::Value>& answer)>;

  // Sends one GET to `url` with the arguments, in their own order, as
  // "key=value" (values in their text form) joined by "&". The whole
  // address is then percent-escaped (UTF-8) where a character may not stand
  // in a URL; reserved characters ("?", "&", "=" and the like) stay. The
  // delegate, when given, is kept alive until the request has reported.
  // Either callback may be empty.
  static void requestUrl(const std::string& url, const platform::Value& arguments,
                         std::shared_ptr<void> delegate, Failure failed, Completion completion);

  // "%@?%@" over the address and the joined pairs, escaped as above.
  static std::string requestAddress(const std::string& url, const platform::Value& arguments);
  // Percent-escapes (upper-case hex) every byte that is neither an
  // unreserved nor a reserved URL character.
  static std::string escapeUrl(const std::string& text);
};
