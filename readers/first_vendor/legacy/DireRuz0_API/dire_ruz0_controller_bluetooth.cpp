// The Bluetooth side of the core: scanning for pads, connecting one with a
// bounded number of automatic reconnections, the start-up handshake that
// makes the link usable, tearing it down, the hub's Bluetooth LE errors as
// error callbacks, and the classic Bluetooth events.
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"

namespace {

// Drives the Bluetooth link of one pad and keeps the shared record, the communication mode and the
// controller state in step with it. A connect request arms a retry count and remembers the
// peripheral; failures and link losses coming from the hub either schedule another attempt on the
// main run loop or end in an error or a disconnect callback. A new LE link is not reported as
// connected at once: the start-up command goes out first, and its answer, handled by the decoder,
// zeroes the count and clears the connecting flag. The classic Bluetooth events need no such
// handshake.
constexpr const char* kBluetoothLogTag = "DireRuz0Controller";

// The key under which a delayed reconnection is both scheduled and cancelled. The two uses must
// pass the same controller pointer and this same name, or a cancel misses the pending call.
constexpr std::string_view kSelReconnect = "reconnectBTv4";
constexpr int kDefaultScanTimeout = 120;
constexpr int kDefaultConnectTimeout = 15;
// Automatic reconnections per connect request, how long after a failure
// each one starts, and its connect time-out.
constexpr int kReconnectBudget = 8;
constexpr double kReconnectDelay = 2.1;
constexpr int kReconnectTimeout = 10;

// The start-up command goes over the air as these bytes, unframed.
const platform::bytes::Bytes& startUpData() {
  // Built from hex on the first call and kept for the life of the program, so the reference handed
  // out stays valid for callers.
  static const platform::bytes::Bytes data =
      GA_GenericAudioController::hexStringToBytes("5507003F000003E801CE");
  return data;
}

}  // namespace

// ---- Shared steps ----

bool DireRuz0Controller::passesModeCheck() {
  // The mode is read once, so both tests judge the same value. Audio and classic mode each raise
  // their own error here, which is why callers just return on false without reporting anything
  // more.
  const int mode = communicationMode();
  if (mode == kModeAudio) {
    triggerInvalidModeError_Audio();
    return false;
  }
  if (mode == kModeBTv2) {
    triggerInvalidModeError_BTv2();
    return false;
  }
  return true;
}

void DireRuz0Controller::resetConnectingFlagAndSelectorBTv4() {
  // A delayed reconnection waits on the main run loop: cancelled there.
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  platform::performOnMain([weak] {
    if (auto self = weak.lock()) platform::cancelPreviousPerformRequests(self.get(), kSelReconnect);
  });
  // The retry count and the remembered peripheral are left as they are; a new connect request
  // overwrites both.
  record()->update([](DireRuz0CmdFields& f) {
    f.isConnectingBTDevice = false;
    f.isRetryingConnectionBTv4 = false;
    f.isMonitoringBTv4 = false;
  });
}

// Also clears the connecting flag. A caller that is about to connect must therefore set that flag
// after this call, as connectBTv4 does.
void DireRuz0Controller::stopScanAndClearFoundPeripheralsBTv4() {
  record()->set(&DireRuz0CmdFields::isConnectingBTDevice, false);
  stopTimerInAllThread();
  hub()->stopScanBTv4();
  hub()->clearFoundPeripherals();
}

void DireRuz0Controller::resetAndStopConnecting() {
  resetConnectingFlagAndSelectorBTv4();
  stopScanAndClearFoundPeripheralsBTv4();
}

// Mode and state are dropped together. With the mode back at none, the next scan or connect
// request passes the mode check again.
void DireRuz0Controller::dropToNoLink() {
  setCommMode(kModeNone);
  updateControllerState(kStateCommLinkUninitialized);
}

// Each call replaces a reconnection that is still pending, so two reports about the same failure,
// such as an error followed by a disconnect, lead to one new attempt. The weak pointers keep a
// waiting reconnection from holding the controller alive.
void DireRuz0Controller::scheduleReconnect() {
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  platform::performOnMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    platform::cancelPreviousPerformRequests(self.get(), kSelReconnect);
    platform::performAfterDelay(self.get(), kSelReconnect, kReconnectDelay, [weak] {
      if (auto again = weak.lock()) again->reconnectBTv4();
    });
  });
}

