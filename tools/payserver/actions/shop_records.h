// What the micro-shop's actions share: a user's one shop (made on first
// use), its goods with their pictures, and the goods orders between a
// buyer and a seller with their lines. Shop answers carry a second pair
// `code`/`value` in their JSON data besides respCode/respDesc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace shop {
// A user's shop; owner: the user; the record's number is its shopid.
inline constexpr const char* kShop = "shop";
// Goods of a shop; owner: the seller; key: the shopid; number: its id.
inline constexpr const char* kGoods = "goods";
// A goods order; owner: the buyer; key: its order number.
inline constexpr const char* kGoodsOrder = "goodsOrder";

// The merchant of goods payments (and of other collections: a payment of
// it names its goods order by `c2corderid`).
inline constexpr const char* kGoodsMerchantId = "0002000002";

// Order status codes.
inline constexpr const char* kWaiting = "2";
inline constexpr const char* kPaid = "3";
inline constexpr const char* kCancelled = "4";

// The goods fields a client reads, besides the id.
inline constexpr const char* kGoodsFields[] = {"commodityname", "commoditytype", "commodityprice",
                                               "commoditydescri"};
// The order fields the lists send (the detail adds paydate and paytime).
inline constexpr const char* kOrderFields[] = {
    "orderno",     "buyersno",  "sellerno", "commoditycount", "commoditypriceamount",
    "orderstatus", "orderdate", "ordertime"};
}  // namespace shop

// The user's shop, made with a default name when there is none yet.
ServiceRecord shopOf(Model& model, const std::string& mobileNo);
// Goods as the shop lists send them: `id` and the goods fields.
platform::Value goodsOnWire(const ServiceRecord& goods);
// The goods order with the number, if any.
std::optional<ServiceRecord> goodsOrderNamed(const Model& model, const std::string& orderNo);
// An order as the lists send it; with the payment moment for the detail.
platform::Value goodsOrderOnWire(const ServiceRecord& order, bool withPayment);

// A shop answer: respCode "0000" and the JSON data `code`, `value` and
// `data`'s members.
Answer shopAnswer(const ActionContext& c, std::string_view code, const std::string& value,
                  platform::Value data = platform::Value::object());

// Width and height of a picture that decodes wholly as a JPEG; nothing
// for anything else.
struct PictureSize {
  int width = 0;
  int height = 0;
};
std::optional<PictureSize> decodeJpeg(std::string_view bytes);

// "yyyyMMdd" and "HHmmss" of the server's clock in its time zone.
std::string shopDate(const Model& model);
std::string shopTime(const Model& model);

// After an accepted card or balance payment: the goods order that the
// request's `c2corderid` names, waiting and bought by the payer, becomes
// paid with the payment's date and time.
void markGoodsOrderPaid(const ActionContext& c);

}  // namespace payserver
