// The signed-in user's account balance, in fen.
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer tivoxAcctEnquiry(ActionContext& c) {
  const User& user = *c.user;
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {
      {"acctType", c.field("acctType")},
      {"availableAmt", std::to_string(user.balance)},
      {"cashAvailableAmt", std::to_string(user.cashBalance)},
  };
  return a;
}

}  // namespace payserver
