// Real-name registration of the signed-in user: name, 18-character
// identity number and e-mail address are kept and the real-name status
// becomes "2" (pending review); the answer carries `authenFlag` and
// `realName`. A user whose registration is pending or verified is refused,
// the current `authenFlag` in the answer.
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer userUpdateInfo(ActionContext& c) {
  const User& user = *c.user;
  if (c.has("mobileNo") && c.field("mobileNo") != user.mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  if (hasRegisteredRealName(user)) {
    Answer a = c.answer(codes::kBadField, "已提交实名注册，请勿重复提交");
    a.fields = {{"authenFlag", user.authenFlag}};
    return a;
  }
  std::string realName = c.field("realName");
  std::string certPid = c.field("certPid");
  std::string email = c.field("email");
  if (realName.empty()) return c.answer(codes::kBadField, "请填写真实姓名");
  if (platform::text::utf16Length(certPid) != 18) return c.answer(codes::kBadField, "用户证件号码错误");
  if (email.find('@') == std::string::npos) return c.answer(codes::kBadField, "请填写正确的邮箱");
  std::string certType = c.field("certType");
  platform::Value fields = {
      {"mobileNo", user.mobileNo}, {"realName", realName},
      {"certPid", certPid},        {"email", email},
      {"certType", certType.empty() ? "01" : certType},
      {"authenFlag", "2"},         {"remark", ""},
  };
  std::string problem;
  auto stored = c.model.users().putUser(fields, &problem);
  if (!stored) return c.answer(codes::kBadField, "实名注册失败: " + problem);
  Answer a = c.answer(codes::kOk, "提交成功，请等待审核");
  a.fields = {{"authenFlag", stored->authenFlag}, {"realName", stored->realName}};
  return a;
}

}  // namespace payserver
