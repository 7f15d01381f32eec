// The built-in offers of the paid services, and what their paid orders
// bought and did.
#include "tools/payserver/actions/paid_service_catalog.h"

#include <algorithm>

#include "platform/foundation/bytes.h"
#include "platform/foundation/date_format.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {

using platform::Value;

// Builds one row of a voucher catalog. The price is text in yuan, which voucherPrice later turns
// into fen, so "19.9" is charged as 1990; the overload taking a Model looks such a row up by its
// productNo.
Value voucherProduct(const char* name, const char* price, const char* number, const char* type) {
  return {{"productName", name}, {"unitprice", price}, {"productNo", number}, {"productType", type}};
}

// Answers the whole reply for one product type, return code included. A type without built-in
// offers still gets an empty `records` array under code "00001", so a lookup of a product in it
// finds nothing and needs no special case.
Value builtInVoucherCatalog(const std::string& productType) {
  Value products = Value::array();
  if (productType == "JD") {
    products.push_back(voucherProduct("京东E卡50元", "50", "JD0050", "JD"));
    products.push_back(voucherProduct("京东E卡100元", "100", "JD0100", "JD"));
    products.push_back(voucherProduct("京东E卡200元", "200", "JD0200", "JD"));
  } else if (productType == "TC") {
    products.push_back(voucherProduct("天猫购物券20元", "19.9", "TC0020", "TC"));
    products.push_back(voucherProduct("天猫购物券50元", "49.5", "TC0050", "TC"));
  } else if (productType == "YHD") {
    products.push_back(voucherProduct("1号店购物卡50元", "50", "YHD0050", "YHD"));
    products.push_back(voucherProduct("1号店购物卡100元", "100", "YHD0100", "YHD"));
  } else if (productType == "CTRIP") {
    products.push_back(voucherProduct("携程旅行券100元", "100", "CT0100", "CTRIP"));
    products.push_back(voucherProduct("携程旅行券500元", "500", "CT0500", "CTRIP"));
  } else {
    return {{"returnCode", "00001"}, {"returnMsg", "暂无此类商品"}, {"records", Value::array()}};
  }
  return {{"returnCode", "00000"}, {"returnMsg", "查询成功"}, {"records", products}};
}

// All columns stay text, since `amounts` comes in two shapes: a list such as "1,2,5,10" or a span
// such as "10-1000".
Value gameRow(const char* cardid, const char* cardname, const char* othername, const char* pervalue,
              const char* accountdesc, const char* amounts) {
  return {{"cardid", cardid},       {"cardname", cardname},       {"othername", othername},
          {"pervalue", pervalue},   {"accountdesc", accountdesc}, {"amounts", amounts}};
}

// Each cardid here must have a branch in builtInGameProducts, or the group would be offered with
// no products behind it.
Value builtInGameGroups() {
  return Value::array({{{"cardid", "1001"}, {"cardname", "网易一卡通"}, {"proare", "全国通用"}},
                       {{"cardid", "1002"}, {"cardname", "盛大一卡通"}, {"proare", "全国通用"}}});
}

std::optional<Value> builtInGameProducts(const std::string& cardid) {
  if (cardid == "1001")
    return Value::array({gameRow("100101", "网易一卡通15元", "梦幻西游点卡", "15", "网易通行证", "1,2,5,10"),
                         gameRow("100102", "网易点数", "按点充值", "0.1", "网易通行证", "10-1000")});
  if (cardid == "1002")
    return Value::array({gameRow("100201", "盛大点券", "传奇世界", "1", "盛大通行证", "10,50,100")});
  return std::nullopt;
}

// The latest record of an offer; nothing when none replaced the built-in one.
std::optional<Value> latestOffer(const Model& model, const char* kind, const std::string& key) {
  // Offers belong to no user, so they are looked up under an empty owner.
  auto offers = model.records().serviceRecords(kind, "", key);
  if (offers.empty()) return std::nullopt;
  // Taking the last record lets a newer offer win, which rests on serviceRecords listing records
  // in the order they were added.
  return offers.back().value;
}

// `count` random decimal digits.
std::string randomDigits(std::size_t count) {
  // Drawn digit by digit into a string, so leading zeros survive and the length is exactly
  // `count`.
  std::string digits;
  for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + platform::bytes::randomUniform(10));
  return digits;
}

// The "yyyy-MM-dd" of the day a year after a "yyyyMMdd" day; empty for no day.
std::string dayAYearAfter(const std::string& yyyyMMdd) {
  // Parsing and formatting both use UTC, so adding whole days of 86400 seconds cannot shift the
  // date: "20230115" gives "2024-01-15".
  auto day = platform::parseDate(yyyyMMdd, "yyyyMMdd", "UTC");
  if (!day) return {};
  return platform::formatDate(*day + 365 * 86400.0, "yyyy-MM-dd", "UTC");
}

// Each shopping card is worth at most 100 yuan: an order buys one card per
// started 100 yuan, at most ten.
constexpr std::int64_t kShoppingCardFen = 10000;
constexpr std::int64_t kMostShoppingCards = 10;

// The product of the catalog that the voucher order names.
std::optional<Value> voucherProduct(const Model& model, const Order& order) {
  // Searches the catalog in force, so once a record replaces a type's offer, the built-in products
  // of that type can no longer be found. A replacement without a `records` array counts as having
  // no products.
  const Value catalog = voucherCatalog(model, order.orderRemark);
  if (const Value* products = platform::member(catalog, "records"); products && products->is_array()) {
    for (const auto& product : *products) {
      if (platform::stringOf(product, "productNo") == order.orderDesc) return product;
    }
  }
  return std::nullopt;
}

