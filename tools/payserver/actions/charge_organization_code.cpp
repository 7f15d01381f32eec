// The billing companies of a bill type (`bill_type`, the keys of the
// application's bill types): JSON data {result {resultCode, message},
// resultBean [{code, name, clength, cmoney, cdate}]}. Each company tells
// how its bill codes are built: their length, and where the amount in fen
// and the billing period stand ("first-last", counted from 0). A type
// without companies answers resultCode "0001".
#include "tools/payserver/actions/bills_and_fines_records.h"

namespace payserver {

Answer chargeOrganizationCode(ActionContext& c) {
  platform::Value companies = billCompanies(c.model, c.field("bill_type"));
  platform::Value result = companies.empty()
                               ? platform::Value{{"resultCode", "0001"}, {"message", "暂不支持该缴费类型"}}
                               : platform::Value{{"resultCode", "0000"}, {"message", "查询成功"}};
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"result", result}, {"resultBean", companies}}.dump();
  return a;
}

}  // namespace payserver