// ---- Scanning ----

void DireRuz0Controller::scanBTv4(const std::vector<std::string>& names, int scanTimeout) {
  updateClientSetting();
  if (!passesModeCheck()) return;
  auto h = hub();
  // The adapter is checked before mode and flags are touched, so a refused scan leaves the record
  // as it was. Bluetooth being switched off is a request to the user rather than an error.
  if (h->isCBCentralManagerStatePoweredOff()) {
    post(Callback::onDireRuz0RequestEnableBluetoothInSettings,
         [](auto& d) { d.onDireRuz0RequestEnableBluetoothInSettings(); });
    return;
  }
  if (h->isBluetoothUnsupported()) {
    reportError(GlobalEmvEnum_ErrorType_BTv4Unsupported, "GlobalEmvEnum_ErrorType_BTv4Unsupported");
    return;
  }
  if (h->isBTv4DeviceConnected()) {
    reportError(GlobalEmvEnum_ErrorType_BTv4AlreadyConnected, "GlobalEmvEnum_ErrorType_BTv4AlreadyConnected");
    return;
  }
  setCommMode(kModeBTv4);
  // Set before the scan starts, because onBTv4ScanTimeout reports a time-out only while this flag
  // is up.
  record()->set(&DireRuz0CmdFields::isMonitoringBTv4, true);
  h->scanBTv4Devices(names, scanTimeout, 0, 1.0);
}

void DireRuz0Controller::scanBTv4(const std::vector<std::string>& names) { scanBTv4(names, kDefaultScanTimeout); }

void DireRuz0Controller::stopScanBTv4() {
  if (!passesModeCheck()) return;
  stopScanAndClearFoundPeripheralsBTv4();
  // With a pad connected, stopping the scan must not disturb the link, so mode and state stay.
  if (!hub()->isBTv4DeviceConnected()) dropToNoLink();
}

void DireRuz0Controller::onBTv4DeviceListRefreshWithDict(const GA_BTv4DeviceListDict& dict) {
  // Once a pad is connected, late scan results are of no use and are dropped, as is a refresh with
  // two empty lists. Otherwise both callbacks are posted: one with the found pads alone, one with
  // the connected pads added.
  if (hub()->isBTv4DeviceConnected()) return;
  if (dict.foundPeripherals.empty() && dict.connectedPeripherals.empty()) return;
  const GA_PeripheralList found = dict.foundPeripherals;
  const GA_PeripheralList connected = dict.connectedPeripherals;
  post(Callback::onDireRuz0BTv4DeviceListRefresh, [found](auto& d) { d.onDireRuz0BTv4DeviceListRefresh(found); });
  post(Callback::onDireRuz0BTv4DeviceListRefreshWithConnectedDevices,
       [found, connected](auto& d) { d.onDireRuz0BTv4DeviceListRefresh(found, connected); });
}

void DireRuz0Controller::onBTv4ScanTimeout(const GA_PeripheralList& /*peripherals*/, const std::vector<int>& /*RSSI*/) {
  const bool connected = hub()->isBTv4DeviceConnected();
  if (!connected) dropToNoLink();
  // Reading and clearing the flag in one step means one scan reports its time-out at most once. A
  // stopped or finished connection attempt has already lowered it, and then the time-out passes
  // silently.
  const bool wasMonitoring = record()->update([](DireRuz0CmdFields& f) { return std::exchange(f.isMonitoringBTv4, false); });
  if (!wasMonitoring || connected) return;
  post(Callback::onDireRuz0BTv4ScanTimeout, [](auto& d) { d.onDireRuz0BTv4ScanTimeout(); });
}

// ---- Connecting ----