// The record's key is the product type from orderRemark, not the order's number, which is kept
// inside as bizTrackNo. cardPass holds the base64 text of eight digits, unlike the bare digits of
// a shopping card's cardpws.
void keepVoucher(const ActionContext& c, const Order& order) {
  Value voucher = {{"bizTrackNo", order.orderId},
                   {"amount", fenToYuan(order.realAmt)},
                   {"cardNo", "8800" + randomDigits(12)},
                   {"cardPass", platform::bytes::base64Encode(randomDigits(8))},
                   {"ysdate", c.field("transDate")},
                   {"ystime", c.field("transTime")},
                   {"productNo", order.orderDesc},
                   {"productName", voucherProductName(c.model, order)}};
  c.model.records().addServiceRecord(records::kVoucher, order.mobileNo, order.orderRemark, voucher);
}

void keepShoppingCards(const ActionContext& c, const Order& order) {
  const std::string ysdate = c.field("transDate");
  // Rounds up to whole cards: 25000 fen gives (25000 + 9999) / 10000 = 3, and exactly 10000 gives
  // 1. The clamp keeps at least one card for an amount of zero.
  const std::int64_t count =
      std::clamp<std::int64_t>((order.realAmt + kShoppingCardFen - 1) / kShoppingCardFen, 1, kMostShoppingCards);
  Value cards = Value::array();
  for (std::int64_t i = 0; i < count; ++i) {
    cards.push_back({{"cardno", "6688" + randomDigits(12)},
                     {"cardpws", randomDigits(6)},
                     {"expiretime", dayAYearAfter(ysdate)}});
  }
  // The date and time are kept just as the request sent them, because ofkmOrderDetailInfo compares
  // both as text before it shows the cards.
  c.model.records().addServiceRecord(records::kShoppingCards, order.mobileNo, shoppingCardTrackNo(order.orderId),
                           {{"ysdate", ysdate}, {"ystime", c.field("transTime")}, {"records", cards}});
}

}  // namespace

// Shares the key space of the groups' cardids under kGameCatalog, so no group may have this word
// as its cardid.
const char* const kGameGroupsKey = "groups";

Value voucherCatalog(const Model& model, const std::string& productType) {
  return latestOffer(model, records::kVoucherCatalog, productType).value_or(builtInVoucherCatalog(productType));
}

// A stored offer wraps its rows in "list", while the built-in groups are already the bare array;
// both leave here as the array.
Value gameGroups(const Model& model) {
  auto offer = latestOffer(model, records::kGameCatalog, kGameGroupsKey);
  return offer ? (*offer)["list"] : builtInGameGroups();
}

std::optional<Value> gameProducts(const Model& model, const std::string& cardid) {
  // The groups' own key would otherwise return the list of groups as if it were products, and an
  // empty key does not narrow the search to one group.
  if (cardid.empty() || cardid == kGameGroupsKey) return std::nullopt;
  if (auto offer = latestOffer(model, records::kGameCatalog, cardid)) return (*offer)["list"];
  return builtInGameProducts(cardid);
}

std::optional<Value> psamStatus(const Model& model, const std::string& psamid) {
  return latestOffer(model, records::kPsamStatus, psamid);
}

std::string voucherProductName(const Model& model, const Order& order) {
  auto product = voucherProduct(model, order);
  return product ? platform::stringOf(*product, "productName") : order.orderDesc;
}

// An empty result makes settlePayment refuse the order as unknown before money moves; otherwise
// the order's amount must equal this price.
std::optional<std::int64_t> voucherPrice(const Model& model, const Order& order) {
  auto product = voucherProduct(model, order);
  if (!product) return std::nullopt;
  return yuanToFen(platform::stringOf(*product, "unitprice"));
}

// Both the kept cards' key and the effect's bizTrackNo come from here, so they agree: order "123"
// gives "YS123".
std::string shoppingCardTrackNo(const std::string& orderId) { return "YS" + orderId; }

// Runs after the payment, on the order as read back then, because the cards and vouchers are made
// from its realAmt. `effect` arrives with the order's common fields; this adds the rest, and the
// caller stores it.
bool recordPaidServiceEffect(const ActionContext& c, const Order& order, Value& effect) {
  const std::string& merchant = order.merchantId;
  if (merchant == kVoucherMerchant) {
    effect["kind"] = "voucher";
    effect["productNo"] = order.orderDesc;
    effect["productType"] = order.orderRemark;
    keepVoucher(c, order);
  } else if (merchant == kShoppingCardsMerchant) {
    effect["kind"] = "shoppingCards";
    effect["bizTrackNo"] = shoppingCardTrackNo(order.orderId);
    keepShoppingCards(c, order);
  } else if (merchant == "0001000002" || merchant == "0003000001" || merchant == "0003000002" ||
             merchant == "0006000001") {
    // Alipay, Q coins, games, points: the account topped up.
    effect["kind"] = "topUp";
    effect["account"] = order.orderDesc;
    effect["remark"] = order.orderRemark;
  } else if (merchant == "0009000001" || merchant == "0011000001") {
    effect["kind"] = "readerFee";
    effect["posPhone"] = order.orderDesc;
  } else if (merchant == "0007000002" || merchant == "0003000008") {
    // The ATM and the fast transfer of the one-screen form.
    effect["kind"] = "transfer";
    effect["payeeCardNo"] = order.orderDesc;
    effect["payee"] = order.orderRemark;
  } else if (merchant == "0013000001" || merchant == "0008000001" || merchant == "0005000001") {
    // Lottery, e-shop, movie tickets: the partner page's order.
    effect["kind"] = "partnerOrder";
    effect["partnerOrderId"] = order.orderDesc;
    effect["partnerUser"] = order.orderRemark;
  } else {
    // `effect` is still untouched here, and the caller then records no paid effect for the order.
    return false;
  }
  return true;
}

}  // namespace payserver
