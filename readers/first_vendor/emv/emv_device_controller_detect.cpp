// Product detection: the operation that waited behind Init, the product
// tests, and the hand-over of the hub and the reader to the legacy
// protocol cores.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include <utility>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/emv/global/request_titles.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"

namespace {

// Resumes the command that had to wait until the reader was identified, and makes an older
// protocol core the active one when the reader needs it. registerOperations fills a table from
// command names to callables; continuePreviousCommandAfterInit takes the waiting name and input
// from the record, looks the name up and queues the call. The table is guarded by
// operationsMutex_, while the product and command data go through record_. The table must be
// filled before a command is resumed, and handleOldFirmwareFrame switches the core first so that
// the resumed command finds the new one in place.
constexpr std::string_view kDetectSelDeferred = "continuePreviousCommandAfterInit";
constexpr const char* kDetectLogTag = "EmvDeviceController";

}  // namespace

// Adds an operation or replaces the one already stored under that name. An empty callable counts
// as an unknown name when the command is resumed.
void EmvDeviceController::setDeferredOperation(const std::string& name, DeferredOperation operation) {
  std::lock_guard lock(operationsMutex_);
  deferredOperations_[name] = std::move(operation);
}

// The keys must match the saved function names character for character, colon included, because
// the colon later decides whether the operation receives the saved input.
void EmvDeviceController::registerOperations() {
  using C = EmvDeviceController;
  using V = platform::Value;
  const std::pair<const char*, void (C::*)()> plain[] = {
      {"getDeviceInfo_Internal", &C::getDeviceInfo_Internal},
      {"getKsn", &C::getKsn},
      {"cancelCheckCard", &C::cancelCheckCard},
      {"cancelSelectApplication", &C::cancelSelectApplication},
      {"cancelPinEntry", &C::cancelPinEntry},
      {"bypassPinEntry", &C::bypassPinEntry},
      {"cancelSetAmount", &C::cancelSetAmount},
      {"disableInputAmount", &C::disableInputAmount},
      {"powerOnIcc", &C::powerOnIcc},
      {"powerOffIcc", &C::powerOffIcc},
      {"powerOffNfc", &C::powerOffNfc},
      {"startGetPhoneNumber", &C::startGetPhoneNumber},
      {"cancelGetPhoneNumber", &C::cancelGetPhoneNumber},
  };
  // Each name here ends in ":". Without it the operation would still be found but would be called
  // with an empty value instead of its input.
  const std::pair<const char*, void (C::*)(const V&)> withInput[] = {
      {"getEmvCardData_Internal:", &C::getEmvCardData_Internal},
      {"checkCard_Internal:", &C::checkCard_Internal},
      {"startEmv_Internal:", &C::startEmv_Internal},
      {"sendTerminalTime_Internal:", &C::sendTerminalTime_Internal},
      {"selectApplication_Internal:", &C::selectApplication_Internal},
      {"startPinEntry_Internal:", &C::startPinEntry_Internal},
      {"sendPinEntryResult_Internal:", &C::sendPinEntryResult_Internal},
      {"sendFinalConfirmResult_Internal:", &C::sendFinalConfirmResult_Internal},
      {"sendVerifyIDResult_Internal:", &C::sendVerifyIDResult_Internal},
      {"sendServerConnectivity_Internal:", &C::sendServerConnectivity_Internal},
      {"sendOnlineProcessResult_Internal:", &C::sendOnlineProcessResult_Internal},
      {"enableInputAmount_Internal:", &C::enableInputAmount_Internal},
      {"sendApdu:", &C::sendApdu},
      {"powerOnNfc_Internal:", &C::powerOnNfc_Internal},
      {"nfcDataExchange_Internal:", &C::nfcDataExchange_Internal},
      {"readFelicaCardData_Internal:", &C::readFelicaCardData_Internal},
      {"vovodExchangeApdu_Internal:", &C::vovodExchangeApdu_Internal},
      {"vovodBatchExchangeApdu:", &C::vovodBatchExchangeApdu},
      {"encryptPin_Internal:", &C::encryptPin_Internal},
      {"encryptData_Internal:", &C::encryptData_Internal},
      {"injectSessionKey_Internal:", &C::injectSessionKey_Internal},
      {"readTerminalSetting_Internal:", &C::readTerminalSetting_Internal},
      {"updateTerminalSetting_Internal:", &C::updateTerminalSetting_Internal},
      {"ota_Internal:", &C::ota_Internal},
      {"echo_Internal:", &C::echo_Internal},
      {"startPrinting_Internal:", &C::startPrinting_Internal},
      {"sendPrinterData_Internal:", &C::sendPrinterData_Internal},
  };
  std::lock_guard lock(operationsMutex_);
  for (const auto& entry : plain) {
    // The member pointer is copied into the lambda because the local array is gone by the time the
    // operation runs.
    deferredOperations_[entry.first] = [operation = entry.second](C& c, const V&) { (c.*operation)(); };
  }
  for (const auto& entry : withInput) {
    deferredOperations_[entry.first] = [operation = entry.second](C& c, const V& input) { (c.*operation)(input); };
  }
  deferredOperations_["setAmount:"] = [](C& c, const V& input) { c.setAmount(input); };
}

