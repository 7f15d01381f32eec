// The hub's device reports (audio plug and events, the classic link's
// events) and the Bluetooth LE link of the PIN pad: scanning, connecting
// by peripheral or identifier, the start-up handshake, retries, the loss of
// the link and the hub's Bluetooth errors.
#include "readers/first_vendor/emv/emv_device_controller.h"

#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/emv/emv_operation_support.h"

namespace {

// One name serves the permission check, the lookup of the command id and the name stored with the
// command in sendStartUpCommand, so the three cannot drift apart.
constexpr const char* kBtStartUpName = "kCmdSet_BluetoothStartUp_0x55";
// The delayed reconnect is scheduled and cancelled by this key with the controller as its target;
// a cancel under another key would leave the call pending.
constexpr std::string_view kBtSelReconnect = "reconnectBTv4";
constexpr std::string_view kBtSelStopBTv2 = "stopBTv2";

constexpr int kBtDefaultScanSeconds = 120;
constexpr int kBtDefaultConnectSeconds = 15;
// Retries that may follow the first attempt. connectBTv4 sets the count to 8, a reconnectBTv4 that
// finds no link takes one off, and onBTv4Error goes on while the count is at least 1. The eighth
// retry therefore runs with the count at 0, and its failure ends the attempt: nine tries in all
// when each one fails with code 0 or 1.
constexpr int kBtRetries = 8;
// Seconds before a retry starts. The wait begins anew when another failure arrives while a retry
// is still pending.
constexpr double kBtRetryDelay = 2.1;
// A retry gets this time-out in place of the caller's, which covers the first attempt alone.
constexpr int kBtRetryCharacteristicSeconds = 10;
constexpr double kBtClassicStopDelay = 1.0;
// The start-up command of a Bluetooth LE reader.
constexpr const char* kBtStartUpData = "5507003F000003E801CE";

constexpr const char* kBtFailPrefix = "EmvDeviceErrorType_BTv4FailToStart: ";

}  // namespace

// Answers which of the hub's callbacks this controller takes. The list names those taken and the
// default declines, so a callback added to the enum counts as not implemented until it has a case
// here.
bool EmvDeviceController::implements(GA_GenericAudioControllerDelegate::Callback callback) const {
  using Cb = GA_GenericAudioControllerDelegate::Callback;
  switch (callback) {
    case Cb::onEvent:
    case Cb::onAudioStateChange:
    case Cb::onDataReceivedDict:
    case Cb::onDevicePlugged:
    case Cb::onDeviceUnplugged:
    case Cb::onBTv2DeviceConnected:
    case Cb::onBTv2DeviceDisconnected:
    case Cb::onBTv2ScanTimeout:
    case Cb::onBTv2DeviceListRefresh:
    case Cb::onBTv2Error:
    case Cb::onBTv4DeviceListRefreshWithDict:
    case Cb::onBTv4DeviceListRefresh:
    case Cb::onBTv4PeripheralRetrievedByUUID:
    case Cb::onBTv4WillRestoreState:
    case Cb::onBTv4DeviceConnected:
    case Cb::onBTv4DidUpdateState:
    case Cb::onBTv4DeviceDisconnectedWithDict:
    case Cb::onBTv4ScanTimeout:
    case Cb::onBTv4Error:
    case Cb::onBTv4ReceivedRSSI:
      return true;
    default:
      return false;
  }
}

// ---- Audio events ----

