// The callback dispatch: every report reaches the delegate on the main
// queue, always as the generic form (a copy of the wrapper dictionary) and,
// while the callback type asks for it, as the typed call as well.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include "platform/foundation/run_loop.h"

namespace {

using EmvCb = EmvDeviceControllerDelegate::Callback;
using EmvDelegate = EmvDeviceControllerDelegate;

// Typed readers of a finished wrapper dictionary.
int emvEnumArg(const EmvWrapper& d) { return convertGlobalEmvEnumToEmvDeviceEnum(d, kKey_Wrapper_EnumValue1); }
// Shorthand for the first text slot. What that slot means depends on the report: a card number, an
// amount, a PIN entry text, a result string. The PS_ method that reads it decides.
std::string emvText1(const EmvWrapper& d) { return ::getDictData_StringData(d, kKey_Wrapper_StringData1); }
std::string emvText2(const EmvWrapper& d) { return ::getDictData_StringData(d, kKey_Wrapper_StringData2); }

// A value read without a getter: null when absent.
platform::Value emvRawValue(const EmvWrapper& d, const char* key) {
  const platform::Value* v = d.find(key);
  // Returns a copy, so the result stays usable after the dictionary it came from is gone.
  return v ? *v : platform::Value();
}

// A flag read without a getter: NO when absent; a number counts by value.
bool emvRawFlag(const EmvWrapper& d, const char* key) {
  // Works on the stored value itself, so the accepted types are visible here: true and false as
  // they are, then numbers. Any other kind, such as the text "1" or a null, ends as false.
  const platform::Value* v = d.find(key);
  if (!v) return false;
  if (v->is_boolean()) return v->get<bool>();
  // 0 gives false; 1, 2, -1 and 0.5 all give true.
  if (v->is_number()) return v->get<double>() != 0;
  return false;
}

// Removes the prefix wherever it occurs, not just at the start, so an error text that names
// several enum values is stripped throughout. "GlobalEmvEnum_A GlobalEmvEnum_B" becomes "A B".
// Text without the prefix comes back unchanged, and so does empty text.
std::string emvWithoutGlobalPrefix(std::string text) {
  static constexpr std::string_view kPrefix = "GlobalEmvEnum_";
  // The search resumes at the place of the cut, because the text behind it has moved up to that
  // position. With "GlobalEmvEnum_GlobalEmvEnum_X" both finds are at 0 and the result is "X". Each
  // pass shortens the text by the 14 characters of the prefix, so the loop ends.
  for (auto at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at)) {
    text.erase(at, kPrefix.size());
  }
  return text;
}

}  // namespace

// Takes the finished dictionary by shared pointer, which keeps it alive until the main-queue block
// has run. The callback format is not consulted here; the one condition on the delegate is that it
// implements the generic callback.
void EmvDeviceController::TriggerCallback_onEmvDeviceGenericCallback(const std::shared_ptr<const EmvWrapper>& d) {
  // The block holds a weak reference, so a waiting report does not keep the controller alive; if
  // the controller is gone by then, the report is dropped silently. This needs a controller owned
  // by a shared_ptr: without one the weak pointer is empty and no report would arrive.
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performOnMain([weak, d] {
    auto self = weak.lock();
    if (!self) return;
    // The delegate is looked up when the block runs, not when the report is made. A delegate
    // replaced in between therefore means the new one gets the report, and a cleared one means
    // nobody does.
    auto delegate = self->delegate();
    if (delegate && delegate->implements(EmvCb::onEmvDeviceGenericCallback)) {
      // The delegate is handed a separate copy, so the dictionary shared with the typed calls is
      // not the object it receives.
      const EmvWrapper copy = *d;
      delegate->onEmvDeviceGenericCallback(copy);
    }
  });
}

// Queues one typed call under the same lifetime rules as the generic form. The form is taken by
// value and moved into the block, so whatever its call has captured lives until the block runs.
void EmvDeviceController::queueTyped(const std::shared_ptr<const EmvWrapper>& d, TypedForm form) {
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  platform::performOnMain([weak, d, form = std::move(form)] {
    auto self = weak.lock();
    if (!self) return;
    auto delegate = self->delegate();
    // The check uses the form's own callback, which can differ from the one given to dispatch. A
    // report with two typed forms therefore reaches a delegate that implements just one of them.
    if (delegate && delegate->implements(form.callback)) form.call(*delegate, *d);
  });
}

