/*
 * Turns the raw members of a gift pack into the texts and picture names that the gift screens
 * show. The functions keep no state: they read the record through field, then map the text or pass
 * it to a converter of OrinViewController. A date that can't be converted ends as the empty text,
 * so callers need no error path.
 */
#include "shop/gifts/gift_pack.h"

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

namespace GiftPack {

namespace {

// The wish proposed for a pack that names no design.
constexpr const char* kGiftWordsWithoutDesign = "10";

}  // namespace

std::string field(const platform::Value& record, std::string_view key) {
  return platform::stringOf(record, key);
}

int status(const platform::Value& record) { return platform::text::intValue(field(record, "status")); }

bool isOpened(const platform::Value& record) {
  const std::string s = field(record, "status");
  return s == "2" || s == "3";
}

// Counts code points rather than bytes, so a character is not cut in half. "12345678901" gives
// "123****8901"; "12345" gives "123****", as the second loop starts past its end.
std::string maskedMobile(std::string_view mobile) {
  const auto characters = platform::text::codePoints(mobile);
  std::string out;
  for (std::size_t i = 0; i < characters.size() && i < 3; ++i) out += characters[i];
  out += "****";
  for (std::size_t i = 7; i < characters.size(); ++i) out += characters[i];
  return out;
}

std::string dayText(const std::string& yyyyMMdd) {
  return OrinViewController::stringToDateToStringFormat1(yyyyMMdd).value_or("");
}

std::string timeText(const std::string& HHmmss) {
  return OrinViewController::stringToTimeToString(HHmmss).value_or("");
}

std::string dayAndTimeText(const std::string& yyyyMMdd, const std::string& HHmmss) {
  return OrinViewController::stringToDateToString(yyyyMMdd, HHmmss).value_or("");
}

// A `giftpicid` of "0" gives "image1.png" and "8" gives "image9.png", the same picture as a pack
// without a design.
std::string designPicture(const platform::Value& record) {
  const std::string picture = field(record, "giftpicid");
  if (picture.empty()) return "image9.png";
  return platform::format("image%d.png", platform::text::intValue(picture) + 1);
}

// The sender's own words win over the list. The text stays empty when the list can't be read.
std::string wishText(const platform::Value& record) {
  std::string wish = field(record, "sendworid");
  if (!wish.empty()) return wish;
  std::string picture = field(record, "giftpicid");
  auto words = OrinViewController::getDataList("GiftWords");
  if (!words) return {};
  return platform::stringOf(*words, picture.empty() ? kGiftWordsWithoutDesign : picture);
}

std::string packPicture(const platform::Value& record) {
  return isOpened(record) ? "giftLogoOpen.png" : "giftLogo.png";
}

std::string receivedStateText(const platform::Value& record) {
  switch (status(record)) {
    case 0:
    case 1:
      return "未打开";
    case 2:
      return "已打开";
    case 3:
      return "已入账";
    default:
      return {};
  }
}

// A record that is no dictionary is replaced by an empty one, so that the member can be set; the
// record passed in stays as it was.
platform::Value opened(const platform::Value& record) {
  platform::Value copy = record.is_object() ? record : platform::Value::object();
  copy["status"] = "2";
  return copy;
}

}  // namespace GiftPack
