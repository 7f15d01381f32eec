// The signed-in user's senior certification as the server keeps it, as
// JSON data: `message` {resultCode, message} and `seniorRealNameAuth`
// {account: the credit-card number on file, vipCert}.
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer seniorRealNameAuth(ActionContext& c) {
  const User& user = *c.user;
  if (c.has("mobileNo") && c.field("mobileNo") != user.mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  platform::Value data = {
      {"message", {{"resultCode", "0000"}, {"message", "查询成功"}}},
      {"seniorRealNameAuth", {{"account", c.model.readers().seniorCard(user.mobileNo)}, {"vipCert", user.vipCert}}},
  };
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = data.dump();
  return a;
}

}  // namespace payserver
