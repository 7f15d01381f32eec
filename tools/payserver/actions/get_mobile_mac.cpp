// Sends a text-message code to `mobileNo` with the template `appType`.
// Registration ("UserRegister") asks for a number that has no account yet;
// the other templates for the number of an existing account. A code of the
// balance payment ("TivoxAcctPay"), the withdrawal ("TivoxCash") or the
// password change ("UserUpdatePwd") confirms what a signed-in member does:
// it goes only to the signed-in member's own number. The code goes to the
// outbox (the member's phone) and is kept hashed for the action of its
// template, which checks it later; it never travels in the answer.
//
// Each template has its own pace (CodeBook::sendMobileMac), so that codes
// asked without a session (registration, recovery), which anyone may ask
// for any number, never spend what a signed-in member's payment needs.
// Those come at most one every six minutes: a member's phone gets at most
// ten of them an hour whoever asks, and there is no hourly budget for a
// stranger to spend; a code lives five minutes, so that the member holds a
// live code (whoever asked for it) or waits at most a minute for the next.
// A signed-in member's codes come one a minute, at most thirty unused
// within an hour (the application's code button cannot ask more often).
// None is sent of a template whose codes wrong tries keep void.
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace {

struct CodePurpose {
  std::string_view appType;
  bool signedIn;  // only to the signed-in member's own number
  MobileMacPace pace;
  const char* tooSoonDesc;
};

constexpr const char* kAMinuteDesc = "获取验证码过于频繁，请60秒后再试";
constexpr const char* kSixMinutesDesc = "获取验证码过于频繁，请6分钟后再试";

constexpr CodePurpose kCodePurposes[] = {
    {"UserRegister", false, {6 * 60, 0}, kSixMinutesDesc},
    {"RetrievePassword", false, {6 * 60, 0}, kSixMinutesDesc},
    {"UserUpdatePwd", true, {60, 30}, kAMinuteDesc},
    {"TivoxAcctPay", true, {60, 30}, kAMinuteDesc},
    {"TivoxCash", true, {60, 30}, kAMinuteDesc},
};

const CodePurpose* codePurpose(const std::string& appType) {
  for (const auto& purpose : kCodePurposes) {
    if (purpose.appType == appType) return &purpose;
  }
  return nullptr;
}

}  // namespace

void getMobileMacAhead(ActionContext& c) {
  if (codePurpose(c.field("appType"))) c.newCode = CodeBook::newMobileMac();
}

Answer getMobileMac(ActionContext& c) {
  std::string mobileNo = c.field("mobileNo");
  if (!isMobileNumber(mobileNo)) return c.answer(codes::kBadField, "手机号码格式不正确");
  std::string type = c.field("appType");
  const CodePurpose* purpose = codePurpose(type);
  if (!purpose) return c.answer(codes::kBadField, "appType 无效");
  const bool registering = type == "UserRegister";
  const bool known = c.model.users().user(mobileNo).has_value();
  if (registering && known) return c.answer(codes::kBadField, "该手机号码已注册");
  if (!registering && !known) return c.answer(codes::kUnknownUser, "该手机号码未注册");
  if (purpose->signedIn) {
    const std::string* phone = c.envelope.attribute("phone");
    const std::string* token = c.envelope.attribute("token");
    auto session = c.model.users().session(phone ? *phone : "", token ? *token : "");
    if (!session) return c.answer(codes::kSessionExpired, "登录已失效，请重新登录");
    if (session->mobileNo != mobileNo) return c.answer(codes::kBadField, "手机号码与登录用户不符");
  }
  switch (c.model.codes().sendMobileMac(mobileNo, type, purpose->pace, c.newCode ? &*c.newCode : nullptr)) {
    case MobileMacSend::Sent:
      break;
    case MobileMacSend::TooSoon:
      return c.answer(codes::kTooManyMobileMacs, purpose->tooSoonDesc);
    case MobileMacSend::TooMany:
      return c.answer(codes::kTooManyMobileMacs, "获取验证码次数过多，请1小时后再试");
    case MobileMacSend::Voided:
      return c.answer(codes::kWrongMobileMac, kMobileMacsVoidedDesc);
  }
  return c.answer(codes::kOk, "验证码已发送，请注意查收短信");
}

}  // namespace payserver