// Common path of the PS_ methods. It writes the callback name into the caller's dictionary,
// freezes a copy, queues the generic form, runs the side effects on the calling thread and then
// queues the typed forms. Anything a PS_ method wants in the generic report must be in the
// dictionary before this call, since later changes to it do not reach the frozen copy.
void EmvDeviceController::dispatch(EmvWrapper& d, Callback callback, std::string_view callbackName,
                                   const std::function<void()>& effects, std::vector<TypedForm> typed) {
  // The name is stored in selector style: "onError" becomes "PS_onError:". Receivers of the
  // generic form can tell reports apart by this text, so changing a name passed in by a PS_ method
  // changes what they see.
  d.set(kKey_Wrapper_CallbackName, "PS_" + std::string(callbackName) + ":");
  // Nothing writes to the dictionary once the method returns, so the
  // queued forms share one finished copy.
  auto finished = std::make_shared<const EmvWrapper>(d);
  // Runs on the calling thread before either form is queued, and for every callback format.
  notePersonWait(callback);
  TriggerCallback_onEmvDeviceGenericCallback(finished);
  // A nullptr passed as effects becomes an empty function, and calling an empty std::function
  // would throw, hence the test. The effects come before the format check, so audio is stopped and
  // records are cleared even when no typed call follows.
  if (effects) effects();
  // Format 1 is the one that adds typed calls. With any other value the generic form queued above
  // is the whole report.
  if (getApiCallbackFormat() != 1) return;
  // Forms are queued in list order, each in a block of its own and all reading the same frozen
  // dictionary. An empty list queues nothing.
  for (auto& form : typed) queueTyped(finished, std::move(form));
}

void EmvDeviceController::PS_onBatteryLow(EmvWrapper d) {
  // Dropped while the product is unknown.
  if (isUnknownProduct()) return;
  // The product check comes before this call, so a dropped battery report leaves no trace in
  // either form and does not reach notePersonWait.
  dispatch(d, EmvCb::onEmvDeviceBatteryLow, "onBatteryLow", nullptr,
           {{EmvCb::onEmvDeviceBatteryLow,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceBatteryLow(emvEnumArg(w)); }}});
}

void EmvDeviceController::PS_onError(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceError, "onError", nullptr,
           {{EmvCb::onEmvDeviceError, [](EmvDelegate& g, const EmvWrapper& w) {
               // The prefix is stripped for the typed call alone; the generic form still carries
               // the text as it was reported.
               g.onEmvDeviceError(emvEnumArg(w), emvWithoutGlobalPrefix(emvText1(w)));
             }}});
}

void EmvDeviceController::PS_onReturnDeviceHere(EmvWrapper d) {
  // Capturing the bare this pointer is fine for the effects, because dispatch calls them before it
  // returns and does not keep them. The typed lambdas run later on the main queue, so they must
  // not capture this; they work from the delegate and dictionary they are given.
  dispatch(d, EmvCb::onEmvDeviceDeviceHere, "onReturnDeviceHere", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceDeviceHere, [](EmvDelegate& g, const EmvWrapper& w) {
               // An absent flag is reported as false.
               g.onEmvDeviceDeviceHere(emvRawFlag(w, kKey_Wrapper_BoolStatus1));
             }}});
}

void EmvDeviceController::PS_onReturnDeviceInfo(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnDeviceInfo, "onReturnDeviceInfo", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnDeviceInfo, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnDeviceInfo(::getDictData_DictData(w));
             }}});
}

void EmvDeviceController::PS_onReturnKsn(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnKsn, "onReturnKsn", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnKsn,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceReturnKsn(::getDictData_DictData(w)); }}});
}

void EmvDeviceController::PS_onWaitingForCard(EmvWrapper d) {
  // With nullptr for the effects, this report changes nothing on the controller beyond what
  // dispatch does for every report. The typed call takes no arguments, so the dictionary's
  // contents are visible through the generic form alone.
  dispatch(d, EmvCb::onEmvDeviceWaitingForCard, "onWaitingForCard", nullptr,
           {{EmvCb::onEmvDeviceWaitingForCard, [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceWaitingForCard(); }}});
}

