// Changes the signed-in user's frequent passenger `linkManNum` (its CID)
// to the fields sent; another user's passenger or an unknown number is
// refused.
#include "tools/payserver/actions/service_records.h"

namespace payserver {

Answer updateLinkManInfo(ActionContext& c) {
  platform::Value record;
  if (auto refused = readLinkMan(c, record)) return *refused;
  auto cid = readRecordNumber(c.field("linkManNum"));
  auto stored = cid ? c.model.records().serviceRecord(records::kLinkMan, *cid) : std::nullopt;
  if (!stored || stored->owner != c.user->mobileNo) return c.answer(codes::kBadField, "常用联系人不存在");
  c.model.records().updateServiceRecord(records::kLinkMan, *cid, record);
  return c.answer(codes::kOk, "修改常用联系人成功");
}

}  // namespace payserver
