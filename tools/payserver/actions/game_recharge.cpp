// The game top-up groups, answered as the game service answers: respCode
// "00" and JSON data {retcode "1", retmsg, ret_cardinfos: {list: [{cardid,
// cardname, proare}]}}.
#include "tools/payserver/actions/paid_service_catalog.h"

namespace payserver {

Answer gameRecharge(ActionContext& c) {
  Answer a = c.answer("00", "查询成功");
  a.jsonData = platform::Value{{"retcode", "1"},
                               {"retmsg", "查询成功"},
                               {"ret_cardinfos", {{"list", gameGroups(c.model)}}}}
                   .dump();
  return a;
}

}  // namespace payserver
