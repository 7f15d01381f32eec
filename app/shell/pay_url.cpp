/*
 * Turns pay URLs into the shared current order and builds such URLs. Each fill function parses the
 * URL, unescapes its values and writes them into ModelQKOrder's shared instance, with the mobile
 * number from the stored user info. Builder and reader agree through isEscaped: one encodes just
 * the bytes it names, the other decodes just those. The fill functions report no failure, so
 * payURLAmountFen is to be asked before them.
 */
#include "app/shell/pay_url.h"

#include <cctype>
#include <charconv>
#include <system_error>

#include "app/shell/url_parser.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_user_info.h"
#include "server/url_encoding_additions.h"

namespace {

constexpr const char* kSdkMerchantId = "0004000005";

// Gives -1 for a character that is no hexadecimal digit, which payURLUnescaped tests before it
// combines two digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" has to be in the set: the text "%26" travels as "%2526" and comes back as "%26", where an
// unescaped "%" would let it arrive as "&".
bool isEscaped(char c) { return c == '%' || c == '&' || c == '=' || c == '+' || c == ' '; }

// A value of the query: unescaped, empty when absent or empty.
std::string valueOf(const URLParser& parser, std::string_view name) {
  // Unescaping follows the parser's split, so an escaped "&" or "=" inside a value is not taken
  // for a separator.
  auto value = parser.valueForVariable(name);
  return value ? payURLUnescaped(*value) : std::string();
}

platform::Value payTypes() {
  return {{"0000000", "刷卡支付"}, {"0000001", "账户支付"}};
}

std::string sessionMobileNo() {
  return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
}

}  // namespace

std::string payURLEscaped(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isEscaped(c)) {
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      // "=" is 0x3D: the high half 3 and the low half 13 give "%3D".
      out += hex[byte >> 4];
      out += hex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string payURLUnescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text; a "%" or "%2" at its end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        char c = static_cast<char>(high * 16 + low);
        // "%41" would give "A", which is never escaped here, so its three characters are copied
        // unchanged.
        if (isEscaped(c)) {
          out += c;
          // With the loop's own step this passes the whole sequence, so a decoded "%" is not read
          // again.
          i += 2;
          continue;
        }
      }
    }
    out += text[i];
  }
  return out;
}

std::string payURLWithArguments(std::string_view scheme, std::string_view host,
                                const platform::Value& arguments) {
  std::string url = std::string(scheme) + "://" + std::string(host) + "/pay?";
  bool first = true;
  // Anything but an object adds no parts, and the URL ends at "/pay?".
  if (arguments.is_object()) {
    for (const auto& [name, value] : arguments.items()) {
      if (!first) url += '&';
      first = false;
      url += payURLEscaped(name) + '=' + payURLEscaped(platform::textOf(value));
    }
  }
  return url;
}

std::string urlSchemeOf(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string_view scheme = url.substr(0, colon);
  // A scheme is a letter followed by letters, digits, "+", "-" or ".".
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return {};
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return std::string(scheme);
}

std::string urlPathOf(std::string_view url) {
  std::string scheme = urlSchemeOf(url);
  std::string_view rest = url.substr(scheme.empty() ? 0 : scheme.size() + 1);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    auto slash = rest.find('/', 2);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  return std::string(rest);
}

bool isPayPath(std::string_view path) { return platform::text::trimCharacters(path, "/") == "pay"; }

std::optional<std::int64_t> payURLAmountFen(std::string_view url, std::string_view name) {
  const std::string value = valueOf(URLParser(url), name);
  // The digits test also refuses "-5", which from_chars would accept.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::int64_t fen = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), fen);
  // "9223372036854775808", one above the 64-bit maximum, fails with a range error; "000" parses
  // but is not above zero.
  if (error != std::errc() || end != value.data() + value.size() || fen <= 0) return std::nullopt;
  return fen;
}

void fillOrderFromSdkPayURL(std::string_view url) {
  URLParser parser(url);
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  order->setMerchantId(kSdkMerchantId);
  order->setMobileNo(sessionMobileNo());
  order->setProductId(valueOf(parser, "product_id"));
  order->setOrderAmount(payURLAmountFen(url, "total_fee").value_or(0));
  order->setOrderDesc(valueOf(parser, "out_trade_no"));
  order->setOrderRemark(valueOf(parser, "memo"));
  order->setFeeCode(valueOf(parser, "feeCode"));
  order->setPayTypeDics(payTypes());
}

void fillOrderFromAppPayURL(std::string_view url) {
  URLParser parser(url);
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  order->setMerchantId(valueOf(parser, "merchantId"));
  // The name is percent-encoded as a whole; a text that does not decode to
  // UTF-8 is kept as it came.
  auto name = parser.valueForVariable("merchantName");
  // valueOf would not do here, as it leaves sequences such as "%E4" undecoded.
  order->setMerchantName(name ? URLDecodedString(*name).value_or(payURLUnescaped(*name)) : "");
  order->setMobileNo(sessionMobileNo());
  order->setProductId(valueOf(parser, "productId"));
  order->setOrderAmount(payURLAmountFen(url, "orderAmt").value_or(0));
  order->setOrderDesc(valueOf(parser, "orderDesc"));
  order->setOrderRemark(valueOf(parser, "orderRemark"));
  order->setPayTypeDics(payTypes());
}