void EmvDeviceController::onEvent(int eventCode) {
  // Codes without a case, such as 4 and 11, are ignored. The cases differ mainly in whether they
  // end the running command by resetting its timer and temporary data.
  switch (eventCode) {
    case 0:
      ResetTimerAndResetTempData();
      // The reset happens in every mode, but a missing audio device is news only while audio is
      // the mode in use.
      if (communicationMode() == kModeAudio) PS_onAudioNoDeviceDetected({});
      return;
    case 1:
    case 2:
      // The mode is dropped before the error goes out, so whoever reacts to the report by starting
      // a link is not held back by the audio mode.
      ResetTimerAndResetTempData();
      setCommMode(kModeNone);
      reportError(GlobalEmvEnum_ErrorType_AudioFailToStart, eventCode == 1
                                                                ? "EmvDeviceErrorType_AudioFailToStart: Initialization fail"
                                                                : "EmvDeviceErrorType_AudioFailToStart: Err_FTS_1");
      return;
    case 3:
    case 8:
      ResetTimerAndResetTempData();
      return;
    case 5:
      // An interruption is passed on without a reset: the timer and the data of the running
      // command stay as they are.
      PS_onAudioInterrupted({});
      return;
    case 6:
    case 7:
      // The link is not up: the value of an uninitialised link, the text
      // of audio not yet started.
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_CommLinkUninitialized,
                  eventCode == 6 ? "EmvDeviceErrorType_AudioNotYetStarted: Err_FTS_2"
                                 : "EmvDeviceErrorType_AudioNotYetStarted: Err_FTS_3");
      return;
    case 9:
      emvSystemLog("EmvDeviceLog_RPWR_1");
      return;
    case 10:
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_Unknown, "EmvDeviceErrorType_Unknown: Err_UKN_4");
      return;
    case 12:
      ResetTimerAndResetTempData();
      reportError(GlobalEmvEnum_ErrorType_CommError, "EmvDeviceErrorType_CommError: CRC");
      printDebugMessage("Received <<< " + hub()->getDebugHexString_ReceivedByte());
      return;
    case 13:
      // Unlike the CRC error of code 12, the two format errors (13 and 14) leave the timer and the
      // temporary data alone; they log, report and print the bytes received.
      emvSystemLog("EmvDeviceLog_DLNM_Cmd");
      reportError(GlobalEmvEnum_ErrorType_CommError, "EmvDeviceErrorType_CommError: Command format error 1.");
      printDebugMessage("Received <<< " + hub()->getDebugHexString_ReceivedByte());
      return;
    case 14:
      emvSystemLog("EmvDeviceLog_INV_Cmd");
      reportError(GlobalEmvEnum_ErrorType_CommError, "EmvDeviceErrorType_CommError: Command format error 2.");
      printDebugMessage("Received <<< " + hub()->getDebugHexString_ReceivedByte());
      return;
    default:
      return;
  }
}

void EmvDeviceController::onDevicePlugged() { PS_onAudioPlugged({}); }

void EmvDeviceController::onDeviceUnplugged() { PS_onAudioUnplugged({}); }

// ---- Classic Bluetooth ----

void EmvDeviceController::onBTv2DeviceConnected() {
  // The classic link is ready as soon as it is up: the state goes straight to idle, with no
  // start-up command as on Bluetooth LE. Clearing the monitoring flag ends the search that
  // connectBTv4 would otherwise refuse to run beside.
  setCommMode(kModeBTv2);
  stopTimerInAllThread();
  updateControllerState(kStateIdle);
  record_->update([](EmvDeviceCmdFields& f) { f.isMonitoringBTv2 = false; });
}

void EmvDeviceController::onBTv2DeviceDisconnected() {
  ResetTimerAndResetTempData();
  setCommMode(kModeNone);
  updateControllerState(kStateCommLinkUninitialized);
}

void EmvDeviceController::onBTv2ScanTimeout(const platform::Value& /*names*/, const platform::Value& /*foundDevices*/) {
  // A time-out ends the monitoring and nothing else; mode and state stay, and no callback is made.
  record_->update([](EmvDeviceCmdFields& f) { f.isMonitoringBTv2 = false; });
}

