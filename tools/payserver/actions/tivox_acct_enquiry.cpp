// The signed-in user's account balance, in fen (64-bit amounts).
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer tivoxAcctEnquiry(ActionContext& c) {
  const User& user = *c.user;
  if (user.acctStatus == "1") return c.answer(codes::kAccountFrozen, "账户已冻结，请联系客服");
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {
      {"acctType", c.field("acctType")},
      {"availableAmt", std::to_string(user.balance)},
      {"cashAvailableAmt", std::to_string(user.cashBalance)},
  };
  return a;
}

}  // namespace payserver
