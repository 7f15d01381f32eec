// Removes one bank card, by its cardIdx, from the signed-in user's cards.
// An index that is not one of the user's cards is refused.
#include "tools/payserver/actions/service_records.h"

namespace payserver {

Answer bankCardUnBind(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  auto cardIdx = readRecordNumber(c.field("cardIdx"));
  if (!cardIdx || !c.model.records().removeServiceRecord(records::kBankCard, *cardIdx, c.user->mobileNo))
    return c.answer(codes::kBadField, "该卡不存在或已解绑");
  return c.answer(codes::kOk, "解绑成功");
}

}  // namespace payserver
