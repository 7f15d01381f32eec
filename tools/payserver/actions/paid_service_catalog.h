// What the server offers and keeps for the paid services besides bank
// cards and travel: the e-voucher products by product type, the game
// top-up groups and their products, the status of card readers by PSAM
// number, and what paid orders bought (vouchers, shopping cards). The
// offers have built-in defaults that control commands replace
// (paid_service_control.h); a later record of an offer wins.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace records {
// The products of one e-voucher type; key: the product type ("JD" ...);
// value {"returnCode", "returnMsg", "records": [{productName, unitprice,
// productNo, productType}]}.
inline constexpr const char* kVoucherCatalog = "voucherCatalog";
// The game top-up groups (key kGameGroupsKey) or the products of one
// group (key: the group's cardid); value {"list": [...]}.
inline constexpr const char* kGameCatalog = "gameCatalog";
// What the reader-fee check answers for a PSAM number (the key); value
// {flag, branchname, termDevType2, branchremark, describe}.
inline constexpr const char* kPsamStatus = "psamStatus";
// A voucher bought; owner: the buyer; key: its product type; value
// {bizTrackNo, amount, cardNo, cardPass, ysdate, ystime, productNo, productName},
// its number and password kept sealed (bank_card_numbers.h).
inline constexpr const char* kVoucher = "voucher";
// The shopping cards of one paid order; owner: the buyer; key: the
// order's track number; value {ysdate, ystime, records: [{cardno,
// cardpws, expiretime}]}, each card's number and password kept sealed.
inline constexpr const char* kShoppingCards = "shoppingCards";
}  // namespace records

// The key of the game groups among the game offers.
extern const char* const kGameGroupsKey;

// The service merchants whose paid orders buy something kept here.
inline constexpr std::string_view kVoucherMerchant = "0007000001";
inline constexpr std::string_view kShoppingCardsMerchant = "0012000001";

// The offer of a voucher type: the built-in one unless a record replaced it.
platform::Value voucherCatalog(const Model& model, const std::string& productType);
// The game groups, or the products of a group (nothing for an unknown group).
platform::Value gameGroups(const Model& model);
std::optional<platform::Value> gameProducts(const Model& model, const std::string& cardid);
// What the reader-fee check knows of a PSAM; nothing for an unknown one.
std::optional<platform::Value> psamStatus(const Model& model, const std::string& psamid);

// The name of the product a voucher order names (its orderDesc, of the
// type in its orderRemark), as the catalog has it; the product number when
// the catalog has no such product.
std::string voucherProductName(const Model& model, const Order& order);

// The price in fen of the voucher an order of the voucher merchant buys
// (the product numbered by its description, of the type in its remark);
// nothing when the catalog has no such product.
std::optional<std::int64_t> voucherPrice(const Model& model, const Order& order);

// The track number of a shopping-card order as its receipt names it.
std::string shoppingCardTrackNo(const std::string& orderId);

// What a paid order of these services bought (a voucher, shopping cards)
// is kept, and what the order did goes into `effect` (its kind and the
// account, card or page order it was for). False for an order of another
// service.
bool recordPaidServiceEffect(const ActionContext& context, const Order& order, platform::Value& effect);

// The actions.
Answer quqiGetProductNo(ActionContext& context);
Answer quqiGetHisRecords(ActionContext& context);
Answer gameRecharge(ActionContext& context);
Answer gameRechargeSmallQuery(ActionContext& context);
Answer qkGetPsamStatus(ActionContext& context);
Answer ofkmOrderDetailInfo(ActionContext& context);

}  // namespace payserver