void EmvDeviceController::onBTv2Error(int code) {
  const auto stopLater = [this] {
    // The delayed call holds a weak pointer, so it neither keeps the controller alive for the
    // extra second nor touches one already destroyed.
    std::weak_ptr<EmvDeviceController> weak = weak_from_this();
    platform::performAfterDelay(this, kBtSelStopBTv2, kBtClassicStopDelay, [weak] {
      if (auto self = weak.lock()) self->stopBTv2();
    });
  };
  // Only code 0 reaches the client as an error. Code 2 is just logged, while code 1 and the codes
  // without a case also stop the classic link one second later.
  switch (code) {
    case 0:
      reportError(GlobalEmvEnum_ErrorType_BTv2FailToStart, "EmvDeviceErrorType_BTv2FailToStart: Init failed.");
      return;
    case 1:
      emvSystemLog("EmvDeviceLog_BT_WDR_1");
      stopLater();
      return;
    case 2:
      emvSystemLog("EmvDeviceLog_BT_ICF_1");
      return;
    default:
      stopLater();
      emvSystemLog("EmvDeviceLog_BT_ELS_1");
      return;
  }
}

// Leaves the same mode and state as a disconnection reported by the hub, but lets go of the hub's
// classic connection first and clears the monitoring flag as well.
void EmvDeviceController::stopBTv2AfterPowerDownCmd() {
  hub()->stopBTv2ConnectionAndReleaseResource();
  record_->update([](EmvDeviceCmdFields& f) { f.isMonitoringBTv2 = false; });
  setCommMode(kModeNone);
  updateControllerState(kStateCommLinkUninitialized);
}

// ---- Bluetooth LE scan ----

void EmvDeviceController::scanBTv4(const std::vector<std::string>& names) { scanBTv4(names, kBtDefaultScanSeconds); }

void EmvDeviceController::scanBTv4(const std::vector<std::string>& names, int scanTimeout) {
  updateClientSetting();
  const int mode = communicationMode();
  // The mode checks come first because the hub serves one kind of link at a time; each refusal
  // reports its own error and leaves mode, flag and stored names untouched.
  if (mode == kModeAudio) return triggerInvalidModeError_Audio();
  if (mode == kModeBTv2) return triggerInvalidModeError_BTv2();
  auto h = hub();
  if (h->isCBCentralManagerStatePoweredOff()) return PS_onRequestEnableBluetoothInSettings({});
  if (h->isBluetoothUnsupported()) {
    return reportError(GlobalEmvEnum_ErrorType_BTv4Unsupported, "EmvDeviceErrorType_BTv4Unsupported");
  }
  if (h->isBTv4DeviceConnected()) {
    return reportError(GlobalEmvEnum_ErrorType_BTv4AlreadyConnected, "EmvDeviceErrorType_BTv4AlreadyConnected");
  }
  setCommMode(kModeBTv4);
  // Must be set before the hub scans: onBTv4ScanTimeout reports a time-out, and
  // onBTv4DidUpdateState starts the scan again, only while this flag is up.
  record_->update([](EmvDeviceCmdFields& f) { f.isMonitoringBTv4 = true; });
  {
    // Names and time-out are kept so that onBTv4DidUpdateState can repeat this very scan. Both are
    // written under one lock, so a reader never gets the names of one scan with the time-out of
    // another.
    std::lock_guard lock(scanMutex_);
    scanNames_ = names;
    scanTimeout_ = scanTimeout;
  }
  h->scanBTv4Devices(names, scanTimeout, 0, 1.0);
}

void EmvDeviceController::onBTv4DeviceListRefreshWithDict(const GA_BTv4DeviceListDict& dict) {
  // A refresh that arrives once a reader is connected is stale and dropped, and so is one in which
  // both lists are empty; one filled list is enough to pass both on.
  if (hub()->isBTv4DeviceConnected()) return;
  if (dict.foundPeripherals.empty() && dict.connectedPeripherals.empty()) return;
  EmvWrapper d;
  d.setObjects(kKey_Wrapper_ArrayData1, dict.foundPeripherals)
      .setObjects(kKey_Wrapper_ArrayData2, dict.connectedPeripherals);
  PS_onBTv4DeviceListRefresh(std::move(d));
}

void EmvDeviceController::stopScanBTv4() {
  const int mode = communicationMode();
  if (mode == kModeAudio) return triggerInvalidModeError_Audio();
  if (mode == kModeBTv2) return triggerInvalidModeError_BTv2();
  stopScanAndClearFoundPeripheralsBTv4();
  // Stopping a scan must not disturb a live connection, so mode and state go back only when no
  // reader is connected.
  if (!hub()->isBTv4DeviceConnected()) {
    setCommMode(kModeNone);
    updateControllerState(kStateCommLinkUninitialized);
  }
}

