/*
 * Lets tests seed and list gift packs, and credits the packs that have fallen due. A seeded pack
 * is built field by field from the JSON object and stored only when every field has passed, so a
 * refusal leaves the book untouched. Amounts arrive as yuan text and are kept as whole fen.
 * creditDueGiftPacks() turns an instant into a day in the given zone and leaves the selection of
 * packs to the book.
 */
#include "tools/payserver/gift_pack_control.h"

#include <cmath>
#include <cstdint>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"

namespace payserver {

namespace {

// "12.50", "12.5" or "12" yuan as fen; nothing for any other text.
std::optional<std::int64_t> giftYuanToFen(const std::string& yuan) {
  std::size_t point = yuan.find('.');
  std::string whole = yuan.substr(0, point);
  std::string cents = point == std::string::npos ? "" : yuan.substr(point + 1);
  auto digits = [](const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
  };
  // Twelve digits of yuan stay far within 64 bits after the multiplication by 100, and std::stoll
  // cannot throw on what passes here. Signs, blanks, "12." and ".50" are refused.
  if (whole.empty() || whole.size() > 12 || !digits(whole) || cents.size() > 2 || !digits(cents) ||
      (point != std::string::npos && cents.empty()))
    return std::nullopt;
  while (cents.size() < 2) cents += "0";
  // For "12.5" the cents were padded to "50", so this gives 12 * 100 + 50 = 1250 fen.
  return std::stoll(whole) * 100 + std::stoll(cents);
}

HttpReply listGiftPacks(const ControlContext& bank, const platform::Value&,
                        const platform::Value&) {
  platform::Value packs = platform::Value::array();
  for (const auto& pack : bank.model.giftPacks().all()) {
    platform::Value entry = toJson(pack);
    // toJson() leaves the order out, as it shows a pack the way the gift lists do, so it is added
    // here for the tests.
    entry["orderId"] = pack.orderId;
    packs.push_back(entry);
  }
  return controlReply(200, {{"ok", true}, {"giftPacks", packs}});
}

HttpReply seedGiftPack(const ControlContext& bank, const platform::Value& given,
                       const platform::Value&) {
  if (!given.is_object()) return controlError("giftPack must be an object");
  GiftPack pack;
  // Maps each JSON key to the member it fills. Keys that are not given leave the defaults of
  // GiftPack, such as status "1" and an amount of 0.
  const std::pair<const char*, std::string*> texts[] = {
      {"bagid", &pack.bagid},
      {"orderId", &pack.orderId},
      {"sender", &pack.sender},
      {"recever", &pack.recever},
      {"giftpicid", &pack.giftpicid},
      {"sendworid", &pack.sendworid},
      {"status", &pack.status},
      {"sendbagdate", &pack.sendbagdate},
      {"sendbagtime", &pack.sendbagtime},
      {"openbagdate", &pack.openbagdate},
      {"openbagtime", &pack.openbagtime},
      {"planonintoaccountdate", &pack.planonintoaccountdate}};
  for (const auto& [key, value] : given.items()) {
    if (key == "bagamount") {
      // A JSON number is refused too, which keeps floating point out of the amount.
      auto fen = value.is_string() ? giftYuanToFen(value.get<std::string>()) : std::nullopt;
      if (!fen) return controlError("bagamount must be yuan as text, e.g. \"12.50\"");
      pack.amount = *fen;
      continue;
    }
    bool known = false;
    for (const auto& [name, slot] : texts) {
      if (key != name) continue;
      known = true;
      if (!value.is_string()) return controlError(key + " must be text");
      *slot = value.get<std::string>();
    }
    // Refusing unknown keys makes a misspelt field in a test fail at once instead of being dropped
    // silently.
    if (!known) return controlError("unknown gift-pack field " + key);
  }
  if (pack.bagid.empty()) return controlError("a gift pack needs a bagid");
  bank.model.giftPacks().putGiftPack(pack);
  return controlReply(200, {{"ok", true}, {"giftPack", toJson(pack)}});
}

constexpr ControlCommand kGiftPackCommands[] = {
    {"get", ControlTakes::Text, "giftPacks", listGiftPacks},
    {"giftPack", ControlTakes::Anything, {}, seedGiftPack},
};

}  // namespace

std::span<const ControlCommand> giftPackCommands() { return kGiftPackCommands; }

void creditDueGiftPacks(Model& model, double instant, const std::string& timeZone) {
  // Every request asks, many in a second: each thread keeps the day of the
  // last second it formatted (a day starts on a whole second), and the
  // same second in the same zone is not formatted again.
  struct LastDay {
    double second = std::nan("");  // none yet: equal to no second
    std::string timeZone;
    std::string day;
  };
  thread_local LastDay last;
  // Instants 100.2 and 100.9 both give 100, so the second one reuses the day already formatted.
  const double second = std::floor(instant);
  if (second != last.second || timeZone != last.timeZone)
    last = {second, timeZone, platform::formatDate(instant, "yyyyMMdd", timeZone)};
  // Asked even when the day came from the cache, since a pack may have been opened or seeded since
  // the last request.
  model.giftPacks().creditGiftPacks(last.day);
}

}  // namespace payserver
