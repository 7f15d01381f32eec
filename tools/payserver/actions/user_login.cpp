// Sign-in: checks the login password and opens a new session. A number
// without an account is answered as a wrong password is, and its tries
// count and lock alike (UserBook::checkPassword): the answer does not tell
// who has an account. A text that is no mobile number is refused before
// anything is compared or kept.
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer userLogin(ActionContext& c) {
  std::string mobileNo = c.field("mobileNo");
  if (mobileNo.empty()) return c.answer(codes::kBadField, "请输入手机号码");
  if (!isMobileNumber(mobileNo)) return c.answer(codes::kBadField, "手机号码格式不正确");
  auto password = c.passwords.find("password");
  if (password == c.passwords.end()) return c.answer(codes::kBadField, "请输入登录密码");
  if (!password->second.ok) return c.answer(codes::kBadSecret, "登录密码无法解密");
  if (auto refused = refuseLoginPassword(c, mobileNo, password->second.password, "手机号码或登录密码错误"))
    return *refused;
  auto user = c.model.users().user(mobileNo);
  if (!user) return c.answer(codes::kWrongPassword, "手机号码或登录密码错误");

  std::string token = c.model.users().signIn(mobileNo);
  Answer a = c.answer(codes::kOk, "登录成功");
  a.fields = {
      {"mobileNo", user->mobileNo},     {"token", token},
      {"authenFlag", user->authenFlag}, {"certPid", user->certPid},
      {"certType", user->certType},     {"email", user->email},
      {"realName", user->realName},     {"userName", user->userName},
      {"userType", user->userType},
  };
  return a;
}

}  // namespace payserver