// Reports a card number drawn from the card dictionary. It is also reached from
// PS_onReturnCheckCardResult when the card check was started to get this number.
void EmvDeviceController::PS_onReturnMagStripeCardNumber(EmvWrapper d) {
  const platform::Value card = ::getDictData_DictData(d);
  // The masked number is preferred. An empty one counts as missing and lets "PAN" take its place;
  // if that key is absent too, the number stays empty and the report is still sent.
  std::string number = platform::stringOf(card, "maskedPAN");
  if (number.empty() && card.contains("PAN")) number = platform::stringOf(card, "PAN");
  // Must happen before dispatch freezes the dictionary, so that the generic form carries the
  // chosen number as well. It overwrites whatever the first text slot held.
  d.set(kKey_Wrapper_StringData1, number);
  dispatch(d, EmvCb::onEmvDeviceReturnMagStripeCardNumber, "onReturnMagStripeCardNumber",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {{EmvCb::onEmvDeviceReturnMagStripeCardNumber, [number](EmvDelegate& g, const EmvWrapper& w) {
               // The number is captured by value, since the local is gone by the time the main
               // queue runs this call.
               g.onEmvDeviceReturnMagStripeCardNumber(emvEnumArg(w), number);
             }}});
}

// Chooses between two reports for the same device answer: the ordinary check card result, or just
// the card number if the pending command asked for it.
void EmvDeviceController::PS_onReturnCheckCardResult(EmvWrapper d) {
  // The request flag is tested and cleared within one update call, so a single request redirects a
  // single result. An absent or false flag leaves the record untouched and selects the ordinary
  // report.
  const bool wantsStripeNumber = record_->update([](EmvDeviceCmdFields& f) {
    const platform::Value* flag = platform::member(f.allCommandDataDict, kKey_AllCommandData_IsGetMagStripeCardNumber);
    if (!flag || !platform::asBool(*flag)) return false;
    // Without this reset the next check card result would also be turned into a card number
    // report.
    f.allCommandDataDict[kKey_AllCommandData_IsGetMagStripeCardNumber] = false;
    return true;
  });
  // The card number report replaces the check card result, it does not accompany it. The
  // dictionary is moved away here, so the return is needed: nothing below may read it. Stopping
  // audio and clearing the command history are then done by the other method.
  if (wantsStripeNumber) {
    PS_onReturnMagStripeCardNumber(std::move(d));
    return;
  }
  dispatch(d, EmvCb::onEmvDeviceReturnCheckCardResult, "onReturnCheckCardResult",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {{EmvCb::onEmvDeviceReturnCheckCardResult, [](EmvDelegate& g, const EmvWrapper& w) {
               // The card data is passed on as stored, so the delegate gets a null value, not an
               // empty dictionary, when there is none.
               g.onEmvDeviceReturnCheckCardResult(emvEnumArg(w), emvRawValue(w, kKey_Wrapper_DictData));
             }}});
}

void EmvDeviceController::PS_onReturnCancelCheckCardResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnCancelCheckCardResult, "onReturnCancelCheckCardResult",
           [this] {
             stopAudioAutomaticallyInBackground();
             // A cancelled check drops the preset amount but leaves the command history alone,
             // unlike a completed check, which clears the history and keeps the amount.
             record_->clearPresetAmountData();
           },
           {{EmvCb::onEmvDeviceReturnCancelCheckCardResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnCancelCheckCardResult(emvRawFlag(w, kKey_Wrapper_BoolStatus1));
             }}});
}

void EmvDeviceController::PS_onRequestDisplayText(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestDisplayText, "onRequestDisplayText", nullptr,
           {{EmvCb::onEmvDeviceRequestDisplayText,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceRequestDisplayText(emvEnumArg(w)); }}});
}

void EmvDeviceController::PS_onRequestClearDisplayText(EmvWrapper d) {
  // The reported name is shorter than the method's: the generic form carries
  // "PS_onRequestClearDisplay:", without "Text".
  dispatch(d, EmvCb::onEmvDeviceRequestClearDisplay, "onRequestClearDisplay", nullptr,
           {{EmvCb::onEmvDeviceRequestClearDisplay,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceRequestClearDisplay(); }}});
}

