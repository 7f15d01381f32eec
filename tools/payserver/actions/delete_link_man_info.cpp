// Removes the signed-in user's frequent passenger `linkManNum` (its CID).
#include "tools/payserver/actions/service_records.h"

namespace payserver {

Answer deleteLinkManInfo(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  auto cid = readRecordNumber(c.field("linkManNum"));
  if (!cid || !c.model.records().removeServiceRecord(records::kLinkMan, *cid, c.user->mobileNo))
    return c.answer(codes::kBadField, "常用联系人不存在");
  return c.answer(codes::kOk, "删除成功");
}

}  // namespace payserver
