// The vouchers of one product type the signed-in user bought on the days
// from `beginDate` to `endDate` ("yyyyMMdd"), newest first, as JSON data:
// the voucher service's `code` ("00" served) and `msg`, and `records`
// [{bizTrackNo, amount, cardNo, cardPass (Base64), ysdate, ystime}] (kept
// sealed; a voucher whose sealed number or password no longer opens is
// left out, as one not found). The voucher service refuses ("01") days
// that are not days, an end before the start, and a range longer than 92
// days.
#include <algorithm>

#include "platform/foundation/date_format.h"
#include "tools/payserver/actions/gift_packs.h"
#include "tools/payserver/actions/paid_service_catalog.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/bank_card_numbers.h"

namespace payserver {

namespace {

constexpr double kLongestVoucherRangeDays = 92;

Answer voucherServiceAnswer(const ActionContext& c, const char* code, const char* msg,
                            platform::Value records = platform::Value::array()) {
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"code", code}, {"msg", msg}, {"records", std::move(records)}}.dump();
  return a;
}

}  // namespace

Answer quqiGetHisRecords(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  const std::string first = c.field("beginDate");
  const std::string last = c.field("endDate");
  if (!isGiftDay(first) || !isGiftDay(last)) return voucherServiceAnswer(c, "01", "查询日期有误");
  if (first > last) return voucherServiceAnswer(c, "01", "结束日期不能早于开始日期");
  const double span = *platform::parseDate(last, "yyyyMMdd", "UTC") - *platform::parseDate(first, "yyyyMMdd", "UTC");
  if (span > kLongestVoucherRangeDays * 86400) return voucherServiceAnswer(c, "01", "查询区间不能超过92天");

  auto bought = c.model.records().serviceRecords(records::kVoucher, c.user->mobileNo, c.field("productType"));
  std::reverse(bought.begin(), bought.end());
  platform::Value list = platform::Value::array();
  for (const auto& record : bought) {
    const std::string day = platform::stringOf(record.value, "ysdate");
    if (day < first || day > last) continue;
    // A voucher whose number or password the bank can no longer read is
    // not listed: it has nothing to show.
    if (bank_cards::holdsUnreadable(record.kind, record.value)) continue;
    platform::Value voucher = platform::Value::object();
    for (const char* name : {"bizTrackNo", "amount", "cardNo", "cardPass", "ysdate", "ystime"})
      voucher[name] = platform::stringOf(record.value, name);
    list.push_back(voucher);
  }
  return voucherServiceAnswer(c, "00", "查询成功", list);
}

}  // namespace payserver
