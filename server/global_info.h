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
#include "platform/ui/geometry.h"

struct ifaddrs;
namespace net {
class Request;
}
namespace ui {
class ApplicationDelegate;
class Label;
class View;
struct Color;
struct Font;
}  // namespace ui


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

  // Date texts in Shanghai time, more of them.
  // The current time as 14 digits, "yyyyMMddHHmmss".
  static std::string getCurrentTime();
  // "HHmm" as "HH:mm"; the empty text for anything but four digits.
  static std::string changeTimeString(std::string_view str);
  // "yyyy-MM-dd" followed by a blank and the weekday ("2024-05-06 星期一");
  // the empty text for any other text.
  static std::string convertDateString(std::string_view str);
  // The date in the LDML pattern.
  static std::string getStringWithData(platform::TimeInterval date, std::string_view format);
  // The date in the pattern, a blank, "周" and the weekday's last character
  // ("05-06 周一").
  static std::string getIncludeWeekdayStringWithDate(platform::TimeInterval date,
                                                     std::string_view format);
  // The text read with the pattern; nothing when it does not match.
  static std::optional<platform::TimeInterval> getDateWithString(std::string_view str,
                                                                 std::string_view formate);
  // The date moved by whole days of 86400 s.
  static platform::TimeInterval theDateRelativeGivenDayWithInterval(long long days,
                                                                     platform::TimeInterval date);

  // Amounts. Yuan with at most two decimals ("12.5", ".5", "12.") as fen,
  // zero-padded to 12 digits ("000000001250"); the empty text for more
  // decimals, a sign, anything but digits and one ".", or more than 12
  // digits of fen.
  static std::string converYuantoFen(std::string_view yuan);
  // Fen (decimal digits, leading zeros and a minus sign allowed) as yuan
  // with two decimals ("1250" gives "12.50", "5" gives "0.05"); the empty
  // text for anything else.
  static std::string converFenToYuan(std::string_view fen);

  // The value under the key in the settings file Documents/
  // "serverDataList.plist", read once per process; null when there is none.
  // Read as the user defaults are: a file that cannot be read is moved
  // aside ("serverDataList.plist.unreadable" ...) and reads as empty, an
  // entry that cannot be read costs only itself (a copy of the file is put
  // aside), and a file that could not be put aside is never written over.
  static platform::Value getGFileObjectDictionaryByKey(std::string_view key);
  // Writes the value under the key into the settings file (atomically) and
  // into the values read from it. Nothing for a null value, for a value
  // nested deeper than kMaxValueDepth (it could not be read back), or for a
  // key already there unless `Change`. Answers whether it was written.
  static bool setGFileObjectDictionaryByValue(const platform::Value& value, std::string_view KEY,
                                              bool Change);
  // Forgets the values read from the settings file: the next lookup reads
  // the file again.
  static void dealloc();
  // The flight-booking partner's address: "JPORDER_DORMAIN_KEY" of the
  // settings file, else the partner's fixed address.
  static std::string getAirticketDomain();
  // The airline of a two-character code ("CA" gives "国航"); nothing for
  // an unknown code.
  static std::optional<std::string> getPlaneCompanyNameAccoringCode(std::string_view code);

  // Values kept in the user defaults: an array under "GLOBAL_ARRAY" (a
  // value that is not an array is not stored), and any value by key (null
  // removes it). Each write is flushed at once.
  static void setGolbalArrayData(const platform::Value& array);
  static platform::Value getGolbalArrayData();
  static void saveData(std::string_view key, const platform::Value& content);
  static platform::Value loadData(std::string_view key);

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

  // ---- Interface helpers (global_info_interface.cpp) ----

  // The tags of the hint bar and of its label.
  static constexpr int kHintBarTag = 9876;
  static constexpr int kHintLabelTag = 9877;
  // A light-grey bar with the message in a centred white 14-point label,
  // put into `view` below `belowSubView` (on top when that is not one of
  // its subviews). It slides in over 0.3 s at `frame` and, 3 s after it is
  // in, slides out and goes. A bar already in the view gives way to it.
  // On the main thread.
  static void showHintMessage(const std::string& message, ui::Rect frame,
                              const std::shared_ptr<ui::View>& withView,
                              const std::shared_ptr<ui::View>& belowSubView);
  // The same, put above (or below) the sibling view.
  static void showHintMessage(const std::string& message, ui::Rect frame,
                              const std::shared_ptr<ui::View>& withView,
                              const std::shared_ptr<ui::View>& slibingView, bool above);
  // Slides the view's hint bar out (0.3 s) and removes it.
  static void hideHintMessageView(const std::shared_ptr<ui::View>& view);

  // A label on a clear background; with a shadow of half-transparent black
  // one point below the text when `hasShadow`.
  static std::shared_ptr<ui::Label> newLabelWithFrame(ui::Rect frame, const std::string& text,
                                                      const ui::Color& textColor, const ui::Font& font,
                                                      int tag, bool hasShadow);

  // "iphone_hotel_APP Store_<CFBundleVersion>": the source the hotel
  // partner is told.
  static std::string gethotelSource();
  // The application's delegate.
  static std::shared_ptr<ui::ApplicationDelegate> delegate();
};
