// The signed-in user's information, as JSON data with `result` and
// `resultBean` (no bean when `result` refuses). With `transType` "01" it is
// the lookup of a payee by mobile number instead: any registered number,
// answered with the payee's registered name only.
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace {

// A payer sees the name the payee registered with, and nothing of the
// payee's identity.
Answer payeeLookup(ActionContext& c) {
  if (c.field("mobileNo").empty()) return c.answer(codes::kBadField, "缺少字段: mobileNo");
  auto payee = c.model.users().user(c.field("mobileNo"));
  platform::Value data =
      payee ? platform::Value{{"result", {{"resultCode", "0000"}, {"message", "查询成功"}}},
                              {"resultBean", {{"realName", payee->realName}}}}
            : platform::Value{{"result",
                               {{"resultCode", std::string(codes::kUnknownUser)},
                                {"message", "用户不存在"}}}};
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = data.dump();
  return a;
}

}  // namespace

Answer userInfoQuery(ActionContext& c) {
  if (c.field("transType") == "01") return payeeLookup(c);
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
