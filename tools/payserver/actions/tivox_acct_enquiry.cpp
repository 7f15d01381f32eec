// The signed-in user's account balance, in fen (64-bit amounts): the
// wallet's, or with `acctType` "01" the merged account's of prepaid cards
// (nothing of which may be withdrawn).
#include "tools/payserver/actions/actions.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

Answer tivoxAcctEnquiry(ActionContext& c) {
  const User& user = *c.user;
  if (user.acctStatus == "1") return c.answer(codes::kAccountFrozen, "账户已冻结，请联系客服");
  Answer a = c.answer(codes::kOk, "查询成功");
  if (c.field("acctType") == "01") {
    const std::int64_t merged = mergedAccountBalance(c.model, user.mobileNo);
    a.fields = {
        {"acctType", "01"}, {"availableAmt", std::to_string(merged)}, {"cashAvailableAmt", "0"}};
    return a;
  }
  a.fields = {
      {"acctType", c.field("acctType")},
      {"availableAmt", std::to_string(user.balance)},
      {"cashAvailableAmt", std::to_string(user.cashBalance)},
  };
  return a;
}

}  // namespace payserver
