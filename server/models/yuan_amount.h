// Amounts the payment server writes in yuan as decimal text ("553.50"),
// read into whole fen exactly: no binary floating point on the way, so
// "0.53" is 53 fen and never 52.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The fen of a positive yuan amount written as digits with at most two
// decimals after a point ("12", "12.5", "0.53"). Nothing for any other
// text: empty, signed, blanks, a third decimal, a point without digits on
// both sides, zero, or more fen than a signed 64-bit count holds.
std::optional<std::int64_t> fenFromYuanText(std::string_view yuan);

// Whole fen as yuan with two decimals ("55350" -> "553.50", -5 -> "-0.05").
std::string yuanTextOfFen(std::int64_t fen);
