// The signed-in user, whose real name is verified (status "3"), applies for
// senior certification with a credit-card number read on the card reader
// (`cardIdx`, at least 10 digits). The name and identity number must be
// those on file; the card number is kept
// and `vipCert` becomes "1" (in progress) until an operator decides.
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

Answer vipCertificat(ActionContext& c) {
  const User& user = *c.user;
  if (c.has("mobileNo") && c.field("mobileNo") != user.mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  if (user.authenFlag != "3") return c.answer(codes::kBadField, "实名认证通过后才能申请高级认证");
  if (user.vipCert == "1" || user.vipCert == "2") return c.answer(codes::kBadField, "已提交高级认证，请勿重复提交");
  if (c.field("realName") != user.realName || c.field("certPid") != user.certPid)
    return c.answer(codes::kBadField, "姓名或身份证号与实名信息不符");
  const std::string card = c.field("cardIdx");
  bool digits = card.size() >= 10;
  for (char ch : card) digits = digits && ch >= '0' && ch <= '9';
  if (!digits) return c.answer(codes::kBadField, "信用卡号不正确");
  std::string problem;
  if (!c.model.users().putUser({{"mobileNo", user.mobileNo}, {"vipCert", "1"}}, &problem))
    return c.answer(codes::kBadField, "提交失败: " + problem);
  c.model.readers().setSeniorCard(user.mobileNo, card);
  return c.answer(codes::kOk, "提交成功");
}

}  // namespace payserver