// The typed list is empty, so even in format 1 this request reaches the delegate through the
// generic form alone. A delegate that implements just typed callbacks will not see it.
void EmvDeviceController::PS_onRequestTerminalTime(EmvWrapper d) { dispatch(d, EmvCb::onEmvDeviceRequestTerminalTime, "onRequestTerminalTime", nullptr, {}); }

void EmvDeviceController::PS_onRequestSetAmount(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestSetAmount, "onRequestSetAmount", nullptr,
           {{EmvCb::onEmvDeviceRequestSetAmount, [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceRequestSetAmount(); }}});
}

void EmvDeviceController::PS_onRequestConfirmAmount(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestConfirmAmount, "onRequestConfirmAmount", nullptr,
           {{EmvCb::onEmvDeviceRequestConfirmAmount,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceRequestConfirmAmount(); }}});
}

void EmvDeviceController::PS_onReturnAmountConfirmResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnAmountConfirmResult, "onReturnAmountConfirmResult", nullptr,
           {{EmvCb::onEmvDeviceReturnAmountConfirmResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnAmountConfirmResult(emvRawFlag(w, kKey_Wrapper_BoolStatus1));
             }}});
}

// The amount has two typed forms. A delegate that implements both gets both calls, first the one
// with two texts and then the one with a dictionary, so it should act on just one of them. The
// cashback text is in the dictionary form and in the generic report, not in the two-text call.
void EmvDeviceController::PS_onReturnAmount(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnAmountDict, "onReturnAmount", nullptr,
           {{EmvCb::onEmvDeviceReturnAmountWithCurrencyCode,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceReturnAmount(emvText1(w), emvText2(w)); }},
            {EmvCb::onEmvDeviceReturnAmountDict, [](EmvDelegate& g, const EmvWrapper& w) {
               // The three keys are always present here; the texts are read through the getter
               // when the block runs, not when the report is queued.
               g.onEmvDeviceReturnAmount(platform::Value{
                   {"amount", emvText1(w)},
                   {"currencyCode", emvText2(w)},
                   {"cashback", ::getDictData_StringData(w, kKey_Wrapper_StringData3)}});
             }}});
}

void EmvDeviceController::PS_onReturnEnableInputAmountResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnEnableInputAmountResult, "onReturnEnableInputAmountResult", nullptr,
           {{EmvCb::onEmvDeviceReturnEnableInputAmountResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnEnableInputAmountResult(emvRawFlag(w, kKey_Wrapper_BoolStatus1));
             }}});
}

void EmvDeviceController::PS_onReturnDisableInputAmountResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnDisableInputAmountResult, "onReturnDisableInputAmountResult", nullptr,
           {{EmvCb::onEmvDeviceReturnDisableInputAmountResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnDisableInputAmountResult(emvRawFlag(w, kKey_Wrapper_BoolStatus1));
             }}});
}

void EmvDeviceController::PS_onRequestSelectApplication(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestSelectApplication, "onRequestSelectApplication", nullptr,
           {{EmvCb::onEmvDeviceRequestSelectApplication, [](EmvDelegate& g, const EmvWrapper& w) {
               // The list is fetched from the shared dictionary on the main queue, and its order
               // is what the delegate sees when it picks an application.
               g.onEmvDeviceRequestSelectApplication(::getDictData_ArrayData(w));
             }}});
}

void EmvDeviceController::PS_onRequestPinEntry(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestPinEntry, "onRequestPinEntry", nullptr,
           {{EmvCb::onEmvDeviceRequestPinEntry, [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceRequestPinEntry(); }}});
}

void EmvDeviceController::PS_onReturnStartPinEntryResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnStartPinEntryResult, "onReturnStartPinEntryResult", nullptr,
           {{EmvCb::onEmvDeviceReturnStartPinEntryResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnStartPinEntryResult(emvRawFlag(w, kKey_Wrapper_BoolStatus1));
             }}});
}

void EmvDeviceController::PS_onReturnPinEntryResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnPinEntryResult, "onReturnPinEntryResult", nullptr,
           {{EmvCb::onEmvDeviceReturnPinEntryResult, [](EmvDelegate& g, const EmvWrapper& w) {
               // Enum value first, then the two text slots in order. Swapping the slots would
               // still compile, as both are strings.
               g.onEmvDeviceReturnPinEntryResult(emvEnumArg(w), emvText1(w), emvText2(w));
             }}});
}