void EmvDeviceController::stopScanAndClearFoundPeripheralsBTv4() {
  // Because this clears the connecting flag, connectBTv4 has to call it before it raises the flag
  // for the new attempt; in the other order a second connect would no longer be refused.
  record_->update([](EmvDeviceCmdFields& f) { f.isConnectingBTDevice = false; });
  stopTimerInAllThread();
  auto h = hub();
  h->stopScanBTv4();
  h->clearFoundPeripherals();
}

void EmvDeviceController::onBTv4ScanTimeout(const GA_PeripheralList& /*peripherals*/, const std::vector<int>& /*RSSI*/) {
  auto h = hub();
  if (!h->isBTv4DeviceConnected()) {
    setCommMode(kModeNone);
    updateControllerState(kStateCommLinkUninitialized);
  }
  // The flag is read and cleared in one update, so a second time-out for the same scan finds it
  // down and is not reported again.
  const bool wasMonitoring = record_->update([](EmvDeviceCmdFields& f) {
    const bool was = f.isMonitoringBTv4;
    f.isMonitoringBTv4 = false;
    return was;
  });
  if (wasMonitoring && !h->isBTv4DeviceConnected()) PS_onBTv4ScanTimeout({});
}

// ---- Connecting ----

void EmvDeviceController::connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral) {
  connectBTv4(peripheral, kBtDefaultConnectSeconds);
}

void EmvDeviceController::connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral, int connectTimeout) {
  const int mode = communicationMode();
  if (mode == kModeAudio) return triggerInvalidModeError_Audio();
  if (mode == kModeBTv2) return triggerInvalidModeError_BTv2();
  auto h = hub();
  if (h->isCBCentralManagerStatePoweredOff()) return PS_onRequestEnableBluetoothInSettings({});
  if (h->isBTv4DeviceConnected()) {
    return reportError(GlobalEmvEnum_ErrorType_BTv4AlreadyConnected, "EmvDeviceErrorType_BTv4AlreadyConnected");
  }
  // The update is used here just to read: both flags come from one call and so belong to the same
  // moment.
  const auto [monitoringClassic, connecting] =
      record_->update([](EmvDeviceCmdFields& f) { return std::pair{f.isMonitoringBTv2, f.isConnectingBTDevice}; });
  // A classic search can be under way before the mode says so, which is why the flag is tested in
  // addition to the mode.
  if (monitoringClassic) {
    return reportError(GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode,
                       "EmvDeviceErrorType_InvalidFunctionInBTv2Mode: Can only monitor BTv2 or BTv4 at once.");
  }
  // One attempt at a time: the flag stays set until the attempt ends.
  if (connecting) {
    return reportError(GlobalEmvEnum_ErrorType_IllegalStateException,
                       "EmvDeviceErrorType_IllegalStateException: Can only connect a single BTv4 device at once.");
  }
  setCommMode(kModeBTv4);
  // The count starts afresh for each accepted attempt, so retries used up on an earlier reader do
  // not shorten this one.
  record_->update([](EmvDeviceCmdFields& f) {
    f.connectRetryCountBTv4 = kBtRetries;
    f.isRetryingConnectionBTv4 = false;
  });
  stopScanAndClearFoundPeripheralsBTv4();
  // A null peripheral is turned away before the connecting flag goes up, so the next call is not
  // refused as a second attempt.
  if (!peripheral) {
    return reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart, std::string(kBtFailPrefix) + "Peripheral is null.");
  }
  // The peripheral is kept because the hub's error reports carry just a code, and reconnectBTv4
  // needs to know what to connect. All of this is stored before the hub is called, so a failure
  // reported at once already finds it.
  record_->update([&](EmvDeviceCmdFields& f) {
    f.isConnectingBTDevice = true;
    f.connectBTv4Timeout = connectTimeout;
    f.tempConnectingPeripheral = peripheral;
  });
  h->connectBTv4(peripheral, connectTimeout);
}

