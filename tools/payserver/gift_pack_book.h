// The book of gift packs: money paid for another mobile number, opened
// by its recipient and credited on its planned day. Safe to call from the
// request threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tools/payserver/book.h"

namespace payserver {

// A gift pack: money paid for another mobile number by a payment of the
// gift-pack merchant. The recipient opens it and is credited on its
// planned day. Days are "yyyyMMdd", times "HHmmss".
struct GiftPack {
  std::string bagid;
  std::string orderId;  // the payment's order
  std::string sender;
  std::string recever;
  std::int64_t amount = 0;   // fen
  std::string giftpicid;     // the design's number; empty without one
  std::string sendworid;     // the wish
  std::string status = "1";  // "1" sent, "2" opened, "3" credited
  std::string sendbagdate;
  std::string sendbagtime;
  std::string openbagdate;  // empty until opened
  std::string openbagtime;
  std::string planonintoaccountdate;
};

// How an opening of a gift pack went.
enum class GiftOpening { Opened, OpenedAndCredited, UnknownPack, AlreadyOpened };

class GiftPackBook : protected Book {
 public:
  static void createTables(const Schema& schema);

  explicit GiftPackBook(StateFiles& files) : Book(files) {}

  // Gift packs. A pack is added, or replaced by its `bagid`.
  void putGiftPack(const GiftPack& pack);
  std::optional<GiftPack> giftPack(const std::string& bagid) const;
  // Every pack, oldest first.
  std::vector<GiftPack> all() const;
  // The packs the user sent (or received) on the days from `firstDay` to
  // `lastDay`, newest first.
  std::vector<GiftPack> giftPacksSent(const std::string& mobileNo, const std::string& firstDay,
                                      const std::string& lastDay) const;
  std::vector<GiftPack> giftPacksReceived(const std::string& mobileNo, const std::string& firstDay,
                                          const std::string& lastDay) const;
  // The recipient opens an unopened pack on `day` at `time`; a pack whose
  // planned day has come is credited at once. Only the recipient may open
  // it (anyone else is told there is no such pack); a refusal changes nothing.
  GiftOpening openGiftPack(const std::string& bagid, const std::string& recipient,
                           const std::string& day, const std::string& time);
  // Credits each opened pack whose planned day is `today` or earlier to its
  // recipient's balance (status "3"); answers how many.
  int creditGiftPacks(const std::string& today);
};

// The pack as the gift lists show it: texts, the amount in yuan.
platform::Value toJson(const GiftPack& pack);

}  // namespace payserver
