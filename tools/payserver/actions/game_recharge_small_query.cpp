// The products of one game top-up group (`cardid`), answered as the game
// service answers: respCode "00" and JSON data {retcode, retmsg,
// ret_cardinfos: {list: [{cardid, cardname, othername, pervalue (yuan),
// accountdesc, amounts}]}}; retcode "1" served, "0" for a group the
// service does not know.
#include "tools/payserver/actions/paid_service_catalog.h"

namespace payserver {

Answer gameRechargeSmallQuery(ActionContext& c) {
  Answer a = c.answer("00", "查询成功");
  auto products = gameProducts(c.model, c.field("cardid"));
  if (!products) {
    a.jsonData = platform::Value{{"retcode", "0"}, {"retmsg", "没有该游戏的充值产品"}}.dump();
    return a;
  }
  a.jsonData = platform::Value{{"retcode", "1"}, {"retmsg", "查询成功"}, {"ret_cardinfos", {{"list", *products}}}}.dump();
  return a;
}

}  // namespace payserver