void EmvDeviceController::PS_onRequestFinalConfirm(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestFinalConfirm, "onRequestFinalConfirm", nullptr,
           {{EmvCb::onEmvDeviceRequestFinalConfirm,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceRequestFinalConfirm(); }}});
}

void EmvDeviceController::PS_onRequestVerifyID(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestVerifyID, "onRequestVerifyID", nullptr,
           {{EmvCb::onEmvDeviceRequestVerifyID,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceRequestVerifyID(emvText1(w)); }}});
}

void EmvDeviceController::PS_onRequestCheckServerConnectivity(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestCheckServerConnectivity, "onRequestCheckServerConnectivity", nullptr,
           {{EmvCb::onEmvDeviceRequestCheckServerConnectivity,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceRequestCheckServerConnectivity(); }}});
}

void EmvDeviceController::PS_onRequestOnlineProcess(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestOnlineProcess, "onRequestOnlineProcess", nullptr,
           {{EmvCb::onEmvDeviceRequestOnlineProcess,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceRequestOnlineProcess(emvText1(w)); }}});
}

void EmvDeviceController::PS_onReturnReversalData(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnReversalData, "onReturnReversalData", nullptr,
           {{EmvCb::onEmvDeviceReturnReversalData,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceReturnReversalData(emvText1(w)); }}});
}

void EmvDeviceController::PS_onReturnBatchData(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnBatchData, "onReturnBatchData", nullptr,
           {{EmvCb::onEmvDeviceReturnBatchData,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceReturnBatchData(emvText1(w)); }}});
}

// End of a transaction: besides the report, audio is stopped and the command history is cleared,
// both before the typed call is queued.
void EmvDeviceController::PS_onReturnTransactionResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnTransactionResult, "onReturnTransactionResult",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {{EmvCb::onEmvDeviceReturnTransactionResult, [](EmvDelegate& g, const EmvWrapper& w) {
               // The second argument is a fixed empty object. Any further data in the dictionary
               // is available through the generic form alone.
               g.onEmvDeviceReturnTransactionResult(emvEnumArg(w), platform::Value::object());
             }}});
}

void EmvDeviceController::PS_onAudioInterrupted(EmvWrapper d) {
  // Only the typed form resets the timers and the temporary data.
  dispatch(d, EmvCb::onEmvDeviceAudioInterrupted, "onAudioInterrupted",
           [this] {
             // Effects run for every format, so the format has to be tested again here. In format
             // 1 the reset happens after the generic form is queued and before the typed one is.
             if (getApiCallbackFormat() == 1) ResetTimerAndResetTempData();
           },
           {{EmvCb::onEmvDeviceAudioInterrupted,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceAudioInterrupted(); }}});
}

void EmvDeviceController::PS_onAudioNoDeviceDetected(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceNoDeviceDetected, "onAudioNoDeviceDetected", nullptr,
           {{EmvCb::onEmvDeviceNoDeviceDetected,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceNoDeviceDetected(); }}});
}

// The bookkeeping for a plugged reader is done in every case; detectDeviceChange decides just
// whether the delegate hears of it.
void EmvDeviceController::PS_onAudioPlugged(EmvWrapper d) {
  // Set before the reset, so code run by the reset already sees the new plug state.
  readerPulled_.store(false);
  resetAfterAudioPluggedAndUnplugged();
  // A false result suppresses both forms, the generic one included.
  if (!detectDeviceChange()) return;
  dispatch(d, EmvCb::onEmvDeviceDevicePlugged, "onAudioPlugged", nullptr,
           {{EmvCb::onEmvDeviceDevicePlugged, [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceDevicePlugged(); }}});
}

// Mirror of PS_onAudioPlugged with the flag set to true: flag first, then the reset, and a report
// just when detectDeviceChange allows it.
void EmvDeviceController::PS_onAudioUnplugged(EmvWrapper d) {
  readerPulled_.store(true);
  resetAfterAudioPluggedAndUnplugged();
  if (!detectDeviceChange()) return;
  dispatch(d, EmvCb::onEmvDeviceDeviceUnplugged, "onAudioUnplugged", nullptr,
           {{EmvCb::onEmvDeviceDeviceUnplugged,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceDeviceUnplugged(); }}});
}

