// Registration of a new wallet account: the number must have no account
// yet and must have been sent a registration code by "GetMobileMac"; the
// code given is the last one sent to it for "UserRegister" and is used up
// by the registration. The password arrives as a login-password block for
// the number being registered. The new user has a zero balance, no
// verified name and no session: the application signs in separately.
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer userRegister(ActionContext& c) {
  std::string mobileNo = c.field("mobileNo");
  if (!isMobileNumber(mobileNo)) return c.answer(codes::kBadField, "手机号码格式不正确");
  if (c.model.users().user(mobileNo)) return c.answer(codes::kBadField, "该手机号码已注册");
  auto password = c.passwords.find("password");
  if (password == c.passwords.end()) return c.answer(codes::kBadField, "请填写密码");
  if (!password->second.ok) return c.answer(codes::kBadSecret, "登录密码无法解密");
  if (platform::text::utf16Length(password->second.password) < 6)
    return c.answer(codes::kBadField, "密码不能少于6位");
  if (auto refused = refuseMobileMac(c, mobileNo, "UserRegister")) return *refused;
  std::string userName = c.field("userName");
  platform::Value fields = {
      {"mobileNo", mobileNo},
      {"userName", userName.empty() ? mobileNo : userName},
      {"certType", c.field("certType")},
      {"referrerMobileNo", c.field("referrerMobileNo")},
      {"authenFlag", "0"},
      {"balance", 0},
  };
  std::string problem;
  if (!c.model.users().putUser(fields, &problem)) return c.answer(codes::kBadField, "注册失败: " + problem);
  c.model.users().setKeptPassword(mobileNo, keptPassword(c, "password"));
  c.model.codes().spendMobileMac(mobileNo, "UserRegister");
  return c.answer(codes::kOk, "注册成功");
}

}  // namespace payserver
