/*
 * Puts one gate before the payment client, so that a shop screen's request is first checked
 * against the action's switch and then sent with the screen as receiver of the answer.
 */
#include "shop/shop_request.h"

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"

bool shopActionSwitchedOff(const std::string& action) {
  return ModelTradeControl::skipByRequest(action + ".Req_1111111111_1111111111");
}

bool sendShopRequest(const std::shared_ptr<OrinViewController>& target,
                     const platform::Value& param) {
  // A null target ends here before the switch is consulted.
  if (!target || shopActionSwitchedOff(platform::stringOf(param, "application"))) return false;
  PyConn::AsyncRequest(target, PyConn::baseUrl(), param);
  return true;
}

std::string shopSessionValue(const std::string& key) {
  return ModelUserInfo::valueOfUserInfoDicForKey(key).value_or("");
}