void EmvDeviceController::PS_onBTv4DeviceListRefresh(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceBTv4DeviceListRefresh, "onBTv4DeviceListRefresh", nullptr,
           {{EmvCb::onEmvDeviceBTv4DeviceListRefresh, [](EmvDelegate& g, const EmvWrapper& w) {
               // The list is held as a typed object and found may be null. The delegate then gets
               // an empty list, so it need not tell "no list" from "nothing found".
               const auto* found = w.objects<GA_PeripheralList>(kKey_Wrapper_ArrayData1);
               g.onEmvDeviceBTv4DeviceListRefresh(found ? *found : GA_PeripheralList{});
             }}});
}

// Settles the connection state before anyone is told. The timer, controller state, record and
// found list are all dealt with ahead of dispatch, so a delegate that starts a command from its
// callback meets an idle controller and not a half-finished connection attempt.
void EmvDeviceController::PS_onBTv4Connected(EmvWrapper d) {
  stopTimerInAllThread();
  updateControllerState(kStateIdle);
  // The connection fields are changed together in one update. Leaving one out would carry the old
  // attempt over: a retry count that had reached 2, for instance, would be the starting count of
  // the next connection.
  record_->update([](EmvDeviceCmdFields& f) {
    f.isConnectingBTDevice = false;
    f.isRetryingConnectionBTv4 = false;
    f.connectRetryCountBTv4 = 0;
    f.tempConnectingPeripheral.reset();
  });
  // Peripherals found by the earlier scan are dropped once a connection stands.
  hub()->clearFoundPeripherals();
  // Two typed forms again, one without arguments and one with the connected object taken from the
  // dictionary. A delegate implementing both is called twice for one connection, the plain form
  // first.
  dispatch(d, EmvCb::onEmvDeviceBTv4Connected, "onBTv4Connected", nullptr,
           {{EmvCb::onEmvDeviceBTv4Connected, [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceBTv4Connected(); }},
            {EmvCb::onEmvDeviceBTv4ConnectedWithPeripheral,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceBTv4Connected(w.anyObject()); }}});
}

void EmvDeviceController::PS_onBTv4Disconnected(EmvWrapper d) {
  // Reports the disconnection without side effects of its own; the connection fields that
  // PS_onBTv4Connected resets are not touched here.
  dispatch(d, EmvCb::onEmvDeviceBTv4Disconnected, "onBTv4Disconnected", nullptr,
           {{EmvCb::onEmvDeviceBTv4Disconnected,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceBTv4Disconnected(); }}});
}

void EmvDeviceController::PS_onBTv4ScanTimeout(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceBTv4ScanTimeout, "onBTv4ScanTimeout", nullptr,
           {{EmvCb::onEmvDeviceBTv4ScanTimeout, [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceBTv4ScanTimeout(); }}});
}

void EmvDeviceController::PS_onBTv4ConnectTimeout(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceBTv4ConnectTimeout, "onBTv4ConnectTimeout", nullptr,
           {{EmvCb::onEmvDeviceBTv4ConnectTimeout,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceBTv4ConnectTimeout(); }}});
}

void EmvDeviceController::PS_onRequestEnableBluetoothInSettings(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestEnableBluetoothInSettings, "onRequestEnableBluetoothInSettings", nullptr,
           {{EmvCb::onEmvDeviceRequestEnableBluetoothInSettings,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceRequestEnableBluetoothInSettings(); }}});
}

void EmvDeviceController::PS_onReturnPowerOnIccResult(EmvWrapper d) {
  // The typed dictionary is built when the call is queued.
  platform::Value result = platform::Value::object();
  // Keys are copied just when the dictionary has them. A missing "isSuccess" thus means no status
  // was given, which differs from false. The text slots here are the KSN and the ATR, in that
  // order.
  if (const platform::Value* v = d.find(kKey_Wrapper_BoolStatus1)) result["isSuccess"] = *v;
  if (const platform::Value* v = d.find(kKey_Wrapper_StringData1)) result["ksn"] = *v;
  if (const platform::Value* v = d.find(kKey_Wrapper_StringData2)) result["atr"] = *v;
  if (const platform::Value* v = d.find(kKey_Wrapper_IntValue1)) result["atrLength"] = *v;
  // The result is captured by value and the wrapper argument is ignored, so the typed call does
  // not depend on the shared dictionary.
  dispatch(d, EmvCb::onEmvDeviceReturnPowerOnIccResult, "onReturnPowerOnIccResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnPowerOnIccResult,
             [result](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceReturnPowerOnIccResult(result); }}});
}