// Takes the waiting command out of the record, finds its operation and queues it; with no name or
// an empty one it does nothing. For example, "getKsn" runs with an empty value, while "sendApdu:"
// receives the saved input.
void EmvDeviceController::continuePreviousCommandAfterInit(std::string_view /*label*/) {
  struct Deferred {
    bool present = false;
    std::string name;
    std::string words;
    platform::Value input;
  };
  // Reading and erasing happen in one update, so name, words and input belong to the same request
  // and a second call finds no name and cannot run it twice. The input is copied because the
  // pointer leads into the record.
  const Deferred deferred = record_->update([](EmvDeviceCmdFields& f) {
    Deferred d;
    const platform::Value* name = platform::member(f.deviceProductDict, kKey_Wrapper_FunctionName);
    if (!name) return d;
    d.present = true;
    d.name = platform::asString(*name);
    d.words = std::exchange(f.requestWordsAfterInit, std::string());
    if (const platform::Value* input = platform::member(f.deviceProductDict, kKey_CmdDataDictAfterInitCmd)) {
      d.input = *input;
    }
    // The saved command name and input stay.
    f.deviceProductDict.erase(kKey_Wrapper_FunctionName);
    return d;
  });
  if (!deferred.present || deferred.name.empty()) return;

  DeferredOperation operation;
  {
    // The operation is copied out so that the lock is free again before it runs.
    std::lock_guard lock(operationsMutex_);
    auto it = deferredOperations_.find(deferred.name);
    if (it != deferredOperations_.end()) operation = it->second;
  }
  // The name has already been erased from the record, so an unknown command is logged and dropped,
  // not tried again.
  if (!operation) {
    ORIN_LOG(Info, kDetectLogTag, "ERROR - API Selector Error 1");
    return;
  }
  // A name without ":" takes no argument.
  const platform::Value input =
      deferred.name.find(':') == std::string::npos ? platform::Value() : deferred.input;
  std::weak_ptr<EmvDeviceController> weak = weak_from_this();
  // It is asked again under the name its caller gave it. Until then the
  // controller still holds it, as an answer still to be handed on: claiming
  // the controller again meanwhile must not drop it.
  std::shared_ptr<void> held = handingOnHeld();
  // The queued call holds the controller only weakly: if it is destroyed first, nothing runs.
  platform::performAfterDelay(this, kDetectSelDeferred, 0,
                              [weak, operation, input, words = deferred.words, held = std::move(held)] {
    // This has to be a named object, since a temporary would be destroyed before the operation on
    // the next line starts.
    const EmvRequestAskedAs named(words);
    if (auto self = weak.lock()) operation(*self, input);
  });
}

// "0301" passes by its family "03" and "0412" does not. The old-firmware ID has to be compared
// whole beforehand, since its first two characters are "Pr".
bool EmvDeviceController::isDireRuz() const {
  const std::string id = platform::stringOf(record_->deviceProductDict(), kKey_deviceProductDict_deviceProductID);
  if (id == "ProductID_OldFW_DireRuz") return true;
  // An ID too short to carry the two-character family is not a pad.
  if (id.size() < 2) return false;
  const std::string family = id.substr(0, 2);
  return family == "03" || family == "05";
}

void EmvDeviceController::setLogChannelCommand(bool isLogChannelCommand) {
  record_->update([&](EmvDeviceCmdFields& f) {
    f.deviceProductDict[kKey_deviceProductDict_IsLogChannelCommand] = isLogChannelCommand;
  });
}

// The caller stores the product ID only after this returns, so code run from here still sees the
// earlier one.
void EmvDeviceController::switchToRezUzova0() {
  printDebugMessage("switchToRezUzova0");
  record_->update([](EmvDeviceCmdFields& f) { f.currApiCore = "RezUzova0"; });
  auto core = RezUzova0Controller::sharedController();
  // The reader has just been found anew: whatever the core still waited
  // for from an earlier time is over, and must not refuse every command
  // from now on.
  core->ResetTimerAndResetTempData();
  // The shared core gets a weak reference and does not keep the controller alive.
  // shared_from_this() requires the controller to be owned by a shared_ptr.
  core->setDelegate(std::weak_ptr<RezUzova0ControllerDelegate>(shared_from_this()));
  core->updateControllerDelegateSetting();
  // Audio starts last, when the delegate and settings are in place to receive what the core
  // reports.
  core->startAudio();
}

// The mode is fixed to kModeBTv4 here, whatever communicationMode() says.
void EmvDeviceController::switchToDireRuz0_BTv4() {
  printDebugMessage("switchToDireRuz0_BTv4");
  record_->update([](EmvDeviceCmdFields& f) { f.currApiCore = "DireRuz0"; });
  auto core = DireRuz0Controller::sharedController();
  core->setDelegate(std::weak_ptr<DireRuz0ControllerDelegate>(shared_from_this()));
  core->clearDeviceProductDict();
  core->updateControllerDelegateSetting(kModeBTv4);
  // This stays last, so the core already has its delegate and mode when the answer is delivered
  // again.
  redeliverOldPadFirmwareAnswer();
}
