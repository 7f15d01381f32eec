// Adds goods to the signed-in user's shop `shopid`: name, type code,
// description, a unit price in fen above 0 and the picture `imgurl`
// (standard Base64 of a JPEG, which must decode).
#include "platform/foundation/bytes.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

Answer qkCommodityAdd(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  ServiceRecord own = shopOf(c.model, c.user->mobileNo);
  if (c.field("shopid") != std::to_string(own.id)) return c.answer(codes::kBadField, "店铺不存在");
  platform::Value goods = platform::Value::object();
  for (const char* name : shop::kGoodsFields) {
    std::string value = c.field(name);
    if (value.find_first_not_of(' ') == std::string::npos)
      return c.answer(codes::kBadField, std::string("缺少字段: ") + name);
    goods[name] = value;
  }
  auto price = readFen(c.field("commodityprice"));
  if (!price || *price <= 0) return c.answer(codes::kBadField, "商品价格错误");
  auto picture = platform::bytes::base64Decode(c.field("imgurl"));
  auto size = picture ? decodeJpeg(std::string_view(reinterpret_cast<const char*>(picture->data()),
                                                    picture->size()))
                      : std::nullopt;
  if (!size) return c.answer(codes::kBadField, "商品图片格式错误");
  goods["pictureWidth"] = size->width;
  goods["pictureHeight"] = size->height;
  goods["pictureBytes"] = static_cast<std::int64_t>(picture->size());
  ServiceRecord added =
      c.model.records().addServiceRecord(shop::kGoods, c.user->mobileNo, std::to_string(own.id), goods);
  return shopAnswer(c, codes::kOk, "添加成功", {{"commodityid", std::to_string(added.id)}});
}

}  // namespace payserver
