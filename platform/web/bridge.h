// The script bridge between the pages of the web-app container and its
// native plug-ins.
//
// Page to native. The page-side library (resources/www/orin-bridge.js,
// `orin.exec(success, fail, service, action, args)`) asks for an action by
// loading, in a hidden frame made for that one call, the URL
//
//   orinexec://exec?service=<S>&action=<A>&callbackId=<C>&args=<J>
//
// S is the plug-in's service name, A the action, C the callback identifier
// the page chose (the service followed by a counter, "ConnectionPlugin3"),
// J the JSON text of the argument array; every value is percent-encoded as
// the page's encodeURIComponent does. The container refuses the load
// (nothing is fetched) and runs the action on the next turn of the main run
// loop. Only a page of the container's own web folder may call.
//
// Native to page. A result is one evaluated script,
//
//   orin.callbackFromNative("C",true,<message>);   (false for an error)
//
// the callback identifier and the message (a dictionary, a text, any JSON
// value) written as JavaScript literals; the page's success or failure
// function gets the message as a value. A callback is called at most once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace web {

inline constexpr const char* kBridgeScheme = "orinexec";
inline constexpr const char* kBridgeHost = "exec";

// One call of the page.
struct BridgeCall {
  std::string service;
  std::string action;
  std::string callbackId;
  platform::Value arguments = platform::Value::array();

  // The bridge URL of the call, as the page-side library builds it.
  std::string url() const;
  // The call a bridge URL carries; nothing when the URL is not a bridge
  // URL, lacks the service or the action, or its arguments are not a JSON
  // array.
  static std::optional<BridgeCall> parse(std::string_view url);
};

// Whether the URL has the bridge's scheme (letter case ignored).
bool isBridgeURL(std::string_view url);

// The value as a JavaScript literal: JSON text, every character outside
// ASCII written as a \u escape (so U+2028 and U+2029 are safe in any
// engine), bytes that are not UTF-8 replaced by U+FFFD.
std::string javaScriptLiteral(const platform::Value& value);

// The script that delivers a result to the page's callback.
std::string callbackScript(std::string_view callbackId, bool success,
                           const platform::Value& message);

// Percent-encoding as the page's encodeURIComponent does it.
std::string encodeURIComponent(std::string_view text);

}  // namespace web
