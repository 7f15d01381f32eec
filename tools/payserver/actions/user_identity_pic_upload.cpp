// The identity photographs of the signed-in user: the portrait (`pic`) and
// both sides of the identity card (`pidImg`, `pidAntiImg`), each Base64 of
// a JPEG with its sign, the upper-case hexadecimal MD5 of the JPEG bytes.
// Accepted pictures put the real-name status to "2" (pending review),
// answered as `authenFlag`, except for a user already verified ("3", or
// "6", which the withdrawal and shop gates accept alike), whose new
// pictures keep the status; a picture that does not decode, is no JPEG or
// does not match its sign is refused with `authenFlag` "1" (retake) and
// the status stays.
#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace {

// What is wrong with the picture under `field` and its sign, if anything.
std::optional<std::string> identityPictureProblem(const ActionContext& c, const char* field,
                                                  const char* signField, const char* what) {
  auto jpeg = platform::bytes::base64Decode(c.field(field));
  if (!jpeg || jpeg->empty()) return std::string(what) + "图片数据无效";
  const bool isJpeg = jpeg->size() > 4 && (*jpeg)[0] == 0xFF && (*jpeg)[1] == 0xD8 &&
                      (*jpeg)[jpeg->size() - 2] == 0xFF && (*jpeg)[jpeg->size() - 1] == 0xD9;
  if (!isJpeg) return std::string(what) + "图片不是JPEG格式";
  if (platform::bytes::hexEncode(platform::bytes::md5(*jpeg), true) != c.field(signField))
    return std::string(what) + "图片签名错误";
  return std::nullopt;
}

}  // namespace

Answer userIdentityPicUpload(ActionContext& c) {
  const User& user = *c.user;
  if (c.has("mobileNo") && c.field("mobileNo") != user.mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  struct Picture {
    const char* field;
    const char* sign;
    const char* what;
  };
  for (const Picture& p : {Picture{"pic", "picSign", "头像"}, Picture{"pidImg", "pidImgSign", "身份证正面"},
                           Picture{"pidAntiImg", "pidAntiImgSign", "身份证反面"}}) {
    if (auto problem = identityPictureProblem(c, p.field, p.sign, p.what)) {
      Answer a = c.answer(codes::kBadField, *problem);
      a.fields = {{"authenFlag", "1"}};
      return a;
    }
  }
  const bool verified = user.authenFlag == "3" || user.authenFlag == "6";
  std::string problem;
  auto stored =
      c.model.users().putUser({{"mobileNo", user.mobileNo}, {"authenFlag", verified ? user.authenFlag : "2"}}, &problem);
  if (!stored) return c.answer(codes::kBadField, "上传失败: " + problem);
  if (c.log) (*c.log)["contacts"] = c.field("contacts");
  Answer a = c.answer(codes::kOk, "上传成功");
  a.fields = {{"authenFlag", stored->authenFlag}};
  return a;
}

}  // namespace payserver
