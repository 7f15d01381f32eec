// Gift packs come from payments of the gift-pack merchant: the payer is
// the sender, the order's description the recipient's number, which must be
// a member's (the sender's own number too). A pack is credited the day
// after it was sent, once its recipient has opened it.
#include "tools/payserver/actions/gift_packs.h"

#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"

namespace payserver {

namespace {

// The design codes the app sends, by design number (its "BlessType" list).
const char* const kGiftDesignCodes[] = {"design01", "design02", "design03", "design04",
                                        "design05", "design06", "design07", "design08",
                                        "design09", "design10", "design11", "design12"};

constexpr double kGiftDaySeconds = 86400;

}  // namespace

std::string giftPictureId(const std::string& blesstype) {
  for (std::size_t n = 0; n < std::size(kGiftDesignCodes); ++n) {
    // The app draws a pack's picture as "image<giftpicid + 1>".
    if (blesstype == kGiftDesignCodes[n]) return std::to_string(static_cast<int>(n) - 1);
  }
  return {};
}

bool isGiftDay(const std::string& yyyyMMdd) {
  if (!isDigits(yyyyMMdd, 8)) return false;
  auto day = platform::parseDate(yyyyMMdd, "yyyyMMdd", "UTC");
  // A day that only reads by rolling over (the 31st of April) is none.
  return day && platform::formatDate(*day, "yyyyMMdd", "UTC") == yyyyMMdd;
}

std::string dayAfter(const std::string& yyyyMMdd) {
  if (!isGiftDay(yyyyMMdd)) return {};
  auto day = platform::parseDate(yyyyMMdd, "yyyyMMdd", "UTC");
  return platform::formatDate(*day + kGiftDaySeconds, "yyyyMMdd", "UTC");
}

PayRefusal giftRecipientRefusal(const Model& model, const Order& order) {
  if (order.merchantId != kGiftPackMerchant) return PayRefusal::None;
  if (!isMobileNumber(order.orderDesc)) return PayRefusal::GiftRecipientNotMobile;
  if (!model.users().user(order.orderDesc)) return PayRefusal::GiftRecipientUnknown;
  return PayRefusal::None;
}

void recordGiftPack(const ActionContext& c, const Order& order) {
  if (order.merchantId != kGiftPackMerchant) return;
  GiftPack pack;
  pack.bagid = "GB" + order.orderId;
  pack.orderId = order.orderId;
  pack.sender = order.mobileNo;
  pack.recever = order.orderDesc;
  pack.amount = order.realAmt;
  pack.giftpicid = giftPictureId(c.field("blesstype"));
  pack.sendworid = c.field("sendword");
  pack.status = "1";
  pack.sendbagdate = c.field("transDate");
  pack.sendbagtime = c.field("transTime");
  pack.planonintoaccountdate = dayAfter(pack.sendbagdate);
  c.model.giftPacks().putGiftPack(pack);
}

Answer giftPackList(ActionContext& c, bool sent) {
  for (const char* name : {"startDate", "endDate", "mobileNo"}) {
    if (c.field(name).empty()) return c.answer(codes::kBadField, std::string("缺少字段: ") + name);
  }
  if (c.field("mobileNo") != c.user->mobileNo) return c.answer(codes::kBadField, "手机号码与登录用户不符");
  const std::string first = c.field("startDate");
  const std::string last = c.field("endDate");
  if (!isGiftDay(first) || !isGiftDay(last)) return c.answer(codes::kBadField, "日期格式错误");
  if (first > last) return c.answer(codes::kBadField, "结束日期不能早于开始日期");
  std::vector<GiftPack> packs = sent ? c.model.giftPacks().giftPacksSent(c.user->mobileNo, first, last)
                                     : c.model.giftPacks().giftPacksReceived(c.user->mobileNo, first, last);
  platform::Value list = platform::Value::array();
  for (const auto& pack : packs) list.push_back(toJson(pack));
  Answer a = c.answer(codes::kOk, "查询成功");
  a.jsonData = platform::Value{{"list", list}}.dump();
  return a;
}

}  // namespace payserver
