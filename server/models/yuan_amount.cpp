/*
 * Reads and writes yuan text with integer arithmetic alone; reading tests for overflow before each
 * multiplication or addition that could exceed the range.
 */
#include "server/models/yuan_amount.h"

#include <limits>

namespace {

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::int64_t> fenFromYuanText(std::string_view yuan) {
  const std::size_t point = yuan.find('.');
  // Without a point, `point` is npos and substr takes the whole text.
  const std::string_view whole = yuan.substr(0, point);
  const std::string_view decimals =
      point == std::string_view::npos ? std::string_view() : yuan.substr(point + 1);
  if (!allDigits(whole)) return std::nullopt;
  if (point != std::string_view::npos && (decimals.size() > 2 || !allDigits(decimals)))
    return std::nullopt;

  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t fen = 0;
  for (char c : whole) {
    const int digit = c - '0';
    // Tests fen * 10 + digit <= kMax without computing it, since signed overflow is undefined.
    if (fen > (kMax - digit) / 10) return std::nullopt;
    fen = fen * 10 + digit;
  }
  if (fen > kMax / 100) return std::nullopt;
  fen *= 100;
  std::int64_t cents = 0;
  // Missing decimals count as zeros: "12.5" gives 5, then 50, so 1200 + 50 = 1250 fen.
  for (std::size_t i = 0; i < 2; ++i) cents = cents * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
  if (fen > kMax - cents) return std::nullopt;
  fen += cents;
  if (fen <= 0) return std::nullopt;
  return fen;
}

std::string yuanTextOfFen(std::int64_t fen) {
  const bool negative = fen < 0;
  // The magnitude as unsigned, so that the smallest value has one too.
  const std::uint64_t magnitude =
      negative ? ~static_cast<std::uint64_t>(fen) + 1 : static_cast<std::uint64_t>(fen);
  std::string cents = std::to_string(magnitude % 100);
  // Keeps the second place: 1205 fen leaves 5, written "05", for "12.05".
  if (cents.size() < 2) cents.insert(0, "0");
  return (negative ? "-" : "") + std::to_string(magnitude / 100) + "." + cents;
}