void EmvDeviceController::connectBTv4withUUID(const platform::Value& uuid, int connectTimeout) {
  if (uuid.is_null()) {
    return reportError(GlobalEmvEnum_ErrorType_InvalidInput, "EmvDeviceErrorType_InvalidInput: UUID is null.");
  }
  // The identifier arrives as an untyped value, so its type is checked before it is read as a
  // string. Null, a wrong type and an empty text each get their own error text.
  if (!uuid.is_string()) {
    return reportError(GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat,
                       "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: UUID is not NSString data type.");
  }
  const std::string identifier = uuid.get<std::string>();
  if (identifier.empty()) {
    return reportError(GlobalEmvEnum_ErrorType_InvalidInput, "EmvDeviceErrorType_InvalidInput: UUID is empty.");
  }
  // Stored before the hub is asked, because an answer that comes later through
  // onBTv4PeripheralRetrievedByUUID brings the peripherals but no time-out.
  record_->update([&](EmvDeviceCmdFields& f) { f.connectBTv4Timeout = connectTimeout; });
  auto found = hub()->retrievePeripheralsWithUUID(identifier);
  if (!found) {
    return reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart,
                       std::string(kBtFailPrefix) + "Do not found peripheral with UUID: '" + identifier + "'.");
  }
  // An empty list: the hub answers later.
  if (!found->empty()) connectBTv4(found->front(), connectTimeout);
}

void EmvDeviceController::onBTv4PeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) {
  // Here an empty list is final and an error, whereas in connectBTv4withUUID it means that the
  // answer is still to come.
  if (peripherals.empty()) {
    return reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart,
                       std::string(kBtFailPrefix) + "Do not found peripheral. Error 01.");
  }
  const int seconds = record_->update([](EmvDeviceCmdFields& f) { return f.connectBTv4Timeout; });
  // Takes the first match through the ordinary connect, so mode, power and the one-attempt rule
  // are checked again at the time of the answer.
  connectBTv4(peripherals.front(), seconds);
}

std::string EmvDeviceController::getPeripheralUUID(const std::shared_ptr<ble::Peripheral>& peripheral) const {
  return GA_GenericAudioController::convertPeripheralUUIDToNSString(peripheral);
}

// ---- The start-up handshake ----

void EmvDeviceController::onBTv4DeviceConnected() {
  setCommMode(kModeBTv4);
  stopTimerInAllThread();
  updateControllerState(kStateWaitingForResponse);
  sendStartUpCommand();
}

void EmvDeviceController::sendStartUpCommand() {
  // When the command is not allowed now, nothing is reset or built, so the data of a command
  // already under way is not overwritten.
  if (!isAllowToSendCommand(kBtStartUpName, "sendStartUpCommand", platform::Value::object())) return;
  // The reset must come before the fields are filled in; afterwards it would wipe the command just
  // prepared. GenerateNewCommandAndStartNewTimer takes no arguments and depends on what the record
  // holds.
  resetAllCommandDataDict();
  record_->update([](EmvDeviceCmdFields& f) {
    f.allCommandDataDict["apiCommandID"] = emv_ops::commandId(kBtStartUpName);
    f.allCommandDataDict["apiCommandName"] = kBtStartUpName;
    f.allCommandDataDict["apiCommandData"] = platform::makeData(GA_GenericAudioController::hexStringToBytes(kBtStartUpData));
  });
  GenerateNewCommandAndStartNewTimer();
}

// ---- Retries and failures ----

void EmvDeviceController::scheduleReconnectBTv4() {
  onMain([](EmvDeviceController& c) {
    // Cancelling first keeps at most one reconnect pending. If one lost link brings both an error
    // and a disconnection, the second report replaces the call of the first, and a single retry is
    // spent.
    platform::cancelPreviousPerformRequests(&c, kBtSelReconnect);
    std::weak_ptr<EmvDeviceController> weak = c.weak_from_this();
    platform::performAfterDelay(&c, kBtSelReconnect, kBtRetryDelay, [weak] {
      if (auto self = weak.lock()) self->reconnectBTv4();
    });
  });
}

