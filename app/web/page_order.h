// What the mall and partner pages share when a page hands the app an order
// to pay.
#pragma once

#include <cstdint>
#include <optional>

// The alert shown when the page's order belongs to another user than the
// one signed in.
inline constexpr const char* kOtherUsersOrderTitle = "订单异常";
inline constexpr const char* kOtherUsersOrderMessage =
    "当前订单不是您提交的，您无法支付。\n请重新选择该商品后并提交支付！";

// The amount as whole fen ("%0.0f"); nothing when it is no finite amount
// that fits.
std::optional<std::int64_t> wholeFen(double fen);
