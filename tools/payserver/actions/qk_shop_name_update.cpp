// Renames the signed-in user's shop to `shopname` as sent (a name of
// blanks only is refused).
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

Answer qkShopNameUpdate(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  const std::string name = c.field("shopname");
  if (name.find_first_not_of(' ') == std::string::npos)
    return c.answer(codes::kBadField, "请输入店铺名称");
  ServiceRecord found = shopOf(c.model, c.user->mobileNo);
  platform::Value renamed = found.value;
  renamed["shopname"] = name;
  c.model.records().updateServiceRecord(shop::kShop, found.id, renamed);
  return shopAnswer(c, codes::kOk, "修改成功");
}

}  // namespace payserver
