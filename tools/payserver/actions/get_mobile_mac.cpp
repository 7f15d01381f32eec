// Sends a text-message code to `mobileNo` with the template `appType`.
// Registration ("UserRegister") asks for a number that has no account yet;
// the other templates ("RetrievePassword", "UserUpdatePwd",
// "TivoxAcctPay", "TivoxCash") for the number of an existing account. A
// code of the balance payment ("TivoxAcctPay") or of the withdrawal
// ("TivoxCash") confirms the wallet's money leaving: it goes only to the
// signed-in user's own number. The code is kept by the model for the action
// of its template, which checks it later; it never travels in the answer.
// A number is sent codes only so often (Model::sendMobileMac), and none of
// a template whose codes wrong tries keep void.
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer getMobileMac(ActionContext& c) {
  std::string mobileNo = c.field("mobileNo");
  if (!isMobileNumber(mobileNo)) return c.answer(codes::kBadField, "手机号码格式不正确");
  std::string type = c.field("appType");
  const bool registering = type == "UserRegister";
  const bool moneyLeaving = type == "TivoxAcctPay" || type == "TivoxCash";
  if (!registering && !moneyLeaving && type != "RetrievePassword" && type != "UserUpdatePwd")
    return c.answer(codes::kBadField, "appType 无效");
  const bool known = c.model.user(mobileNo).has_value();
  if (registering && known) return c.answer(codes::kBadField, "该手机号码已注册");
  if (!registering && !known) return c.answer(codes::kUnknownUser, "该手机号码未注册");
  if (moneyLeaving) {
    const std::string* phone = c.envelope.attribute("phone");
    const std::string* token = c.envelope.attribute("token");
    auto session = c.model.session(phone ? *phone : "", token ? *token : "");
    if (!session) return c.answer(codes::kSessionExpired, "登录已失效，请重新登录");
    if (session->mobileNo != mobileNo) return c.answer(codes::kBadField, "手机号码与登录用户不符");
  }
  switch (c.model.sendMobileMac(mobileNo, type)) {
    case MobileMacSend::Sent:
      break;
    case MobileMacSend::TooSoon:
      return c.answer(codes::kTooManyMobileMacs, "获取验证码过于频繁，请60秒后再试");
    case MobileMacSend::TooMany:
      return c.answer(codes::kTooManyMobileMacs, "获取验证码次数过多，请1小时后再试");
    case MobileMacSend::Voided:
      return c.answer(codes::kWrongMobileMac, kMobileMacsVoidedDesc);
  }
  return c.answer(codes::kOk, "验证码已发送，请注意查收短信");
}

}  // namespace payserver
