// What the gift-pack actions share: the merchant whose payments become
// packs and who may receive one, the design codes of the app, and the
// listing of a user's packs by a range of days. Their answer codes are the
// bank's (codes::kUnknownPack, codes::kPackOpened).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/payserver/actions/actions.h"

namespace payserver {

// The service whose paid orders are gift packs.
inline constexpr std::string_view kGiftPackMerchant = "0002000007";

// The `giftpicid` of a pack whose design code the app sent as `blesstype`:
// the app shows a pack with the picture "image<giftpicid + 1>", so design
// n (0 to 11, the picture "image<n>") is n - 1, design 0 "-1". Empty for
// no code or an unknown one, which the app shows as design 9.
std::string giftPictureId(const std::string& blesstype);

// The day after a "yyyyMMdd" day; empty for a text that is no day.
std::string dayAfter(const std::string& yyyyMMdd);
// Whether the text is a "yyyyMMdd" day of the calendar.
bool isGiftDay(const std::string& yyyyMMdd);

// Why nobody could ever open the pack an order of the gift-pack merchant
// would make: its recipient (the order's description) is not a mobile
// number, or no account has that number. None for a recipient who can open
// it, and for an order of another merchant. Checked when the order is
// registered and again when it is paid, before any money moves.
PayRefusal giftRecipientRefusal(const Model& model, const Order& order);

// "KZGetSenderTradeInfo" and "KZGetRecverTradeInfo": the signed-in user's
// packs of `startDate` to `endDate` in `list`.
Answer giftPackList(ActionContext& context, bool sent);

}  // namespace payserver