void EmvDeviceController::reconnectBTv4() {
  onMain([](EmvDeviceController& c) { platform::cancelPreviousPerformRequests(&c, kBtSelReconnect); });
  auto h = hub();
  // Tested before the count is lowered, so a link that came up during the wait costs no retry.
  if (h->isBTv4DeviceConnected()) return;
  const auto peripheral = record_->update([](EmvDeviceCmdFields& f) {
    --f.connectRetryCountBTv4;
    f.isRetryingConnectionBTv4 = true;
    // The peripheral is copied out before it may be released. On the last retry the count goes
    // from 1 to 0 and the record lets go of it, yet this attempt still has its copy to connect.
    auto p = f.tempConnectingPeripheral;
    if (f.connectRetryCountBTv4 <= 0) f.tempConnectingPeripheral.reset();
    return p;
  });
  printDebugMessage("*** Reconnecting peripheral ***");
  h->connectBTv4(peripheral, kBtRetryCharacteristicSeconds);
}

// Ends the attempt's bookkeeping and any waiting reconnect but leaves the retry count alone; a
// caller that wants no more retries has to zero it, as disconnectBTv4AndResetState does.
void EmvDeviceController::resetConnectingFlagAndSelectorBTv4() {
  onMain([](EmvDeviceController& c) { platform::cancelPreviousPerformRequests(&c, kBtSelReconnect); });
  record_->update([](EmvDeviceCmdFields& f) {
    f.isConnectingBTDevice = false;
    f.isRetryingConnectionBTv4 = false;
    f.isMonitoringBTv4 = false;
  });
}

// The error is reported last, when the pending retry, the flags, the scan and the mode are all
// cleared, so the client can connect again from within the callback. With "01" as message the text
// is "EmvDeviceErrorType_BTv4FailToStart: 01".
void EmvDeviceController::giveUpConnectingBTv4(const std::string& message) {
  resetConnectingFlagAndSelectorBTv4();
  stopScanAndClearFoundPeripheralsBTv4();
  setCommMode(kModeNone);
  updateControllerState(kStateCommLinkUninitialized);
  reportError(GlobalEmvEnum_ErrorType_BTv4FailToStart, kBtFailPrefix + message);
}

void EmvDeviceController::onBTv4Error(int code) {
  // Both values are read before the switch, because several of its branches clear the retry flag.
  const auto [retriesLeft, retrying] = record_->update(
      [](EmvDeviceCmdFields& f) { return std::pair{f.connectRetryCountBTv4 >= 1, f.isRetryingConnectionBTv4}; });
  switch (code) {
    // Codes 0 and 1 are handled alike, by a retry while one is left; they differ in the text of
    // the final error.
    case 0:
      if (retriesLeft) return scheduleReconnectBTv4();
      return giveUpConnectingBTv4("Fail to connect (FIL1).");
    case 1:
      if (retriesLeft) return scheduleReconnectBTv4();
      return giveUpConnectingBTv4("Fail to connect (SYS1).");
    case 2:
      // The first attempt's own time-out leaves the attempt to the link.
      if (retrying) giveUpConnectingBTv4("Connection timeout.");
      return;
    case 3:
      return giveUpConnectingBTv4("01");
    // Code 4 ends the attempt quietly: flags, pending retry and scan are cleared, but no error is
    // reported and the mode stays.
    case 4:
      resetConnectingFlagAndSelectorBTv4();
      stopScanAndClearFoundPeripheralsBTv4();
      return;
    case 5:
      return giveUpConnectingBTv4("NotTheClassOfCBPeripheral.");
    case 6:
      resetConnectingFlagAndSelectorBTv4();
      stopScanAndClearFoundPeripheralsBTv4();
      // This call does nothing unless the mode is still Bluetooth LE, so the mode must not be set
      // to none before it, as giveUpConnectingBTv4 does. The client then hears of a connect
      // time-out instead of an error.
      disconnectBTv4AndResetState();
      PS_onBTv4ConnectTimeout({});
      return;
    case 7:
      return giveUpConnectingBTv4("03");
    default:
      return;
  }
}