void EmvDeviceController::PS_onReturnPowerOffIccResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnPowerOffIccResult, "onReturnPowerOffIccResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnPowerOffIccResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnPowerOffIccResult(::getDictData_BoolValue(w));
             }}});
}

// Builds the typed dictionary up front, as for the power-on result, and leaves out what is absent.
// The generic form keeps the original slots, including the length and the mode.
void EmvDeviceController::PS_onReturnApduResult(EmvWrapper d) {
  platform::Value result = platform::Value::object();
  if (const platform::Value* v = d.find(kKey_Wrapper_BoolStatus1)) result["isSuccess"] = *v;
  if (const platform::Value* v = d.find(kKey_Wrapper_StringData1)) result["apdu"] = *v;
  // The padded form (mode 2) carries no length.
  const platform::Value* mode = d.find(kKey_Wrapper_EnumValue1);
  // An absent or non-numeric mode counts as not padded, so the length is kept. With mode 2 and a
  // length of 16, the typed dictionary has "apdu" but no "apduLength"; with mode 1 it has
  // "apduLength" 16.
  const bool padded = mode && mode->is_number() && mode->get<double>() == 2;
  if (const platform::Value* v = d.find(kKey_Wrapper_IntValue1); v && !padded) result["apduLength"] = *v;
  dispatch(d, EmvCb::onEmvDeviceReturnApduResult, "onReturnApduResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnApduResult,
             [result](EmvDelegate& g, const EmvWrapper&) { g.onEmvDeviceReturnApduResult(result); }}});
}

void EmvDeviceController::PS_onReturnVovodExchangeApduResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnVovodExchangeApduResult, "onReturnVovodExchangeApduResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnVovodExchangeApduResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnVovodExchangeApduResult(emvText1(w));
             }}});
}

void EmvDeviceController::PS_onReturnVovodBatchExchangeApduResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnVovodBatchExchangeApduResult, "onReturnVovodBatchExchangeApduResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnVovodBatchExchangeApduResult, [](EmvDelegate& g, const EmvWrapper& w) {
               // The batch answer is passed on as stored and is null when absent, whereas the
               // single exchange above delivers its answer as text.
               g.onEmvDeviceReturnVovodBatchExchangeApduResult(emvRawValue(w, kKey_Wrapper_DictData));
             }}});
}

void EmvDeviceController::PS_onReturnEncryptPinResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnEncryptPinResult, "onReturnEncryptPinResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnEncryptPinResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnEncryptPinResult(emvText1(w), emvText2(w));
             }}});
}

void EmvDeviceController::PS_onReturnEncryptDataResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnEncryptDataResult, "onReturnEncryptDataResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnEncryptDataResult, [](EmvDelegate& g, const EmvWrapper& w) {
               g.onEmvDeviceReturnEncryptDataResult(emvText1(w), emvText2(w));
             }}});
}

void EmvDeviceController::PS_onReturnPowerOnNfcResult(EmvWrapper d) {
  // The NFC reports have no typed form, so the delegate gets them as generic reports in every
  // format. Stopping audio and clearing the command history still happen, because effects do not
  // depend on the typed list.
  dispatch(d, EmvCb::onEmvDeviceReturnPowerOnNfcResult, "onReturnPowerOnNfcResult",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {});
}

void EmvDeviceController::PS_onReturnPowerOffNfcResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnPowerOffNfcResult, "onReturnPowerOffNfcResult",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {});
}

void EmvDeviceController::PS_onReturnNfcDataResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnNfcDataResult, "onReturnNfcDataResult",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {});
}

void EmvDeviceController::PS_onReturnNfcFelicaDataResult(EmvWrapper d) {
  // The callback and the name differ in wording: the generic form carries
  // "PS_onReturnNfcFelicaDataResult:". With an empty typed list the callback value serves
  // notePersonWait alone.
  dispatch(d, EmvCb::onEmvDeviceReturnFelicaCardDataResult, "onReturnNfcFelicaDataResult",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {});
}

