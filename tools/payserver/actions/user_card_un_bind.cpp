// Unbinds one of the signed-in user's prepaid cards (`cardIdx`, `cardTag`):
// it keeps its balance and may be bound again with its card password.
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

Answer userCardUnBind(ActionContext& c) {
  PrepaidCard card;
  if (auto refused = findUsersPrepaidCard(c, card)) return *refused;
  rebindPrepaidCard(c.model, card, "");
  return c.answer(codes::kOk, "解绑成功");
}

}  // namespace payserver
