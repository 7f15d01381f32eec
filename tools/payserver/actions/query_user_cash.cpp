// Whether the signed-in user has registered a real name for withdrawals:
// the registered name under `realName` when so; without it otherwise.
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer queryUserCash(ActionContext& c) {
  const User& user = *c.user;
  if (c.has("mobileNo") && c.field("mobileNo") != user.mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  if (!hasRegisteredRealName(user)) return c.answer(codes::kOk, "未实名注册");
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {{"realName", user.realName}};
  return a;
}

}  // namespace payserver
