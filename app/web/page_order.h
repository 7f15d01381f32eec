// What the mall and partner pages share when a page hands the app an order
// to pay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The alert shown when the page's order belongs to another user than the
// one signed in.
inline constexpr const char* kOtherUsersOrderTitle = "订单异常";
inline constexpr const char* kOtherUsersOrderMessage =
    "当前订单不是您提交的，您无法支付。\n请重新选择该商品后并提交支付！";

// What the checkout says, and does not pay, when a page orders again under
// its order number and for the amount an earlier order of that number was
// paid: "订单R1（￥0.50）已支付成功，无需再次支付".
std::string pageOrderPaidText(const std::string& pageOrder, std::int64_t fen);

// The amount as whole fen ("%0.0f"); nothing when it is no finite amount
// that fits.
std::optional<std::int64_t> wholeFen(double fen);
