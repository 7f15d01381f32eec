// Removes goods `commodityid` from the signed-in user's shop.
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

Answer qkCommodityDel(ActionContext& c) {
  auto id = readRecordNumber(c.field("commodityid"));
  if (!id || !c.model.records().removeServiceRecord(shop::kGoods, *id, c.user->mobileNo))
    return c.answer(codes::kBadField, "商品不存在");
  return shopAnswer(c, codes::kOk, "删除成功");
}

}  // namespace payserver
