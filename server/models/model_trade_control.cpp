/*
 * Looks up per-request switches in one dictionary kept in the user defaults and tells the caller
 * whether to drop a request. A key built by keyFor goes into skipByRequest, which reaches the
 * stored table through getControlDic and shows an alert on a hit. Finding nothing, whether the
 * table or the entry is absent or of the wrong type, lets the request go ahead. One process-wide
 * mutex covers each read and write of the table and is released before the entry is examined.
 */
#include "server/models/model_trade_control.h"

#include <memory>
#include <mutex>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"

using platform::Value;

namespace {

constexpr const char* kTableKey = "TradeControlData";

// The mutex is allocated once and never freed, so code still running during static destruction can
// lock it.
std::mutex& tradeControlLock() {
  static auto* m = new std::mutex();
  return *m;
}

void showSwitchedOff(const std::string& reason) {
  // The closure owns a copy of the reason, because off the main thread it can run after this
  // function has returned.
  auto show = [reason] {
    auto alert = std::make_shared<ui::AlertView>("友情提示", reason,
                                                 std::weak_ptr<ui::AlertViewDelegate>(), "确定");
    alert->show();
  };
  // Alerts belong to the main thread; a check from elsewhere still blocks
  // at once and the alert follows there.
  if (platform::RunLoop::isMainThread())
    show();
  else
    platform::performOnMain(show);
}

}  // namespace

std::string ModelTradeControl::keyFor(const std::string& action, const std::string& productId,
                                      const std::string& merchantId) {
  return action + ".Req_" + productId + "_" + merchantId;
}

bool ModelTradeControl::skipByRequest(const std::string& key) {
  auto entry = getControlDic(key);
  if (!entry) return false;
  // A number 1 as status reads as "1" too.
  const Value* status = platform::member(*entry, "status");
  if (!status || platform::asString(*status) != "1") return false;
  const Value* reason = platform::member(*entry, "reason");
  showSwitchedOff(reason ? platform::asString(*reason) : std::string());
  return true;
}

std::optional<Value> ModelTradeControl::getControlDic(const std::string& key) {
  auto table = getModelTradeControlData();
  if (!table) return std::nullopt;
  const Value* entry = platform::member(*table, key);
  if (!entry || !entry->is_object()) return std::nullopt;
  // Handed out as a copy, since the table it sits in is a local that ends with this call.
  return *entry;
}

std::optional<Value> ModelTradeControl::getModelTradeControlData() {
  std::lock_guard lock(tradeControlLock());
  Value table = platform::UserDefaults::standard()->objectForKey(kTableKey);
  if (!table.is_object()) return std::nullopt;
  return table;
}

void ModelTradeControl::setModelTradeControlData(const Value& table) {
  std::lock_guard lock(tradeControlLock());
  auto defaults = platform::UserDefaults::standard();
  defaults->setObject(kTableKey, table);
  defaults->synchronize();
}
