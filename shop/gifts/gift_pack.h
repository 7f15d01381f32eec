// A gift pack as the payment server lists it: one dictionary of texts
// (`bagid`, `status`, `bagamount`, `sender`, `recever`, `sendbagdate`,
// `sendbagtime`, `openbagdate`, `openbagtime`, `planonintoaccountdate`,
// `giftpicid`, `sendworid`), and the rules by which the gift screens show
// it. Members are read as texts: a number reads as its decimal text, null
// or a missing member as the empty text.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

namespace GiftPack {

// The member's text.
std::string field(const platform::Value& record, std::string_view key);

// `status` read as a whole number (a text that is no number reads as 0).
int status(const platform::Value& record);
// Opened: `status` "2" (opened) or "3" (credited).
bool isOpened(const platform::Value& record);

// Another user's mobile number: its first three characters, "****", then
// the characters from the eighth on. A number of fewer than seven
// characters shows its first three (or fewer) and "****".
std::string maskedMobile(std::string_view mobile);

// "yyyyMMdd" as "yyyy-MM-dd", "HHmmss" as "HH:mm:ss", and both together as
// "yyyy-MM-dd HH:mm:ss"; the empty text for a text that is no such date.
std::string dayText(const std::string& yyyyMMdd);
std::string timeText(const std::string& HHmmss);
std::string dayAndTimeText(const std::string& yyyyMMdd, const std::string& HHmmss);

// The design picture: "image<n+1>.png" for the `giftpicid` n, "image9.png"
// without one.
std::string designPicture(const platform::Value& record);
// The wish text: `sendworid`; without it the "GiftWords" entry of
// DataList.plist under the `giftpicid` text, or under "10" without one.
std::string wishText(const platform::Value& record);

// The pack's picture in the lists: "giftLogoOpen.png" when opened, else
// "giftLogo.png".
std::string packPicture(const platform::Value& record);
// The state of a received pack: 0 or 1 "未打开", 2 "已打开", 3 "已入账",
// anything else the empty text.
std::string receivedStateText(const platform::Value& record);

// The record as it is after its opening: a copy with `status` "2".
platform::Value opened(const platform::Value& record);

}  // namespace GiftPack
