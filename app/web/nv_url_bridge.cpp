/*
 * Builds the scripts of a bridge between a page and the application and reads the page's requests.
 * The injected script gives the page a qkpay object whose methods pass JSON text to js2native,
 * which loads it as the address of a short-lived iframe. isBridgeURL recognises such an address by
 * its scheme, parseRequest turns it into a function name and an argument, and callScript makes the
 * script for a call into the page.
 */
#include "app/web/nv_url_bridge.h"

#include <cstdio>

#include "platform/foundation/value.h"
#include "server/url_encoding_additions.h"

namespace {

// The text of one qkpay method, calling js2native with the request.
std::string methodScript(const NVURLBridge::PageMethod& m) {
  // The object is left open after "argument": so that each case can add its value and the closing
  // brace. None sends null; Raw joins the parameter in unquoted, so it must already be JSON text.
  const std::string head = "{\"function\":\"" + m.function + "\",\"argument\":";
  const std::string param = m.parameter.empty() ? "arg" : m.parameter;
  switch (m.argument) {
    case NVURLBridge::Argument::None:
      return m.method + ": function() { js2native('" + head + "null}'); }";
    case NVURLBridge::Argument::Raw:
      return m.method + ": function(" + param + ") { js2native('" + head + "' + " + param +
             " + '}'); }";
    case NVURLBridge::Argument::Quoted:
      return m.method + ": function(" + param + ") { js2native('" + head + "\"' + " + param +
             " + '\"}'); }";
  }
  return {};
}

}  // namespace

std::string NVURLBridge::injectionScript(const std::vector<PageMethod>& methods) {
  std::string page = "var qkpay = {\n";
  for (std::size_t i = 0; i < methods.size(); ++i) {
    page += "  " + methodScript(methods[i]) + (i + 1 < methods.size() ? ",\n" : "\n");
  }
  page +=
      "};\n"
      "function js2native(arg) {\n"
      "  var iframe = document.createElement('iframe');\n"
      "  iframe.src = '" +
      std::string(kRequestPrefix) +
      "' + arg;\n"
      "  iframe.style.display = 'none';\n"
      "  document.body.appendChild(iframe);\n"
      "  iframe.parentNode.removeChild(iframe);\n"
      "  iframe = null;\n"
      "}\n";
  // The text travels as a string literal into a script element, which makes qkpay and js2native
  // globals of the page although the wrapper is a function. Without a head nothing is added.
  return "(function() {\n"
         "  var script = document.createElement('script');\n"
         "  script.type = 'text/javascript';\n"
         "  script.text = " +
         javaScriptString(page) +
         ";\n"
         "  var head = document.getElementsByTagName('head')[0];\n"
         "  if (head) head.appendChild(script);\n"
         "})();";
}

// Compares the scheme alone, ignoring ASCII case: "NVURL:x" passes, "nvurls:x" fails on its
// length.
bool NVURLBridge::isBridgeURL(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  static constexpr std::string_view kScheme = "nvurl";
  if (scheme.size() != kScheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = scheme[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

bool NVURLBridge::parseRequest(std::string_view url, std::string& function,
                               platform::Value& argument) {
  // Decoding comes before parsing, because the JSON's quotes can arrive percent-encoded in an
  // address.
  auto text = URLDecodedString(url);
  if (!text) return false;
  const std::string prefix = kRequestPrefix;
  for (auto at = text->find(prefix); at != std::string::npos; at = text->find(prefix, at)) {
    text->erase(at, prefix.size());
  }
  auto request = platform::parseJson(*text);
  if (!request || !request->is_object()) return false;
  const platform::Value* name = platform::member(*request, "function");
  if (!name || !name->is_string()) return false;
  // The outputs are written after the last check, so a false result leaves them as they were.
  function = name->get<std::string>();
  const platform::Value* arg = platform::member(*request, "argument");
  argument = arg ? *arg : platform::Value();
  return true;
}

std::string NVURLBridge::javaScriptString(std::string_view text) {
  std::string out = "'";
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\'': out += "\\'"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
      continue;
    }
    // U+2028 and U+2029 end a line inside older engines' string literals.
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // The three UTF-8 bytes become one escape: i moves by 2 and the loop adds the third step.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
  out += "'";
  return out;
}

// The function text goes in as it stands and the text becomes its one string argument: "done" with
// "it's" gives done('it\'s').
std::string NVURLBridge::callScript(std::string_view function, std::string_view text,
                                    bool semicolon) {
  std::string script(function);
  script += "(" + javaScriptString(text) + ")";
  if (semicolon) script += ";";
  return script;
}
