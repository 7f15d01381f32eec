// The recipient opens a gift pack (`giftId`), naming its planned crediting
// day (`intoAccountTime`). Only the recipient may open it, once; the pack
// is credited on its planned day, at once when that day has come.
#include "tools/payserver/actions/gift_packs.h"

namespace payserver {

Answer qkOpenGiftBag(ActionContext& c) {
  for (const char* name : {"giftId", "mobileNo"}) {
    if (c.field(name).empty()) return c.answer(codes::kBadField, std::string("缺少字段: ") + name);
  }
  const User& user = *c.user;
  if (c.field("mobileNo") != user.mobileNo) return c.answer(codes::kBadField, "手机号码与登录用户不符");
  auto pack = c.model.giftPacks().giftPack(c.field("giftId"));
  // Somebody else's pack is no pack of this user's.
  if (!pack || pack->recever != user.mobileNo) return c.answer(codes::kUnknownPack, "礼包不存在");
  if (c.field("intoAccountTime") != pack->planonintoaccountdate)
    return c.answer(codes::kBadField, "入账日期与礼包不符");
  switch (c.model.giftPacks().openGiftPack(pack->bagid, user.mobileNo, c.field("transDate"), c.field("transTime"))) {
    case GiftOpening::UnknownPack:
      return c.answer(codes::kUnknownPack, "礼包不存在");
    case GiftOpening::AlreadyOpened:
      return c.answer(codes::kPackOpened, "礼包已打开");
    case GiftOpening::Opened:
    case GiftOpening::OpenedAndCredited:
      break;
  }
  auto opened = c.model.giftPacks().giftPack(pack->bagid);
  Answer a = c.answer(codes::kOk, "礼包打开成功");
  a.fields = {{"giftId", pack->bagid}, {"status", opened ? opened->status : "2"}};
  return a;
}

}  // namespace payserver
