// What a card reader of the given PSAM number (`psamid`) owes: `flag` (its
// kind: "1" or "3" owes a fee), `branchname` (where it came from),
// `termDevType2` (the fee in fen), `branchremark` (the seller's phone) and
// `describe`. A reader the server does not know owes nothing ("0").
#include "tools/payserver/actions/paid_service_catalog.h"

namespace payserver {

Answer qkGetPsamStatus(ActionContext& c) {
  const std::string psamid = c.field("psamid");
  if (psamid.empty()) return c.answer(codes::kBadField, "缺少字段: psamid");
  auto status = psamStatus(c.model, psamid);
  Answer a = c.answer(codes::kOk, "查询成功");
  if (!status) {
    a.fields = {{"flag", "0"}, {"describe", "未查询到该终端的收款信息"}};
    return a;
  }
  for (const char* name : {"flag", "branchname", "termDevType2", "branchremark", "describe"})
    a.fields.emplace_back(name, platform::stringOf(*status, name));
  return a;
}

}  // namespace payserver
