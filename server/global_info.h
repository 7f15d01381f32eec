// GlobalInfo: the application's hub of small shared operations, all of
// them static. Grouped by area; each group is implemented in its own
// global_info_<area>.cpp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/value_fwd.h"

struct ifaddrs;
namespace net {
class Request;
}


class GlobalInfo {
 public:
  GlobalInfo() = delete;

  // ---- The connection (request_envelope.cpp, py_conn.cpp) ----

  // The root element of every request envelope: "RLPay".
  static std::string xmlRoot();
  // The same as PyConn::parseRequest.
  static std::optional<platform::Value> parseRequest(const std::shared_ptr<net::Request>& request);

  // ---- Digests and URL escaping (global_info_crypto.cpp) ----

  // MD5 of the text's bytes up to the first NUL, 32 upper-case hex digits.
  static std::string MD5(std::string_view str);
  // The first 8 digest bytes of MD5, 16 upper-case hex digits.
  static std::string MD5Eightbytes(std::string_view str);
  // Every space removed, then every UTF-8 byte percent-escaped ("%XX",
  // upper-case) except ASCII letters, digits and & ( ) - . ; = @ _.
  static std::string encodeurl(std::string_view str);

  // ---- Password and PIN encryption (global_info_crypto.cpp) ----

  // The server's public keys, PEM text of a SubjectPublicKeyInfo holding a
  // 1024-bit RSA key with exponent 65537. False, and the key configured
  // before kept, for any other text.
  static bool setPasswordPublicKey(std::string_view pem);
  static bool setCardPinPublicKey(std::string_view pem);
  // The block's bytes (up to the first NUL) RSA-encrypted under the password
  // key, resp. the card-PIN key, with PKCS#1 v1.5 type-2 padding from a
  // freshly seeded generator: 256 lower-case hex digits, or the empty text
  // when no key is configured or the block is longer than 117 bytes.
  static std::string EnCodeRegistPassword(std::string_view str);
  static std::string EnCodeCardPassword(std::string_view str);
  // Always the empty text.
  static std::string RSA(std::string_view str);

  // ---- DES and Base64 (global_info_crypto.cpp) ----

  // DES in ECB mode with PKCS#7 padding over the text's bytes, under the
  // key text's first 8 bytes (zero-padded when shorter); upper-case hex.
  static std::string Des(std::string_view str, std::string_view key);
  // Base64 with the standard alphabet and padding, no line breaks.
  static std::string encodeBase64WithData(platform::bytes::ByteView data);
  static std::string encodeBase64WithString(std::string_view str);
  // Nothing for text that is not Base64 (white space is skipped).
  static std::optional<platform::bytes::Bytes> decodeBase64WithString(std::string_view str);

  // ---- Device address, amounts, dates and settings (global_info_utilities.cpp) ----

  // The device's IPv4 address on its interface en0 or en1 (the interfaces
  // named by interfaceNames on this machine), dotted; the entry listed
  // last wins. "error" when there is none or the list cannot be read.
  static std::string getIPAddress();
  // The same walk over a given interface list.
  static std::string getIPAddress(const struct ifaddrs* list);
  // The machine's interface names standing for the phone's en0 and en1
  // (default "eth0" and "wlan0").
  static void setInterfaceNames(std::vector<std::string> names);
  static std::vector<std::string> interfaceNames();

  // An account, card, phone or identity number masked for display: texts
  // of up to 5 characters unchanged, otherwise the 4 characters before the
  // last 2 replaced with "****".
  static std::string mosaic(std::string_view str);
  // An amount typed in yuan: optionally "¥" first, at most two decimals,
  // at least 0.01 (or a whole yuan when there are no decimals), at most 10
  // integer digits, and no minus sign.
  static bool CheckMonyInput(std::string_view str);
  // The whole text matches the ICU regular expression (an invalid pattern
  // matches nothing).
  static bool Checkformate(std::string_view str, std::string_view Regexstr);

  // Dates are counted in the time zone "Asia/Shanghai".
  // Now plus the given number of whole days of 86400 s.
  static platform::TimeInterval theDateRelativeTodayWithInterval(long long days);
  // "星期日" ... "星期六" for the date's weekday.
  static std::optional<std::string> getWeekdayWithDate(platform::TimeInterval date);
  // Year (4 digits), month and day (2 digits) joined by the separator
  // ("-" when there is none).
  static std::string getStringWithDate(platform::TimeInterval date,
                                       std::optional<std::string_view> seperator = std::nullopt);

  // The value under the key in the settings file Documents/
  // "serverDataList.plist", read once per process (an unreadable file
  // reads as empty); null when there is none.
  static platform::Value getGFileObjectDictionaryByKey(std::string_view key);

  // ---- Resource lists and help texts (global_info_resources.cpp) ----

  // The province list of the user default "CityList", seeded once from the
  // resource "Cities.json" (its member "resultBean"); null when there is none.
  static platform::Value getProvinceList();
  // The "citys" of the first province whose "provinceCode" is the code; null when none.
  static platform::Value getCityList(std::string_view provinceCode);
  // The bank list of the user default "BankList"; null when there is none.
  static platform::Value getBankList();
  // The "bankName" of the first bank whose "bankId" is the identifier.
  static std::optional<std::string> getBankName(std::string_view bankId);
  // The help text under the key in the user default "HelpInfoList", each
  // escaped line break (backslash, r, backslash, n) turned into CR LF.
  static std::optional<std::string> getHelpInfo(std::string_view key);
};
