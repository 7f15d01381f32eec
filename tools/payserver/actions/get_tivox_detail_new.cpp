// The signed-in user's transaction records (payments, withdrawals, merges
// of prepaid cards), newest first, ten a page: `offset` is the page number
// from 0. Money is yuan text. The second-level result is `code` ("0000")
// with its text `value`; `isLast` is "0" while more pages follow. JSON
// data: `resultBean`, the page's records.
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

namespace {

constexpr std::size_t kTradeRecordsPerPage = 10;

}  // namespace

Answer getTivoxDetailNew(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  Answer a = c.answer(codes::kOk, "查询成功");
  auto page = readRecordNumber(c.field("offset"));
  if (!page || *page > 100000) {
    a.fields = {{"code", "1001"}, {"value", "页码错误"}, {"isLast", "1"}};
    return a;
  }
  const auto all = tradeRecords(c.model, c.user->mobileNo);
  const std::size_t first = static_cast<std::size_t>(*page) * kTradeRecordsPerPage;
  platform::Value bean = platform::Value::array();
  for (std::size_t i = first; i < all.size() && bean.size() < kTradeRecordsPerPage; ++i)
    bean.push_back(all[i]);
  const bool last = first + kTradeRecordsPerPage >= all.size();
  a.fields = {{"code", "0000"}, {"value", "查询成功"}, {"isLast", last ? "1" : "0"}};
  a.jsonData = platform::Value{{"resultBean", bean}}.dump();
  return a;
}

}  // namespace payserver
