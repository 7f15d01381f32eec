// A shop and its goods, oldest first: `flag` "1" the signed-in user's own
// shop (`mobileNo` must be the user's), "2" the shop of the user with the
// mobile number `mobileNo`. Answers `mobile`, `shopname`, `shopid` and
// `list`; a number of nobody known answers code "0001".
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

Answer qkCommodityQuery(ActionContext& c) {
  const std::string flag = c.field("flag");
  const std::string mobile = c.field("mobileNo");
  if (flag == "1") {
    if (auto refused = checkOwnMobile(c)) return *refused;
  } else if (flag != "2") {
    return c.answer(codes::kBadField, "查询类型错误");
  }
  if (!c.model.users().user(mobile)) return shopAnswer(c, "0001", "店铺不存在");
  ServiceRecord found = shopOf(c.model, mobile);
  platform::Value list = platform::Value::array();
  for (const auto& goods : c.model.records().serviceRecords(shop::kGoods, mobile, std::to_string(found.id)))
    list.push_back(goodsOnWire(goods));
  return shopAnswer(c, codes::kOk, "查询成功",
                    {{"mobile", mobile},
                     {"shopname", platform::stringOf(found.value, "shopname")},
                     {"shopid", std::to_string(found.id)},
                     {"list", list}});
}

}  // namespace payserver