void EmvDeviceController::PS_onReturnEmvCardDataResult(EmvWrapper d) {
  // Unlike the NFC results above, this one has a typed call too, carrying the first text slot.
  dispatch(d, EmvCb::onEmvDeviceReturnEmvCardDataResult, "onReturnEmvCardDataResult",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {{EmvCb::onEmvDeviceReturnEmvCardDataResult,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceReturnEmvCardDataResult(emvText1(w)); }}});
}

void EmvDeviceController::PS_onReturnEmvCardNumber(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnEmvCardNumber, "onReturnEmvCardNumber",
           [this] {
             stopAudioAutomaticallyInBackground();
             record_->clearCommandHistory();
           },
           {{EmvCb::onEmvDeviceReturnEmvCardNumber,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceReturnEmvCardNumber(emvText1(w)); }}});
}

void EmvDeviceController::PS_onReturnReadTerminalSettingResult(EmvWrapper d) {
  // Generic form alone, as for the update result below. Audio is stopped, but the command history
  // is kept.
  dispatch(d, EmvCb::onEmvDeviceReturnReadTerminalSettingResult, "onReturnReadTerminalSettingResult", [this] { stopAudioAutomaticallyInBackground(); }, {});
}

void EmvDeviceController::PS_onReturnUpdateTerminalSettingResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnUpdateTerminalSettingResult, "onReturnUpdateTerminalSettingResult", [this] { stopAudioAutomaticallyInBackground(); }, {});
}

void EmvDeviceController::PS_onRequestPrinterData(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceRequestPrinterData, "onRequestPrinterData", nullptr,
           {{EmvCb::onEmvDeviceRequestPrinterData, [](EmvDelegate& g, const EmvWrapper& w) {
               // The integer is read from a named slot, while the flag getter is called without a
               // key.
               g.onEmvDeviceRequestPrinterData(::getDictData_IntValue(w, kKey_Wrapper_IntValue1),
                                               ::getDictData_BoolValue(w));
             }}});
}

void EmvDeviceController::PS_onReturnPrinterResult(EmvWrapper d) {
  // A printer result does not stop audio; that is left to PS_onPrinterOperationEnd, so several
  // results can be reported within one print operation.
  dispatch(d, EmvCb::onEmvDeviceReturnPrinterResult, "onReturnPrinterResult", nullptr,
           {{EmvCb::onEmvDeviceReturnPrinterResult,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceReturnPrinterResult(emvEnumArg(w)); }}});
}

void EmvDeviceController::PS_onPrinterOperationEnd(EmvWrapper d) {
  // Audio is stopped on the calling thread after the generic form is queued and before the typed
  // one is.
  dispatch(d, EmvCb::onEmvDevicePrinterOperationEnd, "onPrinterOperationEnd", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDevicePrinterOperationEnd,
             [](EmvDelegate& g, const EmvWrapper&) { g.onEmvDevicePrinterOperationEnd(); }}});
}

void EmvDeviceController::PS_onReturnPhoneNumber(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnPhoneNumber, "onReturnPhoneNumber", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnPhoneNumber, [](EmvDelegate& g, const EmvWrapper& w) {
               // Both the enum value and the text are passed on whatever the result, so the
               // delegate should look at the enum value before using the number.
               g.onEmvDeviceReturnPhoneNumber(emvEnumArg(w), emvText1(w));
             }}});
}

void EmvDeviceController::PS_onReturnOtaResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnOtaResult, "onReturnOtaResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnOtaResult,
             [](EmvDelegate& g, const EmvWrapper& w) { g.onEmvDeviceReturnOtaResult(emvText1(w)); }}});
}

void EmvDeviceController::PS_onReturnInjectSessionKeyResult(EmvWrapper d) {
  dispatch(d, EmvCb::onEmvDeviceReturnInjectSessionKeyResult, "onReturnInjectSessionKeyResult", [this] { stopAudioAutomaticallyInBackground(); },
           {{EmvCb::onEmvDeviceReturnInjectSessionKeyResult, [](EmvDelegate& g, const EmvWrapper& w) {
               // The typed call receives the flag alone; anything else in the dictionary is
               // visible through the generic form.
               g.onEmvDeviceReturnInjectSessionKeyResult(::getDictData_BoolValue(w));
             }}});
}
