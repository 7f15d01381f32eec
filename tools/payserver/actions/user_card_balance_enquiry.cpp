// The balance of one of the signed-in user's prepaid cards (`cardIdx` and
// `cardTag` name it): `cardIdx`, `cardNo`, `cardAlias` and `balance` in fen.
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

Answer userCardBalanceEnquiry(ActionContext& c) {
  PrepaidCard card;
  if (auto refused = findUsersPrepaidCard(c, card)) return *refused;
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {{"cardIdx", std::to_string(card.cardIdx)},
              {"cardNo", card.cardNo},
              {"cardAlias", card.cardAlias},
              {"balance", std::to_string(card.balance)}};
  return a;
}

}  // namespace payserver
