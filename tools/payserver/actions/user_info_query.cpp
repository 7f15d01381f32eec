// The signed-in user's information, as JSON data with `result` and
// `resultBean` (no bean when `result` refuses).
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer userInfoQuery(ActionContext& c) {
  const User& user = *c.user;
  if (c.has("mobileNo") && c.field("mobileNo") != user.mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  platform::Value bean = {
      {"mobileNo", user.mobileNo}, {"userName", user.userName},         {"realName", user.realName},
      {"certType", user.certType}, {"certPid", user.certPid},           {"email", user.email},
      {"userType", user.userType}, {"authenFlag", user.authenFlag},     {"remark", user.remark},
      {"vipCert", user.vipCert},   {"userIdentify", user.userIdentify},
  };
  // The query itself succeeds; a frozen account is refused in `result`.
  platform::Value data =
      user.acctStatus == "1"
          ? platform::Value{{"result",
                             {{"resultCode", std::string(codes::kAccountFrozen)},
                              {"message", "账户已冻结，请联系客服"}}}}
          : platform::Value{{"result", {{"resultCode", "0000"}, {"message", "查询成功"}}},
                            {"resultBean", bean}};
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = data.dump();
  return a;
}

}  // namespace payserver