// ---- Disconnecting and losing the link ----

void EmvDeviceController::disconnectBTv4() {
  const int mode = communicationMode();
  if (mode == kModeAudio) return triggerInvalidModeError_Audio();
  if (mode == kModeBTv2) return triggerInvalidModeError_BTv2();
  disconnectBTv4AndResetState();
}

void EmvDeviceController::disconnectBTv4AndResetState() {
  // Makes a repeated call harmless: the first one sets the mode to none, and the next returns
  // here.
  if (communicationMode() != kModeBTv4) return;
  resetConnectingFlagAndSelectorBTv4();
  // A reader let go is not connected again: its disconnection is reported
  // as it comes.
  record_->update([](EmvDeviceCmdFields& f) { f.connectRetryCountBTv4 = 0; });
  ResetTimerAndResetTempData();
  setCommMode(kModeNone);
  updateControllerState(kStateCommLinkUninitialized);
  // The hub is told last, when the retry count is already 0, so a disconnection it reports takes
  // the final path of onBTv4DeviceDisconnectedWithDict.
  auto h = hub();
  h->stopScanBTv4();
  h->disconnectBTv4();
}

void EmvDeviceController::onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& /*dict*/) {
  // Two outcomes: with a retry left the link is made again and the client is told nothing; with
  // none left everything is reset and the disconnection is reported.
  const bool retriesLeft = record_->update([](EmvDeviceCmdFields& f) { return f.connectRetryCountBTv4 >= 1; });
  if (retriesLeft) {
    // The handshake of the link that dropped is over; the connection made
    // again starts its own.
    stopTimerInAllThread();
    endBluetoothHandshake();
    return scheduleReconnectBTv4();
  }
  record_->update([](EmvDeviceCmdFields& f) {
    f.isConnectingBTDevice = false;
    f.isRetryingConnectionBTv4 = false;
  });
  ResetTimerAndResetTempData();
  record_->update([](EmvDeviceCmdFields& f) { f.isMonitoringBTv4 = false; });
  hub()->clearFoundPeripherals();
  setCommMode(kModeNone);
  updateControllerState(kStateCommLinkUninitialized);
  switchToEmvDevice();
  // The product details belong to the reader that has gone, so they are cleared before the client
  // hears of the loss and may connect another.
  record_->clearDeviceProductDict();
  PS_onBTv4Disconnected({});
}

// ---- Other reports ----

void EmvDeviceController::onBTv4WillRestoreState(const platform::Value& /*dict*/) {
  // A restored session counts only if the hub really holds a connection. It then goes straight to
  // idle, without the start-up command of a fresh one.
  if (!hub()->isBTv4DeviceConnected()) return;
  updateControllerState(kStateIdle);
  setCommMode(kModeBTv4);
}

void EmvDeviceController::onBTv4DidUpdateState(int state) {
  if (state == 0 || state == 1 || state == 3) emvSystemLog("EmvDeviceLog_BT_STATE_" + std::to_string(state));
  // The link ends every scan when Bluetooth reports itself on; a scan asked
  // for before that first report (a central just made) goes on.
  const bool monitoring = record_->update([](EmvDeviceCmdFields& f) { return f.isMonitoringBTv4; });
  // The numbers follow Core Bluetooth's manager states, where 5 is powered on. A scan is repeated
  // only if one was asked for and no reader is connected yet.
  if (state != 5 || !monitoring || hub()->isBTv4DeviceConnected()) return;
  std::vector<std::string> names;
  int timeout;
  {
    // The values are copied under the lock and the hub is called after its release, so a report
    // made during that call cannot block on scanMutex_.
    std::lock_guard lock(scanMutex_);
    names = scanNames_;
    timeout = scanTimeout_;
  }
  hub()->scanBTv4Devices(names, timeout, 0, 1.0);
}

void EmvDeviceController::onBTv4ReceivedRSSI(int rssi) { emvSystemLog("onBTv4ReceivedRSSI: " + std::to_string(rssi)); }
