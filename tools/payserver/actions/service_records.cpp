/*
 * Turns stored records into the JSON the client reads, and the client's texts into checked
 * numbers. The readers return nothing for text they do not accept, so callers test the result
 * first. Amounts are whole fen inside and yuan text only on the wire.
 */
#include "tools/payserver/actions/service_records.h"

#include <charconv>
#include <limits>

namespace payserver {

platform::Value bankCardOnWire(const ServiceRecord& record) {
  platform::Value card = platform::Value::object();
  card["cardIdx"] = std::to_string(record.id);
  for (const char* name : kBankCardFields) card[name] = platform::stringOf(record.value, name);
  // Comes after the copy, so that this remark replaces the stored one.
  if (mustBindAgain(record)) {
    card["remark"] = kBindAgainRemark;
    card["bindAgain"] = "1";
  }
  return card;
}

bool mustBindAgain(const ServiceRecord& record) {
  return record.kind == records::kBankCard && platform::has(record.value, "accountNoUnreadable");
}

platform::Value linkManOnWire(const ServiceRecord& record) {
  platform::Value man = platform::Value::object();
  man["CID"] = std::to_string(record.id);
  for (const char* name : kLinkManFields) man[name] = platform::stringOf(record.value, name);
  return man;
}

std::optional<std::int64_t> readRecordNumber(const std::string& text) {
  // Eighteen digits always fit in 64 bits, so the conversion below cannot overflow and its result
  // goes unchecked.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::int64_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

std::optional<std::int64_t> yuanToFen(std::string_view yuan) {
  const std::size_t point = yuan.find('.');
  std::string_view whole = yuan.substr(0, point);
  std::string_view cents = point == std::string_view::npos ? std::string_view() : yuan.substr(point + 1);
  auto digits = [](std::string_view s) {
    // Twelve digits of yuan stay below 10^14 fen, far inside 64 bits. "5." is refused because its
    // decimals are empty.
    return !s.empty() && s.size() <= 12 && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(whole) || (point != std::string_view::npos && (!digits(cents) || cents.size() > 2)))
    return std::nullopt;
  std::int64_t fen = 0;
  for (char c : whole) fen = fen * 10 + (c - '0');
  fen *= 100;
  // A single decimal counts tens of fen: "553.5" gives 55300 + 50 = 55350.
  if (!cents.empty()) fen += (cents[0] - '0') * 10 + (cents.size() > 1 ? cents[1] - '0' : 0);
  if (fen <= 0) return std::nullopt;
  return fen;
}

std::string fenToYuan(std::int64_t fen) {
  std::string cents = std::to_string(fen % 100);
  // 55305 leaves 5, padded to "05" for "553.05".
  if (cents.size() < 2) cents.insert(0, "0");
  return std::to_string(fen / 100) + "." + cents;
}

std::optional<Answer> checkOwnMobile(const ActionContext& c) {
  if (c.field("mobileNo") != c.user->mobileNo) return c.answer(codes::kBadField, "手机号码与登录用户不符");
  return std::nullopt;
}

}  // namespace payserver
