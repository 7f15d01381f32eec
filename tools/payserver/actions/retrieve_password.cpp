// Recovery of a forgotten login password, without a session: the number
// must belong to a user, the identity number must be the user's and, when
// a real name is given, so must the name, and the code must be the last one
// sent to the number for "RetrievePassword". The new password arrives as a
// login-password block (made for the phone "0000" when nobody is signed
// in) and replaces the old one, using the code up; a password locked by
// wrong tries is free again. Every session of the account ends: whoever is
// signed in, perhaps with the forgotten password, signs in again with the
// new one.
//
// Anyone may send a recovery for any number, and the code goes to the
// member's phone, whoever asked for it. A wrong code counts as a try (five
// void the number's recovery codes for half an hour) only when the
// identity given is the member's: a stranger who does not know it cannot
// lock the member out of recovery. Its code is then looked at uncounted,
// and a wrong identity and a wrong code are answered alike, so that the
// answer tells a stranger neither whether the identity was right nor
// whether a guessed code was.
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer retrievePassword(ActionContext& c) {
  std::string mobileNo = c.field("mobileNo");
  if (!isMobileNumber(mobileNo)) return c.answer(codes::kBadField, "手机号码格式不正确");
  auto user = c.model.users().user(mobileNo);
  if (!user) return c.answer(codes::kUnknownUser, "用户不存在");
  auto password = c.passwords.find("newPassword");
  if (password == c.passwords.end()) return c.answer(codes::kBadField, "请填写新密码");
  if (!password->second.ok) return c.answer(codes::kBadSecret, "登录密码无法解密");
  if (platform::text::utf16Length(password->second.password) < 6)
    return c.answer(codes::kBadField, "密码不能少于6位");
  const std::string realName = c.field("realName");
  const bool identified = !user->certPid.empty() && c.field("certPid") == user->certPid &&
                          (realName.empty() || realName == user->realName);
  const MobileMacCheck code =
      c.model.codes().checkMobileMacCode(mobileNo, "RetrievePassword", c.field("mobileMac"), identified);
  if (code == MobileMacCheck::Wrong || (code == MobileMacCheck::Ok && !identified))
    return c.answer(codes::kWrongMobileMac, "证件号码、姓名或短信验证码有误");
  if (auto refused = mobileMacRefusal(c, code)) return *refused;
  c.model.users().setKeptPassword(mobileNo, keptPassword(c, "newPassword"));
  c.model.codes().spendMobileMac(mobileNo, "RetrievePassword");
  c.model.users().endOtherSessions(mobileNo, {});
  return c.answer(codes::kOk, "密码已重置");
}

}  // namespace payserver
