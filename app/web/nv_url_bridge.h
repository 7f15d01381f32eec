// The page-to-native bridge's formats: the injected script that defines the
// page object `qkpay` and `js2native`, the "nvurl://?json=" requests the
// page sends, and the script calls that carry answers back to the page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/value_fwd.h"

class NVURLBridge {
 public:
  static constexpr const char* kRequestPrefix = "nvurl://?json=";

  // How a qkpay method hands its page argument to the request.
  enum class Argument {
    None,    // "argument":null
    Raw,     // the page's text inserted as it is (a JSON text)
    Quoted,  // the page's text between double quotes, not escaped
  };
  struct PageMethod {
    std::string method;    // name of the qkpay method
    std::string function;  // operation the request names
    Argument argument = Argument::None;
    std::string parameter = {};  // the method's parameter name
  };

  // The script that adds a script element defining qkpay (with these
  // methods) and js2native to the page's first head element.
  static std::string injectionScript(const std::vector<PageMethod>& methods);

  // Whether the URL's scheme is "nvurl".
  static bool isBridgeURL(std::string_view url);
  // Reads a bridge request out of its URL: unescapes it, drops every
  // "nvurl://?json=" and parses the rest. False when the text is not a
  // JSON object whose `function` member is a text; `argument` is null
  // when the request has none.
  static bool parseRequest(std::string_view url, std::string& function, platform::Value& argument);

  // The text as a single-quoted JavaScript string literal that evaluates
  // to exactly the text.
  static std::string javaScriptString(std::string_view text);
  // `function('<text>')`, with ";" after it when asked; the text reaches
  // the function unchanged.
  static std::string callScript(std::string_view function, std::string_view text, bool semicolon);
};
