// What the two public controllers share: keeping their delegate and
// attaching to the unified controller, the dictionaries of the operations
// they pass on, and turning the unified controller's generic callbacks
// into their own delegate calls, numbers and error texts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/run_loop.h"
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
// A public controller that is the delegate already, while a request of
// its holds the reader, keeps it: claiming the controller again drops no
// request (a second request is then refused by name, or goes when the
// first is answered).
inline void attach(EmvDeviceController& unified, const std::shared_ptr<EmvDeviceControllerDelegate>& self,
                   bool hasDelegate) {
  if (!hasDelegate) {
    unified.setDelegate({});
    return;
  }
  if (unified.delegate() == self && unified.holdsReader()) {
    unified.setCallbackType("Generic");
    return;
  }
  unified.resetEmvDeviceController();
  unified.setDelegate(std::weak_ptr<EmvDeviceControllerDelegate>(self));
  unified.setCallbackType("Generic");
}

// A public controller's setDelegate: keeps the delegate under the
// controller's lock, then attaches the controller as above.
template <typename Controller, typename Delegate>
void setDelegate(Controller& controller, std::mutex& mutex, std::weak_ptr<Delegate>& kept,
                 std::weak_ptr<Delegate> delegate) {
  const bool none = delegate.expired();
  {
    std::lock_guard lock(mutex);
    kept = std::move(delegate);
  }
  attach(*EmvDeviceController::sharedController(), controller.shared_from_this(), !none);
}

// The delegate kept under the lock, while it lives.
template <typename Delegate>
std::shared_ptr<Delegate> lockedDelegate(std::mutex& mutex, const std::weak_ptr<Delegate>& kept) {
  std::lock_guard lock(mutex);
  return kept.lock();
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

// ---- Operations passed on ----

// The amount dictionary of a public setAmount: the texts given, and a
// transaction type other than 0 to 6 as 0.
inline platform::Value amountDict(const std::optional<std::string>& amount,
                                  const std::optional<std::string>& cashbackAmount,
                                  const std::optional<std::string>& currencyCode, int transactionType) {
  platform::Value dict = platform::Value::object();
  if (amount) dict["amount"] = *amount;
  if (cashbackAmount) dict["cashbackAmount"] = *cashbackAmount;
  if (currencyCode) dict["currencyCode"] = *currencyCode;
  dict["transactionType"] = transactionType >= 0 && transactionType <= 6 ? transactionType : 0;
  return dict;
}

// The start dictionary of a public startEmv: `stepSeconds` for each step,
// option 1 forcing the transaction online and any other none.
inline platform::Value startEmvDict(int stepSeconds, int emvOption) {
  return platform::Value{{"checkCardTimeout", stepSeconds},
                         {"setAmountTimeout", stepSeconds},
                         {"selectApplicationTimeout", stepSeconds},
                         {"onlineProcessTimeout", stepSeconds},
                         {"finalConfirmTimeout", stepSeconds},
                         {"emvOption", emvOption == 1 ? 1 : 0}};
}

// A public sendApdu: the APDU with its length (exchange type 1), or padded
// by PKCS #7 (type 2), through the unified controller's generic function.
inline void sendApdu(EmvDeviceController& unified, const std::string& apdu, int apduLength) {
  EmvWrapper d;
  d.set(kKey_Wrapper_FunctionName, "sendApdu")
      .set(kKey_Wrapper_StringData1, apdu)
      .set(kKey_Wrapper_EnumValue1, 1)
      .set(kKey_Wrapper_IntValue1, apduLength);
  unified.genericEmvDeviceFunction(d);
}
inline void sendApduWithPkcs7Padding(EmvDeviceController& unified, const std::string& apdu) {
  EmvWrapper d;
  d.set(kKey_Wrapper_FunctionName, "sendApdu").set(kKey_Wrapper_StringData1, apdu).set(kKey_Wrapper_EnumValue1, 2);
  unified.genericEmvDeviceFunction(d);
}

// ---- Callbacks passed on ----

// One delegate call that a generic callback becomes: the delegate's
// method, asked of its implements(), and the call.
template <typename Delegate>
struct CallForm {
  typename Delegate::Callback callback;
  std::function<void(Delegate&, const EmvWrapper&)> call;
};

// Makes the call on the main queue, if the controller is still there then
// and its delegate implements the method.
template <typename Controller, typename Delegate>
void callOnMain(std::weak_ptr<Controller> controller, CallForm<Delegate> form, const EmvWrapper& d) {
  platform::performOnMain([controller = std::move(controller), form = std::move(form), d] {
    auto self = controller.lock();
    if (!self) return;
    auto delegate = self->delegate();
    if (delegate && delegate->implements(form.callback)) form.call(*delegate, d);
  });
}

// Global values `first` to `last`, which a public controller numbers from
// `number` on.
struct EnumRun {
  int first;
  int last;
  int number;
};

// A public controller's numbering of the global values: its runs, looked
// up in order, and the log line of a value none of them holds.
struct EnumNumbering {
  std::span<const EnumRun> runs;
  std::string (*unmappedLine)(int value);

  // The controller's number of the global value; a value no run holds is
  // logged and gives `missing`.
  int numberOf(int value, int missing) const {
    for (const EnumRun& run : runs) {
      if (value >= run.first && value <= run.last) return run.number + (value - run.first);
    }
    emvSystemLog(unmappedLine(value));
    return missing;
  }
};

// An error text of the unified controller in a public controller's words:
// without "GlobalEmvEnum_", and with `family` for "EmvDevice".
inline std::string errorTextOf(const std::string& message, std::string_view family) {
  return replaceAll(replaceAll(message, "GlobalEmvEnum_", ""), "EmvDevice", family);
}

}  // namespace emv_public
