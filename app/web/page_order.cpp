#include "app/web/page_order.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::optional<std::int64_t> wholeFen(double fen) {
  if (!std::isfinite(fen) || std::fabs(fen) >= 9.0e18) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%0.0f", fen);
  return std::strtoll(text, nullptr, 10);
}
