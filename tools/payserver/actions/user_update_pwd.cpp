// The signed-in user's change of the login password: the old password
// must be the user's (a wrong one counts among the password's wrong tries,
// UserBook::checkPassword), the code the last one sent to the user's number for
// "UserUpdatePwd"; both passwords arrive as login-password blocks. The new
// password replaces the old one and uses the code up; the session that
// changed it stays valid, the account's other sessions end.
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer userUpdatePwd(ActionContext& c) {
  const User& user = *c.user;
  if (c.has("mobileNo") && c.field("mobileNo") != user.mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  auto old = c.passwords.find("password");
  auto fresh = c.passwords.find("newPassword");
  if (old == c.passwords.end()) return c.answer(codes::kBadField, "请填写原密码");
  if (fresh == c.passwords.end()) return c.answer(codes::kBadField, "请填写新密码");
  if (!old->second.ok || !fresh->second.ok) return c.answer(codes::kBadSecret, "登录密码无法解密");
  if (auto refused = refuseLoginPassword(c, user.mobileNo, old->second.password, "原密码错误"))
    return *refused;
  if (platform::text::utf16Length(fresh->second.password) < 6)
    return c.answer(codes::kBadField, "密码不能少于6位");
  if (auto refused = refuseMobileMac(c, user.mobileNo, "UserUpdatePwd")) return *refused;
  c.model.users().setKeptPassword(user.mobileNo, keptPassword(c, "newPassword"));
  c.model.codes().spendMobileMac(user.mobileNo, "UserUpdatePwd");
  c.model.users().endOtherSessions(user.mobileNo, user.token);
  return c.answer(codes::kOk, "密码修改成功");
}

}  // namespace payserver
