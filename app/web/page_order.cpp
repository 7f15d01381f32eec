/*
 * Converts a page's amount to whole fen and words the already-paid notice.
 */
#include "app/web/page_order.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "server/models/yuan_amount.h"

std::optional<std::int64_t> wholeFen(double fen) {
  // The bound lies below the 64-bit limit of about 9.22e18, so strtoll cannot overflow.
  if (!std::isfinite(fen) || std::fabs(fen) >= 9.0e18) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%0.0f", fen);
  return std::strtoll(text, nullptr, 10);
}

std::string pageOrderPaidText(const std::string& pageOrder, std::int64_t fen) {
  return "订单" + pageOrder + "（￥" + yuanTextOfFen(fen) + "）已支付成功，无需再次支付";
}
