// The goods payment order: what a goods payment puts into the current
// order before the checkout (card payment only, signed by the buyer, the
// goods order's number as `c2corderid`). The order confirmation and the
// order detail fill it alike.
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kGoodsMerchantId = "0002000002";
inline constexpr const char* kGoodsProductId = "0000000002";

// `amount` in fen is both amounts; the seller's number is the description.
void fillGoodsPaymentOrder(std::int64_t amount, const std::string& sellerPhone,
                           const std::string& goodsOrderNo);
