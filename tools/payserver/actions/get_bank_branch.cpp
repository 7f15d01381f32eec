// The branches of a bank (`bankId`) in a city (`bankCityId`) of a province
// (`bankProvinceId`) whose names hold `condition` (all of them for an empty
// one), a page of kBranchPage from `offset` on, as JSON data: `resultBean`
// [{bankId (the branch's), bankName (its name)}] and `summary` {isLast "1"
// on the last page, else "0"; total} and `result` [{resultCode "0000",
// message}].
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/bank_directory.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

namespace {
constexpr std::size_t kBranchPage = 10;
}

Answer getBankBranch(ActionContext& c) {
  auto branches = branchesIn(c.field("bankId"), c.field("bankProvinceId"), c.field("bankCityId"));
  if (!branches) return c.answer(codes::kBadField, "银行或地区不存在");
  auto offset = readRecordNumber(c.field("offset"));
  if (!offset) return c.answer(codes::kBadField, "查询范围错误");
  const std::string condition = c.field("condition");
  std::vector<const BankBranch*> matching;
  for (const auto& branch : *branches) {
    if (branch.branchName.find(condition) != std::string::npos) matching.push_back(&branch);
  }
  platform::Value rows = platform::Value::array();
  const auto first = static_cast<std::size_t>(*offset);
  for (std::size_t i = first; i < matching.size() && rows.size() < kBranchPage; ++i)
    rows.push_back({{"bankId", matching[i]->branchId}, {"bankName", matching[i]->branchName}});
  const bool last = first + kBranchPage >= matching.size();
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"result", listResult()},
                               {"resultBean", rows},
                               {"summary", {{"isLast", last ? "1" : "0"},
                                            {"total", std::to_string(matching.size())}}}}
                   .dump();
  return a;
}

}  // namespace payserver
