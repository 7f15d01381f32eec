// What the two public controllers share when they turn the unified
// controller's generic callbacks into their own delegate calls.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/emv/global/emv_wrapper.h"

namespace emv_public {

// The callback's name without "PS_" and from its first ":" on
// ("PS_onReturnKsn:" gives "onReturnKsn").
inline std::string callbackNameOf(const EmvWrapper& d) {
  const platform::Value* v = d.find(kKey_Wrapper_CallbackName);
  std::string name = v && v->is_string() ? v->get<std::string>() : std::string();
  for (auto at = name.find("PS_"); at != std::string::npos; at = name.find("PS_")) name.erase(at, 3);
  return name.substr(0, name.find(':'));
}

// A flag or a number read without a getter: NO and 0 when absent.
inline std::int64_t rawNumber(const EmvWrapper& d, std::string_view key) {
  const platform::Value* v = d.find(key);
  if (!v || !(v->is_number() || v->is_boolean())) return 0;
  return platform::asInt64(*v);
}
inline bool rawFlag(const EmvWrapper& d, std::string_view key) { return rawNumber(d, key) != 0; }

// Every occurrence of `from` replaced by `to`.
inline std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Makes `self` the unified controller's delegate, after a reset, taking its
// generic callbacks; or, when the public controller's own delegate has
// gone (`hasDelegate` false), leaves the unified controller without one.
inline void attach(EmvDeviceController& unified, const std::shared_ptr<EmvDeviceControllerDelegate>& self,
                   bool hasDelegate) {
  if (!hasDelegate) {
    unified.setDelegate({});
    return;
  }
  unified.resetEmvDeviceController();
  unified.setDelegate(std::weak_ptr<EmvDeviceControllerDelegate>(self));
  unified.setCallbackType("Generic");
}

// The controller state that the generic function `functionName` answers,
// counted from Stopped (0); 1 for an answer that is no such state.
inline int controllerState(EmvDeviceController& unified, std::string_view functionName) {
  EmvWrapper d;
  d.set(kKey_Wrapper_FunctionName, std::string(functionName));
  const platform::Value state = unified.genericEmvDeviceFunction(d);
  if (!state.is_number()) return 1;
  const auto v = platform::asInt64(state);
  return v >= GlobalEmvEnum_ControllerState_Stopped && v <= GlobalEmvEnum_ControllerState_WaitingForResponse
             ? static_cast<int>(v - GlobalEmvEnum_ControllerState_Stopped)
             : 1;
}

}  // namespace emv_public
