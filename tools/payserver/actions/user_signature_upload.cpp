// The cardholder's signature for an order about to be paid by card: the
// PNG as upper-case hex digits (`signPicAscii`) and its MD5 as 32
// upper-case hex digits (`picSign`).
#include "platform/foundation/bytes.h"
#include "tools/payserver/actions/actions.h"

namespace payserver {

namespace {

// Eight bytes, none of them NUL, so the view built from the literal holds the whole signature and
// its size() can serve as the length to compare.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// Lower-case digits and an empty text are refused here, before any decoding: "89AB" passes, "89ab"
// does not.
bool isUpperHex(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

}  // namespace

Answer userSignatureUpload(ActionContext& c) {
  for (const char* name : {"mobileNo", "merchantId", "orderId", "signPicAscii", "picSign"}) {
    if (c.field(name).empty()) return c.answer(codes::kBadField, std::string("缺少字段: ") + name);
  }
  if (c.field("mobileNo") != c.user->mobileNo)
    return c.answer(codes::kBadField, "手机号码与登录用户不符");
  auto order = c.model.orders().order(c.field("orderId"));
  // An order of another user gets the same answer as an unknown one, so the reply does not tell
  // that the order exists.
  if (!order || order->mobileNo != c.user->mobileNo) return c.answer(codes::kUnknownOrder, "订单不存在");
  if (order->merchantId != c.field("merchantId")) return c.answer(codes::kBadField, "商户与订单不符");
  if (order->status == "paid") return c.answer(codes::kOrderPaid, "订单已支付，请勿重复支付");

  std::string ascii = c.field("signPicAscii");
  std::string picSign = c.field("picSign");
  auto png = isUpperHex(ascii) ? platform::bytes::hexDecode(ascii) : std::nullopt;
  // The size is tested first, so that the eight bytes read for the comparison exist.
  if (!png || png->size() < kPngSignature.size() ||
      std::string_view(reinterpret_cast<const char*>(png->data()), kPngSignature.size()) != kPngSignature)
    return c.answer(codes::kBadSignatureImage, "签名图片格式错误");
  // The digest is taken over the decoded bytes, not over the hex text, and in upper case, so a
  // lower-case picSign never matches.
  std::string digest = platform::bytes::hexEncode(platform::bytes::md5(*png), true);
  if (picSign != digest) return c.answer(codes::kBadSignatureImage, "签名图片校验失败");

  // Kept are the digest and the size of the picture, not its bytes.
  c.model.signatures().putSignature({order->orderId, c.user->mobileNo, picSign, png->size()});
  Answer a = c.answer(codes::kOk, "签名上传成功");
  a.fields = {{"orderId", order->orderId}};
  return a;
}

}  // namespace payserver