void DireRuz0Controller::connectBTv4withUUID(const std::optional<std::string>& uuid, int connectTimeout) {
  if (!uuid) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput: UUID is null.");
    return;
  }
  if (uuid->empty()) {
    reportError(GlobalEmvEnum_ErrorType_InvalidInput, "GlobalEmvEnum_ErrorType_InvalidInput: UUID is empty.");
    return;
  }
  // Stored before the lookup, since an answer that comes later through
  // onBTv4PeripheralRetrievedByUUID takes its time-out from the record.
  record()->set(&DireRuz0CmdFields::connectBTv4Timeout, connectTimeout);
  // Three outcomes: no value is a failed lookup and is reported, an empty list means waiting for
  // the later answer, and a filled list connects to its first peripheral right away.
  const std::optional<GA_PeripheralList> known = hub()->retrievePeripheralsWithUUID(*uuid);
  if (!known) {
    reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart,
                platform::format("GlobalEmvEnum_ErrorType_BTv4FailToStart: Do not found peripheral with UUID: '%@'.",
                                 *uuid));
    return;
  }
  // An empty list: the answer comes later.
  if (!known->empty()) connectBTv4(known->front(), connectTimeout);
}

void DireRuz0Controller::onBTv4PeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) {
  if (peripherals.empty()) {
    reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart,
                "GlobalEmvEnum_ErrorType_BTv4FailToStart: Do not found peripheral. Error 01.");
    return;
  }
  connectBTv4(peripherals.front(), record()->get(&DireRuz0CmdFields::connectBTv4Timeout));
}

void DireRuz0Controller::connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral) {
  connectBTv4(peripheral, kDefaultConnectTimeout);
}

void DireRuz0Controller::connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout) {
  if (!passesModeCheck()) return;
  auto h = hub();
  if (h->isCBCentralManagerStatePoweredOff()) {
    post(Callback::onDireRuz0RequestEnableBluetoothInSettings,
         [](auto& d) { d.onDireRuz0RequestEnableBluetoothInSettings(); });
    return;
  }
  if (h->isBTv4DeviceConnected()) {
    reportError(GlobalEmvEnum_ErrorType_BTv4AlreadyConnected, "GlobalEmvEnum_ErrorType_BTv4AlreadyConnected");
    return;
  }
  // The flag stays up from the hub call below until the start-up answer, a final failure or a
  // disconnect, so a second request in that span is refused, reconnections included.
  if (record()->get(&DireRuz0CmdFields::isConnectingBTDevice)) {
    ORIN_LOG(Info, kBluetoothLogTag, "Connecting BTv4 device");
    reportError(GlobalEmvEnum_ErrorType_IllegalStateException,
                "GlobalEmvEnum_ErrorType_IllegalStateException: Can only connect a single BTv4 device at once.");
    return;
  }
  setCommMode(kModeBTv4);
  // Every accepted request starts with the full budget, whatever an earlier one left behind.
  record()->update([](DireRuz0CmdFields& f) {
    f.connectRetryCountBTv4 = kReconnectBudget;
    f.isRetryingConnectionBTv4 = false;
  });
  stopScanAndClearFoundPeripheralsBTv4();
  if (!peripheral) {
    reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart, "GlobalEmvEnum_ErrorType_BTv4FailToStart: Peripheral is null.");
    return;
  }
  // Must follow the scan stop above, which lowers the connecting flag. The peripheral is kept so
  // that reconnectBTv4 can try it again without another scan.
  record()->update([&](DireRuz0CmdFields& f) {
    f.isConnectingBTDevice = true;
    f.connectBTv4Timeout = connectTimeout;
    f.tempConnectingPeripheral = peripheral;
  });
  h->connectBTv4(peripheral, connectTimeout);
}

void DireRuz0Controller::reconnectBTv4() {
  std::weak_ptr<DireRuz0Controller> weak = weak_from_this();
  platform::performOnMain([weak] {
    if (auto self = weak.lock()) platform::cancelPreviousPerformRequests(self.get(), kSelReconnect);
  });
  printDebugMessage(platform::format("*** Reconnecting peripheral %d ***",
                                     record()->get(&DireRuz0CmdFields::connectRetryCountBTv4)));
  auto h = hub();
  // A link that came up while the delay ran costs nothing from the budget.
  if (h->isBTv4DeviceConnected()) return;
  // The count drops before the attempt starts. From a budget of 8 the first reconnection leaves 7
  // and the eighth leaves 0; a failure after that finds no budget and is final. The pointer is
  // copied out before the reset, so the last attempt still has its peripheral.
  const std::shared_ptr<ble::Peripheral> peripheral = record()->update([](DireRuz0CmdFields& f) {
    --f.connectRetryCountBTv4;
    f.isRetryingConnectionBTv4 = true;
    std::shared_ptr<ble::Peripheral> p = f.tempConnectingPeripheral;
    // The last reconnection: nothing is kept for another.
    if (f.connectRetryCountBTv4 == 0) f.tempConnectingPeripheral.reset();
    return p;
  });
  h->connectBTv4(peripheral, kReconnectTimeout);
}

