// Trade-control switches: the operator can switch single server actions off
// on the device. Before a request is sent its trade-control key is checked;
// a switched-off action is explained in an alert and not sent. The table of
// switches lives in the user default "TradeControlData".
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value_fwd.h"

class ModelTradeControl {
 public:
  ModelTradeControl() = delete;

  // "<action>.Req_<product>_<merchant>", e.g.
  // "UserLogin.Req_1111111111_1111111111".
  static std::string keyFor(const std::string& action, const std::string& productId,
                            const std::string& merchantId);

  // True when the caller must not send the request: the entry for the key
  // has status "1". The user has then been shown an alert "友情提示" with
  // the entry's reason and the one button "确定".
  static bool skipByRequest(const std::string& key);

  // The entry for the key (a dictionary), or nothing when there is no
  // table, no entry, or the entry is not a dictionary.
  static std::optional<platform::Value> getControlDic(const std::string& key);

  // The table of switches, or nothing when none is stored.
  static std::optional<platform::Value> getModelTradeControlData();
  // Stores the table and writes the user defaults out at once.
  static void setModelTradeControlData(const platform::Value& table);
};
