#include "app/web/page_order.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/format.h"

std::optional<std::int64_t> wholeFen(double fen) {
  if (!std::isfinite(fen) || std::fabs(fen) >= 9.0e18) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%0.0f", fen);
  return std::strtoll(text, nullptr, 10);
}

std::string pageOrderPaidText(const std::string& pageOrder, std::int64_t fen) {
  return platform::format("订单%@（￥%0.2f）已支付成功，无需再次支付", pageOrder,
                          static_cast<double>(fen) / 100.0);
}