std::string DireRuz0Controller::getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) {
  return GA_GenericAudioController::convertPeripheralUUIDToNSString(peripheral);
}

// ---- The start-up handshake ----

void DireRuz0Controller::onBTv4DeviceConnected() {
  // The connecting flag and the retry count are deliberately not touched here: the link counts as
  // connected only when the start-up answer reaches handleStartUpReply. Until then a loss of the
  // link still leads to a reconnection.
  setCommMode(kModeBTv4);
  stopTimerInAllThread();
  hub()->clearCommandHistory();
  updateControllerState(kStateWaitingForResponse);
  sendStartUpCommand();
}

void DireRuz0Controller::sendStartUpCommand() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_StartUp_0x55")) return;
  submit("kCmdSet_StartUp_0x55", startUpData());
}

void DireRuz0Controller::getFirmwareCommandFormatInfo() {
  if (!isPassedCheckingBeforeSendCommand("kCmdSet_CheckFirmwareVersion_0x50")) return;
  // When the builder yields nothing, the command goes out with an empty payload. A pad that
  // refuses it is handled in handleCommandNotAvailable, which records command format 0 and reports
  // the connection anyway.
  submit("kCmdSet_CheckFirmwareVersion_0x50",
         GA_GenericAudioController::buildMappingByteCommandFormat({}, false).value_or(Bytes{}));
}

// ---- Losing the link ----

void DireRuz0Controller::onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& /*dict*/) {
  // A count of 1 or more means the handshake has not finished, so the loss is one more failed
  // attempt and is retried without a callback. After the start-up answer the count is 0 and a loss
  // ends the link for good.
  if (record()->get(&DireRuz0CmdFields::connectRetryCountBTv4) >= 1) {
    scheduleReconnect();
    return;
  }
  record()->update([](DireRuz0CmdFields& f) {
    f.isConnectingBTDevice = false;
    f.isRetryingConnectionBTv4 = false;
  });
  // The request the pad was answering ends with the link, by name.
  if (const std::string waiting = waitingRequest(); !waiting.empty() && !isAwaitingFirmwareAnswer()) {
    reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized,
                waiting + " fails: the PIN pad went away");
  }
  // Comes after the report above, which needs the name of the request still in flight.
  ResetTimerAndResetTempData();
  record()->set(&DireRuz0CmdFields::isMonitoringBTv4, false);
  hub()->clearFoundPeripherals();
  dropToNoLink();
  post(Callback::onDireRuz0BTv4Disconnected, [](auto& d) { d.onDireRuz0BTv4Disconnected(); });
}

void DireRuz0Controller::disconnectBTv4() {
  if (!passesModeCheck()) return;
  resetConnectingFlagAndSelectorBTv4();
  // Timers and state are reset only when the mode says LE. The two hub calls below run in either
  // case, so a leftover scan is stopped too.
  if (communicationMode() == kModeBTv4) {
    ResetTimerAndResetTempData();
    dropToNoLink();
  }
  hub()->stopScanBTv4();
  hub()->disconnectBTv4();
}

void DireRuz0Controller::onBTv4WillRestoreState(const platform::Value& /*dict*/) {
  if (!hub()->isBTv4DeviceConnected()) return;
  // A restored link that is still up goes straight to idle, without the start-up command.
  updateControllerState(kStateIdle);
  setCommMode(kModeBTv4);
}

