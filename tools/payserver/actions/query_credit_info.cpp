// Whether a credit card can be repaid in real time: `payMode` "01" for a
// card the server was told so of, "02" (not in real time) for any other.
// The bank keeps the numbers it was told of as keyed digests only: it
// compares them, and shows them to no one.
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/sealed_numbers.h"

namespace payserver {

Answer queryCreditInfo(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  const std::string accountNo = c.field("accountNo");
  if (accountNo.size() < 12 || accountNo.find_first_not_of("0123456789") != std::string::npos)
    return c.answer(codes::kBadField, "信用卡卡号错误");
  std::string payMode = "02";
  auto known =
      c.model.records().serviceRecords(records::kCreditPayMode, "", sealed_numbers::creditCardDigest(c.model, accountNo));
  if (!known.empty()) payMode = platform::stringOf(known.back().value, "payMode", "02");
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {{"payMode", payMode}};
  return a;
}

}  // namespace payserver
