// Recovery of a forgotten login password, without a session: the number
// must belong to a user, the code must be the last one sent to it for
// "RetrievePassword", the identity number must be the user's and, when a
// real name is given, so must the name. The new password arrives as a
// login-password block (made for the phone "0000" when nobody is signed
// in) and replaces the old one, using the code up; a password locked by
// wrong tries is free again. Every session of the account ends: whoever is
// signed in, perhaps with the forgotten password, signs in again with the
// new one.
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer retrievePassword(ActionContext& c) {
  std::string mobileNo = c.field("mobileNo");
  if (!isMobileNumber(mobileNo)) return c.answer(codes::kBadField, "手机号码格式不正确");
  auto user = c.model.user(mobileNo);
  if (!user) return c.answer(codes::kUnknownUser, "用户不存在");
  auto password = c.passwords.find("newPassword");
  if (password == c.passwords.end()) return c.answer(codes::kBadField, "请填写新密码");
  if (!password->second.ok) return c.answer(codes::kBadSecret, "登录密码无法解密");
  if (platform::text::utf16Length(password->second.password) < 6)
    return c.answer(codes::kBadField, "密码不能少于6位");
  if (auto refused = refuseMobileMac(c, mobileNo, "RetrievePassword")) return *refused;
  if (user->certPid.empty() || c.field("certPid") != user->certPid)
    return c.answer(codes::kBadField, "证件号码与注册信息不符");
  std::string realName = c.field("realName");
  if (!realName.empty() && realName != user->realName)
    return c.answer(codes::kBadField, "姓名与注册信息不符");
  std::string problem;
  if (!c.model.putUser({{"mobileNo", mobileNo}, {"password", password->second.password}}, &problem))
    return c.answer(codes::kBadField, "修改失败: " + problem);
  c.model.spendMobileMac(mobileNo, "RetrievePassword");
  c.model.endOtherSessions(mobileNo, {});
  return c.answer(codes::kOk, "密码已重置");
}

}  // namespace payserver