void DireRuz0Controller::onBTv4Error(int code) {
  const bool budgetLeft = record()->get(&DireRuz0CmdFields::connectRetryCountBTv4) >= 1;
  // The common end of a failed attempt. The error is reported last, so that by then the flags are
  // down, the mode is none and a new request can be accepted.
  const auto fail = [this](const char* message) {
    resetAndStopConnecting();
    // The attempt is over: the hub's wait for the reader's characteristics
    // would otherwise end later in a second report, a connect time-out.
    hub()->disconnectBTv4();
    dropToNoLink();
    reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart, message);
  };
  switch (code) {
    case 0:
      // Codes 0 and 1 use up the budget first. With 3 attempts left another one is scheduled and
      // nothing is reported; with 0 left the failure goes out.
      if (budgetLeft) return scheduleReconnect();
      return fail("GlobalEmvEnum_ErrorType_BTv4FailToStart: Fail to connect (FIL1).");
    case 1:
      if (budgetLeft) return scheduleReconnect();
      return fail("GlobalEmvEnum_ErrorType_BTv4FailToStart: Fail to connect (SYS1).");
    case 2:
      // A time-out ends the attempt only during a reconnection, and then even if budget is left.
      // On the first attempt this code changes nothing.
      if (record()->get(&DireRuz0CmdFields::isRetryingConnectionBTv4)) {
        fail("GlobalEmvEnum_ErrorType_BTv4FailToStart: Connection timeout.");
      }
      return;
    case 3:
      return fail("GlobalEmvEnum_ErrorType_BTv4FailToStart: 01");
    case 4:
      return resetAndStopConnecting();
    case 5:
      return fail("GlobalEmvEnum_ErrorType_BTv4FailToStart: NotTheClassOfCBPeripheral.");
    case 6:
      // A connect time-out has its own callback instead of an error, so it does not go through the
      // shared failure step.
      resetAndStopConnecting();
      disconnectBTv4();
      post(Callback::onDireRuz0BTv4ConnectTimeout, [](auto& d) { d.onDireRuz0BTv4ConnectTimeout(); });
      return;
    case 7:
      return fail("GlobalEmvEnum_ErrorType_BTv4FailToStart: 03");
    default:
      return;
  }
}

void DireRuz0Controller::onBTv4DidUpdateState(int state) {
  if (state == 0 || state == 1 || state == 3) {
    ORIN_LOG(Info, kBluetoothLogTag, platform::format("DireRuz0Log_BT_STATE_%d", state));
  }
}

void DireRuz0Controller::onBTv4ReceivedRSSI(int rssi) {
  ORIN_LOG(Info, kBluetoothLogTag, platform::format("onBTv4ReceivedRSSI: %d", rssi));
}

// ---- Classic Bluetooth ----

void DireRuz0Controller::onBTv2DeviceConnected() {
  setCommMode(kModeBTv2);
  stopTimerInAllThread();
  hub()->clearCommandHistory();
  // Unlike an LE link, a classic one is idle and usable at once.
  updateControllerState(kStateIdle);
  record()->set(&DireRuz0CmdFields::isMonitoringBTv2, false);
}

void DireRuz0Controller::onBTv2DeviceDisconnected() {
  ResetTimerAndResetTempData();
  dropToNoLink();
}

void DireRuz0Controller::onBTv2DeviceListRefresh(const platform::Value& /*names*/,
                                                 const platform::Value& /*foundDevices*/) {}

void DireRuz0Controller::onBTv2ScanTimeout(const platform::Value& /*names*/, const platform::Value& /*foundDevices*/) {
  record()->set(&DireRuz0CmdFields::isMonitoringBTv2, false);
}

// Runs once the pad has accepted the power-off command.
void DireRuz0Controller::stopBTv2AfterPowerDownCmd() {
  hub()->stopBTv2ConnectionAndReleaseResource();
  record()->set(&DireRuz0CmdFields::isMonitoringBTv2, false);
  dropToNoLink();
}

void DireRuz0Controller::onBTv2Error(int code) {
  switch (code) {
    case 0:
      reportError(GlobalEmvEnum_ErrorType_BTv2FailToStart, "GlobalEmvEnum_ErrorType_BTv2FailToStart: Init failed.");
      return;
    case 1:
      ORIN_LOG(Info, kBluetoothLogTag, "DireRuz0Log_BT_WDR_1");
      break;
    case 2:
      ORIN_LOG(Info, kBluetoothLogTag, "DireRuz0Log_BT_ICF_1");
      return;
    default:
      ORIN_LOG(Info, kBluetoothLogTag, "DireRuz0Log_BT_ELS_1");
      break;
  }
  // Reached for code 1 and for unlisted codes, which break out of the switch; codes 0 and 2 return
  // earlier and leave the connection alone.
  performLater("stopBTv2", 1.0, [](DireRuz0Controller& c) { c.stopBTv2(); });
}
