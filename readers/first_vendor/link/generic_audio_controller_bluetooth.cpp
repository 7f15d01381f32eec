// The hub's side of the Bluetooth transports: pass-through operations,
// sends (byte stuffing, Bluetooth LE fragments, write pacing), the reports of
// the transports and the receive analyses that turn notification payloads
// back into whole frames.
#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "readers/first_vendor/link/hex_text.h"
#include "readers/first_vendor/link/validate_signal_result.h"

namespace {

constexpr const char* kHubBtLogTag = "GA_GenericAudioController";
using HubBtCallback = GA_GenericAudioControllerDelegate::Callback;

// On the wire a stuffed frame is AA, the body, then BB, with CC put before each AA, BB or CC
// inside the body. A body of 10 AA 20 travels as AA 10 CC AA 20 BB. byteStuffing and unstuff must
// agree on this set, which both take from isStuffingByte.
constexpr std::uint8_t kStuffOpen = 0xAA;
constexpr std::uint8_t kStuffClose = 0xBB;
constexpr std::uint8_t kStuffEscape = 0xCC;
// A classic frame goes in chunks of this many bytes, this far apart.
constexpr std::size_t kClassicChunkSize = 100;
constexpr double kClassicChunkInterval = 0.15;
// A stuffed frame is looked at again this long after its last payload.
constexpr double kStuffedCheckDelay = 0.15;
// A client-13 buffer is dropped after this long without data.
constexpr double kChannelBufferLifetime = 8.0;
// The two steps are the length of one wait between looks at the flag and the link, in seconds.
// They don't limit the whole wait: waitForWriteConfirmation goes round again until one of the two
// changes.
constexpr double kFragmentConfirmationStep = 0.005;
constexpr double kFrameConfirmationStep = 0.2;
// The start-up reply of a Bluetooth reader, validated as it comes.
constexpr std::string_view kStartUpReplyHex = "6607003F000003E801BD";

// A function-local static, so one flag serves every hub in the process and is built at its first
// use. It is atomic because it can be set on one thread while a send reads it on another.
std::atomic<bool>& hubWriteWithoutResponse() {
  static std::atomic<bool> flag{false};
  return flag;
}

// Body bytes per F0 fragment, not the size of the write: the fragment adds a start byte, a length
// byte and a checksum, so the default of 80 gives writes of up to 83 bytes.
std::atomic<int>& hubBleSubDataSize() {
  static std::atomic<int> size{80};
  return size;
}

// Whether bytes gathered in the channel format begin with the old
// firmware's stuffed acknowledgement of Init (AA F1 50) or its stuffed
// answer (AA 51). Only the opening byte makes them stuffed: a channel frame
// may well hold F1 50 in its block and length bytes.
bool beginsStuffedStartUpReply(platform::bytes::ByteView bytes) {
  // The size test covers the read of bytes[2], so even AA 51, told by two bytes, is recognised
  // only once a third has come.
  return bytes.size() > 2 && bytes[0] == kStuffOpen && (bytes[1] == 0x51 || (bytes[1] == 0xF1 && bytes[2] == 0x50));
}

bool isStuffingByte(std::uint8_t b) { return b == kStuffOpen || b == kStuffClose || b == kStuffEscape; }

// Removes the escapes of a stuffed frame's body [begin, end): CC before AA,
// BB or CC gives that byte; any other CC stays.
platform::bytes::Bytes unstuff(const std::uint8_t* begin, const std::uint8_t* end) {
  platform::bytes::Bytes out;
  out.reserve(static_cast<std::size_t>(end - begin));
  for (const std::uint8_t* p = begin; p < end; ++p) {
    // The step skips the escape, and the byte after it is then copied without being looked at as
    // an escape itself. CC CC BB therefore gives CC BB: the first CC frees the second, and BB
    // stands alone. A CC at the very end has nothing to escape and is kept.
    if (*p == kStuffEscape && p + 1 < end && isStuffingByte(p[1])) ++p;
    out.push_back(*p);
  }
  return out;
}

// Whether a stuffed buffer holds a whole frame: it ends in BB and the run
// of CC directly before that BB (the first byte not counted) is even.
bool isStuffedFrameComplete(const platform::bytes::Bytes& buffer) {
  if (buffer.size() < 3 || buffer.back() != kStuffClose) return false;
  std::size_t run = 0;
  // i is lowered after the test, so the walk starts at the byte before BB and stops at index 1,
  // leaving the opening AA out. AA 10 CC BB has a run of 1: that BB is escaped data and the frame
  // goes on. AA 10 CC CC BB has a run of 2, an escaped CC, so its BB closes the frame.
  for (std::size_t i = buffer.size() - 1; i-- > 1;) {
    if (buffer[i] != kStuffEscape) break;
    ++run;
  }
  return run % 2 == 0;
}

// The frames of a stuffed buffer, as [begin, end) offsets: it is cut
// between every byte BB and a following byte AA.
std::vector<std::pair<std::size_t, std::size_t>> splitStuffedFrames(const platform::bytes::Bytes& buffer) {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < buffer.size(); ++i) {
    // Stuffed data can't produce this pair by itself, since an AA in a body has CC before it: data
    // BB AA travels as CC BB CC AA. AA 10 BB AA 20 BB is cut into [0, 3) and [3, 6).
    if (buffer[i] == kStuffClose && buffer[i + 1] == kStuffOpen) {
      parts.emplace_back(start, i + 1);
      start = i + 1;
    }
  }
  // The last part is added whether or not it is closed, so the caller has to check the borders of
  // each part. An empty buffer gives the single part [0, 0).
  parts.emplace_back(start, buffer.size());
  return parts;
}

}  // namespace

// ---- Settings ----

void GA_GenericAudioController::setDelayForWriteWithoutResponse(double interval) {
  GA_BTv4PeripheralService::setWriteWithoutResponseDelayInterval(interval);
}

// The choice is kept in two places that must change together: the service's write mode, and the
// flag that decides whether a client-11 send waits for a confirmation after each fragment. With
// the flag set while the service still wrote with response, fragments would go out without that
// pacing.
void GA_GenericAudioController::selectWriteWithOrWithoutResponse(bool withoutResponse) {
  hubWriteWithoutResponse().store(withoutResponse);
  GA_BTv4PeripheralService::setWriteResponseMode(withoutResponse ? 1 : 0);
}

bool GA_GenericAudioController::isWriteWithoutResponse() { return hubWriteWithoutResponse().load(); }

// Read afresh for each frame that is cut, so a change applies from the next frame on. Useful
// values are 1 to 255, because a fragment states its length in one byte; anything below 1 is taken
// as 1 when the frame is cut.
void GA_GenericAudioController::setBleSubDataSize(int size) { hubBleSubDataSize().store(size); }

int GA_GenericAudioController::bleSubDataSize() { return hubBleSubDataSize().load(); }

// ---- Pass-through ----

bool GA_GenericAudioController::isBTv2DeviceConnected() const {
  // Asks for an instance that already exists, and a null result counts as not connected. The sends
  // use this as their first test, before they build a frame.
  auto classic = GA_GenericBTv2Controller::existingInstance();
  return classic && classic->isConnectedBTv2Device();
}

void GA_GenericAudioController::stopBTv2ConnectionAndReleaseResource() {
  GA_GenericBTv2Controller::sharedInstance()->stopBTv2ConnectionAndReleaseResource();
}

void GA_GenericAudioController::scanBTv2Device(const std::vector<std::string>& names,
                                               const std::vector<std::string>& protocolStringArray,
                                               int pollingTimeout) {
  // Comes before the controller call here, in the other classic scan and connect calls and in the
  // Bluetooth LE scan. The connectBTv4 overloads don't make it, so a setting needed for a
  // Bluetooth LE connection has to be in place by then.
  updateClientSetting();
  GA_GenericBTv2Controller::sharedInstance()->scanBTv2Device(names, protocolStringArray, pollingTimeout);
}

void GA_GenericAudioController::connectBTv2(const std::string& accessory) {
  updateClientSetting();
  GA_GenericBTv2Controller::sharedInstance()->connectBTv2Device(accessory);
}

void GA_GenericAudioController::scanAndConnectFirstMatch(const std::vector<std::string>& names,
                                                         const std::vector<std::string>& protocolStringArray,
                                                         int pollingTimeout) {
  updateClientSetting();
  GA_GenericBTv2Controller::sharedInstance()->scanAndConnectFirstMatch(names, protocolStringArray,
                                                                       pollingTimeout);
}

void GA_GenericAudioController::performSelector_sendBTv2Data(const Bytes& data) {
  GA_GenericBTv2Controller::sharedInstance()->sendBTv2Data(data);
}

bool GA_GenericAudioController::isBTv4DeviceConnected() const {
  auto le = GA_GenericBTv4Controller::existingInstance();
  return le && le->isConnectedBTv4Device();
}

void GA_GenericAudioController::stopScanBTv4() { GA_GenericBTv4Controller::sharedInstance()->stopScanBTv4(); }

void GA_GenericAudioController::disconnectBTv4() { GA_GenericBTv4Controller::sharedInstance()->disconnectBTv4(); }

void GA_GenericAudioController::clearFoundPeripherals() {
  GA_GenericBTv4Controller::sharedInstance()->clearFoundPeripherals();
}

void GA_GenericAudioController::readRssiOfConnectedDevice() {
  GA_GenericBTv4Controller::sharedInstance()->readRssiOfConnectedDevice();
}

void GA_GenericAudioController::scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout,
                                                int minRSSI, double refreshInterval) {
  updateClientSetting();
  GA_GenericBTv4Controller::sharedInstance()->scanBTv4(names, scanTimeout, minRSSI, refreshInterval);
}

void GA_GenericAudioController::scanBTv4Devices(const std::vector<std::string>& names, int scanTimeout,
                                                int minRSSI) {
  scanBTv4Devices(names, scanTimeout, minRSSI, 1.0);
}

void GA_GenericAudioController::connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral) {
  GA_GenericBTv4Controller::sharedInstance()->connectBTv4(peripheral);
}

void GA_GenericAudioController::connectBTv4(const std::shared_ptr<ble::Peripheral>& peripheral,
                                            int characteristicNotFoundTimeout) {
  GA_GenericBTv4Controller::sharedInstance()->connectBTv4(peripheral, characteristicNotFoundTimeout);
}

std::optional<GA_PeripheralList> GA_GenericAudioController::retrievePeripheralsWithUUID(const std::string& uuid) {
  return GA_GenericBTv4Controller::sharedInstance()->retrievePeripheralsWithUUID(uuid);
}

std::optional<GA_PeripheralList> GA_GenericAudioController::retrieveConnectedPeripheralsWithServices(
    const std::vector<std::string>& serviceUUIDs) {
  return GA_GenericBTv4Controller::sharedInstance()->retrieveConnectedPeripheralsWithServices(serviceUUIDs);
}

bool GA_GenericAudioController::isConnectingPeripheral() const {
  return GA_GenericBTv4Controller::sharedInstance()->isConnectingPeripheral();
}

bool GA_GenericAudioController::isBluetoothEnabled() const {
  return GA_GenericBTv4Controller::sharedInstance()->isBluetoothEnabled();
}

bool GA_GenericAudioController::isBluetoothUnsupported() const {
  return GA_GenericBTv4Controller::sharedInstance()->isBluetoothUnsupported();
}

bool GA_GenericAudioController::isCBCentralManagerStatePoweredOff() const {
  return GA_GenericBTv4Controller::sharedInstance()->isCBCentralManagerStatePoweredOff();
}

std::shared_ptr<ble::Peripheral> GA_GenericAudioController::getConnectedPeripheral() const {
  return GA_GenericBTv4Controller::sharedInstance()->getConnectedPeripheral();
}

std::string GA_GenericAudioController::convertPeripheralUUIDToNSString(
    const std::shared_ptr<ble::Peripheral>& peripheral) {
  return GA_GenericBTv4Controller::convertPeripheralUUIDToNSString(peripheral);
}

// ---- Sends ----

GA_GenericAudioController::Bytes GA_GenericAudioController::byteStuffing(const Bytes& data) {
  Bytes out;
  // Room for the two borders and about one escape in eight bytes. This is only an estimate: with
  // more escapes the vector grows by itself.
  out.reserve(data.size() + data.size() / 8 + 2);
  out.push_back(kStuffOpen);
  for (std::uint8_t b : data) {
    // 01 BB becomes AA 01 CC BB BB: the first BB is data behind its escape, the second is the
    // closing border.
    if (isStuffingByte(b)) out.push_back(kStuffEscape);
    out.push_back(b);
  }
  out.push_back(kStuffClose);
  return out;
}

// The checksum is the negated sum modulo 256, so that all bytes of a fragment, checksum included,
// add up to 0. For F1 01 01 the sum is F3 and the checksum 0D, and F3 + 0D = 100, whose low byte
// is 00.
std::uint8_t GA_GenericAudioController::calculateC08_BleChecksum(const std::uint8_t* buffer, int length) {
  std::uint8_t sum = 0;
  for (int i = 0; i < length; ++i) sum = static_cast<std::uint8_t>(sum + buffer[i]);
  return static_cast<std::uint8_t>(0 - sum);
}

// Turns a built frame into the writes of client 11. The first byte of the frame is left out in
// both cases. What follows goes either as one F1 fragment, when it begins with F1, or as a row of
// F0 fragments that the other end joins again.
std::vector<GA_GenericAudioController::Bytes> GA_GenericAudioController::repackageForC08_BLE_Array(
    const Bytes& frame) {
  std::vector<Bytes> fragments;
  // Below two bytes nothing is left after the first byte is dropped, and rest.front() further down
  // would read an empty vector. The empty result makes the send loop write nothing.
  if (frame.size() < 2) return fragments;
  const Bytes rest(frame.begin() + 1, frame.end());
  if (rest.front() == 0xF1) {
    // The last byte of the frame is replaced, not kept: the new checksum covers just the bytes
    // that are sent. A frame 00 F1 01 01 xx goes out as F1 01 01 0D.
    Bytes fragment(rest.begin(), rest.end() - 1);
    fragment.push_back(
        calculateC08_BleChecksum(fragment.data(), static_cast<int>(fragment.size())));
    fragments.push_back(std::move(fragment));
    return fragments;
  }
  // The lower bound of 1 keeps the loop moving: with a size of 0, at would never advance.
  const std::size_t size = static_cast<std::size_t>(std::max(1, bleSubDataSize()));
  // With 200 bytes and a size of 80 the pieces are 80, 80 and 40 bytes, which makes fragments of
  // 83, 83 and 43. Here the last byte of the frame stays in, unlike in the F1 case, as part of the
  // last piece.
  for (std::size_t at = 0; at < rest.size(); at += size) {
    const std::size_t n = std::min(size, rest.size() - at);
    Bytes fragment = {0xF0, static_cast<std::uint8_t>(n)};
    fragment.insert(fragment.end(), rest.begin() + static_cast<std::ptrdiff_t>(at),
                    rest.begin() + static_cast<std::ptrdiff_t>(at + n));
    fragment.push_back(
        calculateC08_BleChecksum(fragment.data(), static_cast<int>(fragment.size())));
    fragments.push_back(std::move(fragment));
  }
  return fragments;
}

// Returns without a history entry and without reporting Sent when there is no link, no builder or
// no frame, so a caller can't take silence for a send.
void GA_GenericAudioController::sendBTv2Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut) {
  resetDebugTexts();
  if (!isBTv2DeviceConnected()) return;
  auto builder = children().builder;
  if (!builder) return;
  auto frame = builder->getWholeCommandData(cmdID, isResend, dataOut, 0, 0);
  if (!frame) return;
  const int code = objClientCode_.load();
  // Command 55 goes out unstuffed even for the two client codes that stuff everything else;
  // sendBTv4Data makes the same exception. Stuffing comes before the size test below because the
  // escapes count towards the chunks.
  if ((code == 7 || code == 13) && cmdID != 0x55) frame = byteStuffing(*frame);
  if (frame->size() <= kClassicChunkSize) {
    performSelector_sendBTv2Data(*frame);
  } else {
    // The delayed chunks hold the hub weakly: if it goes away between two of them, the rest of the
    // frame isn't sent.
    std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
    int k = 1;
    for (std::size_t at = 0; at < frame->size(); at += kClassicChunkSize, ++k) {
      const std::size_t end = std::min(frame->size(), at + kClassicChunkSize);
      Bytes chunk(frame->begin() + static_cast<std::ptrdiff_t>(at),
                  frame->begin() + static_cast<std::ptrdiff_t>(end));
      // k starts at 1, so the first chunk waits as well. A frame of 250 bytes goes as 100, 100 and
      // 50 bytes after 0.15, 0.30 and 0.45 s. The chunks are copied into the tasks because frame
      // is gone by the time they run.
      platform::performAfterDelay(this, "performSelector_sendBTv2Data", k * kClassicChunkInterval,
                                  [weak, chunk] {
                                    if (auto self = weak.lock())
                                      self->performSelector_sendBTv2Data(chunk);
                                  });
    }
  }
  // For a frame in chunks this entry and the Sent report come when the chunks are scheduled, ahead
  // of the writes themselves.
  appendHistory({{"cCmdID", cmdID}, {"isReceived", false}, {"isResend", isResend}, {"isSentAck", cmdID == 0xF1}});
  TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

void GA_GenericAudioController::sendBTv4Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut) {
  sendBTv4Data(cmdID, isResend, dataOut, 0);
}

void GA_GenericAudioController::wakeWriters() {
  {
    // The flag is cleared under the lock that waitForWriteConfirmation holds while it tests the
    // flag. Without it the broadcast could fall between that test and the wait, and the writer
    // would sleep through it until its step ran out.
    std::lock_guard lock(written_);
    isWritingValueBlock_.store(false);
  }
  written_.broadcast();
}

// Blocks the calling thread until the flag is cleared or the link is gone; there is no overall
// time limit. The confirmation must therefore arrive on another thread than the one that sends.
// The link is tested on each round, so a writer also gets out after a loss that nobody signalled.
void GA_GenericAudioController::waitForWriteConfirmation(double step) {
  std::unique_lock lock(written_);
  while (isWritingValueBlock_.load() && isBTv4DeviceConnected()) written_.waitFor(step);
}

// The client code picks the wire form: 7 and 13 send one stuffed frame, 11 sends checksummed
// fragments, 12 sends the whole frame and waits for its confirmation, and the others send the
// frame as built. Codes 11 and 12 can block here, so the moment at which Sent is reported differs
// too.
void GA_GenericAudioController::sendBTv4Data(std::uint8_t cmdID, bool isResend, const Bytes& dataOut,
                                             int commandFormat) {
  resetDebugTexts();
  if (!isBTv4DeviceConnected()) return;
  auto builder = children().builder;
  auto le = GA_GenericBTv4Controller::existingInstance();
  if (!builder || !le) return;
  auto frame = builder->getWholeCommandData(cmdID, isResend, dataOut, 0, 0, commandFormat);
  if (!frame) return;
  const int code = objClientCode_.load();
  if (code == 7 || code == 13) {
    le->sendBTv4Data(cmdID != 0x55 ? byteStuffing(*frame) : *frame);
  } else if (code == 11) {
    // Codes 11 and 12 report Sent ahead of their writes, which may block; the branch at the end
    // leaves both out so that the state isn't reported twice.
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
    for (const Bytes& fragment : repackageForC08_BLE_Array(*frame)) {
      // Raised before the write, never after it: a confirmation that came in between would be
      // overwritten, and the wait would last until the link dropped.
      isWritingValueBlock_.store(true);
      le->sendBTv4Data(fragment);
      if (!isWriteWithoutResponse()) waitForWriteConfirmation(kFragmentConfirmationStep);
      // The wait ends on a lost link just as it does on a confirmation, so the link is looked at
      // again here and the remaining fragments are given up.
      if (!isBTv4DeviceConnected()) break;
    }
  } else if (code == 12) {
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
    isWritingValueBlock_.store(true);
    le->sendBTv4Data(*frame);
    // Client 12 waits whatever the write-without-response setting says; the setting spares only
    // client 11 the wait.
    waitForWriteConfirmation(kFrameConfirmationStep);
  } else {
    le->sendBTv4Data(*frame);
  }
  appendHistory({{"cCmdID", cmdID}, {"isReceived", false}, {"isResend", isResend}});
  if (code == 11) {
    // Just two acknowledgements count: F1 with the single byte 01, or F1 with nine bytes beginning
    // with 07. F1 with 01 00, for instance, is sent the same way but not reported to the delegate.
    const bool acknowledgesStart =
        cmdID == 0xF1 && ((dataOut.size() == 1 && dataOut[0] == 0x01) ||
                          (dataOut.size() == 9 && dataOut[0] == 0x07));
    if (isBTv4DeviceConnected() && acknowledgesStart) {
      callDelegate(HubBtCallback::onBTv4DidWriteData, [](auto& d) { d.onBTv4DidWriteData(); });
    }
  } else if (code != 12) {
    TriggerCallback_AudioStateChange(GA_AudioState_Sent);
  }
}

void GA_GenericAudioController::sendBTv4Data(const platform::Value& command) {
  resetDebugTexts();
  if (!isBTv4DeviceConnected()) {
    ORIN_LOG(Info, kHubBtLogTag, "GALog_NotYetConnectBTv4");
    return;
  }
  auto builder = children().builder;
  auto le = GA_GenericBTv4Controller::existingInstance();
  if (!builder || !le) return;
  Bytes bytes;
  if (objClientCode_.load() == 13) {
    const std::string id = platform::stringOf(command, "apiCommandID");
    // The command id is hex text here, so it is compared as "55" and "50", not as a number as in
    // the other sends.
    if (id == "55") {
      if (const platform::Value* data = platform::member(command, "apiCommandData");
          data != nullptr && platform::isData(*data)) {
        // The data of command 55 goes out exactly as the caller gave it; the builder doesn't frame
        // it.
        bytes = data->get_binary();
      }
    } else {
      auto frame = builder->getWholeCommandData_C11(command);
      if (!frame) return;
      // Command 50 is the one channel command that is stuffed. Its acknowledgement may come back
      // stuffed as well, which is why handleAnalyseByteStuffingData_C11 looks for AA F1 50 among
      // the channel frames.
      bytes = id == "50" ? byteStuffing(*frame) : *frame;
    }
    if (id == "55" || id == "50") {
      builder->setDebug_SendHexString(platform::format("Sent >>>: %@", platform::bytes::hexEncode(bytes, true)));
    }
  } else {
    ORIN_LOG(Info, kHubBtLogTag, "Do not yet implemented this part for other ClientCode");
  }
  le->sendBTv4Data(bytes);
  TriggerCallback_AudioStateChange(GA_AudioState_Sent);
}

// ---- Reports of the classic transport ----

void GA_GenericAudioController::onBTv2DeviceDetected() {
  callDelegate(HubBtCallback::onBTv2DeviceDetected, [](auto& d) { d.onBTv2DeviceDetected(); });
}

void GA_GenericAudioController::onBTv2OpenedSession() {
  callDelegate(HubBtCallback::onBTv2DeviceConnected, [](auto& d) { d.onBTv2DeviceConnected(); });
}

void GA_GenericAudioController::onBTv2ScanTimeout(const platform::Value& names,
                                                  const platform::Value& foundDevices) {
  callDelegate(HubBtCallback::onBTv2ScanTimeout, [&](auto& d) { d.onBTv2ScanTimeout(names, foundDevices); });
}

void GA_GenericAudioController::onBTv2DeviceDisconnected() {
  callDelegate(HubBtCallback::onBTv2DeviceDisconnected, [](auto& d) { d.onBTv2DeviceDisconnected(); });
}

void GA_GenericAudioController::onBTv2DataReceived(const Bytes& data) {
  // Codes 7 and 13 need their payloads gathered, which is done on the worker. For the other codes
  // a classic payload is taken as a complete message and validated on the calling thread. Unlike
  // for Bluetooth LE, the client code is read on arrival.
  const int code = objClientCode_.load();
  if (code == 7 || code == 13) {
    onWorker([data](GA_GenericAudioController& hub) { hub.handleAnalyseByteStuffingDataForBT(data); });
  } else {
    validateSignalResult(static_cast<int>(data.size()), data, true);
  }
}

void GA_GenericAudioController::onBTv2Error(int code) {
  callDelegate(HubBtCallback::onBTv2Error, [&](auto& d) { d.onBTv2Error(code); });
}

void GA_GenericAudioController::onBTv2DeviceListRefresh(const platform::Value& names,
                                                        const platform::Value& foundDevices) {
  callDelegate(HubBtCallback::onBTv2DeviceListRefresh,
               [&](auto& d) { d.onBTv2DeviceListRefresh(names, foundDevices); });
}

// ---- Reports of the Bluetooth LE transport ----

void GA_GenericAudioController::forwardOnMain(std::function<void(GA_GenericAudioControllerDelegate&)> call,
                                              HubBtCallback callback) {
  // Client codes 11 and 12 get the report at once, on the thread that made it. For the others it
  // is passed to the main thread and comes later, or not at all if the hub is gone by then.
  const int code = objClientCode_.load();
  if (code == 11 || code == 12) {
    callDelegate(callback, call);
    return;
  }
  std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
  platform::performOnMain([weak, call = std::move(call), callback] {
    if (auto self = weak.lock()) self->callDelegate(callback, call);
  });
}

void GA_GenericAudioController::onBTv4ScanTimeout(const GA_PeripheralList& peripherals,
                                                  const std::vector<int>& RSSI) {
  // Captured by value because the call may run on the main thread after this method has returned;
  // references to the arguments would dangle.
  forwardOnMain([peripherals, RSSI](auto& d) { d.onBTv4ScanTimeout(peripherals, RSSI); },
                HubBtCallback::onBTv4ScanTimeout);
}

void GA_GenericAudioController::onBTv4DeviceConnected() {
  // Both buffers are emptied before the delegate hears of the connection. Half a frame from an
  // earlier link would otherwise be joined to the first bytes of this one.
  cleartempReceivedBTData();
  cleartempReceivedLevel2_BTData();
  forwardOnMain([](auto& d) { d.onBTv4DeviceConnected(); }, HubBtCallback::onBTv4DeviceConnected);
}

void GA_GenericAudioController::onBTv4DeviceDisconnectedWithDict(const std::optional<platform::Value>& dict) {
  cleartempReceivedBTData();
  cleartempReceivedLevel2_BTData();
  // Frees a send that is waiting for a confirmation which can't come any more. It stands before
  // the test of the client code, so it happens for every code.
  wakeWriters();
  const int code = objClientCode_.load();
  // This report serves codes 7 and 13 and the one with the identifier serves 11 and 12, so no code
  // is told of a disconnection by both. The clean-up above is done in either.
  if (code != 7 && code != 13) return;
  callDelegate(HubBtCallback::onBTv4DeviceDisconnectedWithDict,
               [&](auto& d) { d.onBTv4DeviceDisconnectedWithDict(dict); });
}

void GA_GenericAudioController::onBTv4DeviceDisconnected(const std::string& identifier) {
  cleartempReceivedBTData();
  cleartempReceivedLevel2_BTData();
  wakeWriters();
  const int code = objClientCode_.load();
  if (code != 11 && code != 12) return;
  auto d = delegate();
  if (!d) return;
  // The form with the identifier is preferred; the plain one is called only when the delegate
  // doesn't implement the first, so one disconnection gives at most one call.
  if (d->implements(HubBtCallback::onBTv4DeviceDisconnected)) {
    d->onBTv4DeviceDisconnected(identifier);
  } else if (d->implements(HubBtCallback::onBTv4DeviceDisconnectedNoIdentifier)) {
    d->onBTv4DeviceDisconnected();
  }
}

void GA_GenericAudioController::onBTv4DataReceived(const Bytes& data) {
  // The format is chosen on the worker when the payload's turn comes, not
  // here: a frame handled before it may hand the link to another client
  // code (the old pad's acknowledgement of Init gives it to the pad's core),
  // and a payload that arrived meanwhile belongs to the new one.
  onWorker([data](GA_GenericAudioController& hub) { hub.analyseBTv4Data(data); });
}

void GA_GenericAudioController::analyseBTv4Data(const Bytes& data) {
  const int code = objClientCode_.load();
  // The start-up reply begins with 66, not with AA, so the stuffed analysis would discard it on an
  // empty buffer. It is looked for anywhere in the payload's hex text, and the payload is then
  // passed on whole without touching the buffers.
  if ((code == 7 || code == 13) &&
      platform::bytes::hexEncode(data, true).find(kStartUpReplyHex) != std::string::npos) {
    validateSignalResult(static_cast<int>(data.size()), data, false);
    return;
  }
  switch (code) {
    case 7:
      handleAnalyseByteStuffingDataForBT(data);
      break;
    case 13:
      handleAnalyseByteStuffingData_C11(data);
      break;
    case 12:
      handleAnalyseByteStuffingData_C10(data);
      break;
    // Every client code other than 7, 12 and 13 is read in the fragment format of client 11.
    default:
      handleAnalyseByteStuffingData_C08(data);
      break;
  }
}

void GA_GenericAudioController::onBTv4Error(int code) {
  forwardOnMain([code](auto& d) { d.onBTv4Error(code); }, HubBtCallback::onBTv4Error);
}

void GA_GenericAudioController::onBTv4DeviceListRefreshWithDict(const GA_BTv4DeviceListDict& dict) {
  callDelegate(HubBtCallback::onBTv4DeviceListRefreshWithDict,
               [&](auto& d) { d.onBTv4DeviceListRefreshWithDict(dict); });
}

void GA_GenericAudioController::onBTv4DeviceListRefresh(const std::shared_ptr<ble::Peripheral>& connected,
                                                        const GA_PeripheralList& foundDevices,
                                                        const std::vector<int>& RSSI) {
  callDelegate(HubBtCallback::onBTv4DeviceListRefresh,
               [&](auto& d) { d.onBTv4DeviceListRefresh(connected, foundDevices, RSSI); });
}

void GA_GenericAudioController::onBTv4ReceivedRSSI(int rssi) {
  callDelegate(HubBtCallback::onBTv4ReceivedRSSI, [&](auto& d) { d.onBTv4ReceivedRSSI(rssi); });
}

void GA_GenericAudioController::onBTv4DidWriteValue() {
  const int code = objClientCode_.load();
  // Only the sends of codes 11 and 12 raise the flag, so only they have a writer to free.
  if (code == 11 || code == 12) wakeWriters();
}

void GA_GenericAudioController::onBTv4DidUpdateState(int state) {
  // Clears the flag without a confirmation, so a waiting writer goes on; a client-11 send then
  // tests the link itself before its next fragment.
  wakeWriters();
  callDelegate(HubBtCallback::onBTv4DidUpdateState, [&](auto& d) { d.onBTv4DidUpdateState(state); });
}

void GA_GenericAudioController::onBTv4WillRestoreState(const platform::Value& dict) {
  callDelegate(HubBtCallback::onBTv4WillRestoreState, [&](auto& d) { d.onBTv4WillRestoreState(dict); });
}

void GA_GenericAudioController::onBTv4PeripheralRetrievedByUUID(const GA_PeripheralList& peripherals) {
  callDelegate(HubBtCallback::onBTv4PeripheralRetrievedByUUID,
               [&](auto& d) { d.onBTv4PeripheralRetrievedByUUID(peripherals); });
}

// ---- Receive analyses ----

void GA_GenericAudioController::onWorker(std::function<void(GA_GenericAudioController&)> work) {
  // Work goes to the validation thread if there is one and otherwise runs at once on the caller's
  // thread. The task holds the hub weakly, so one still queued when the hub goes away does
  // nothing.
  std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
  auto task = [weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  };
  if (cmdValidateThread_) {
    cmdValidateThread_->perform(std::move(task));
  } else {
    task();
  }
}

// Gives a copy made under the lock, so the caller can read it at leisure while payloads go on
// changing the buffer.
GA_GenericAudioController::Bytes GA_GenericAudioController::tempReceivedBTData() const {
  std::lock_guard lock(mutex_);
  return tempReceivedBTData_;
}

GA_GenericAudioController::Bytes GA_GenericAudioController::tempReceivedLevel2_BTData() const {
  std::lock_guard lock(mutex_);
  return tempReceivedLevel2_BTData_;
}

void GA_GenericAudioController::cleartempReceivedBTData() {
  std::lock_guard lock(mutex_);
  tempReceivedBTData_.clear();
}

void GA_GenericAudioController::cleartempReceivedLevel2_BTData() {
  std::lock_guard lock(mutex_);
  tempReceivedLevel2_BTData_.clear();
}

void GA_GenericAudioController::handleAnalyseByteStuffingDataForBT(const Bytes& data) {
  bool complete;
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    // A frame has to start with AA, but this is asked only while the buffer is empty. Once a frame
    // has begun, a payload may start with any byte, since the link can cut a frame anywhere.
    if (tempReceivedBTData_.empty() && (data.empty() || data.front() != kStuffOpen)) return;
    tempReceivedBTData_.insert(tempReceivedBTData_.end(), data.begin(), data.end());
    complete = isStuffedFrameComplete(tempReceivedBTData_);
    if (!complete) {
      // The check comes 0.15 s after the last payload: one pending check
      // is moved on rather than cancelled and made again for every payload.
      stuffedCheckDue_ = platform::now() + kStuffedCheckDelay;
      schedule = !stuffedCheckPending_;
      stuffedCheckPending_ = true;
    }
  }
  if (complete) {
    // Called after the lock is released, because validateByteStuffingForBT takes mutex_ itself.
    validateByteStuffingForBT();
  } else if (schedule) {
    scheduleStuffedCheck(kStuffedCheckDelay);
  }
}

// One timer follows a due time that can move. A payload at 0.00 s sets it to 0.15 and another at
// 0.10 moves it to 0.25; the timer wakes at 0.15, finds 0.10 s left and goes round again, and the
// frame is checked at 0.25.
void GA_GenericAudioController::scheduleStuffedCheck(double delay) {
  std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
  platform::performAfterDelay(this, "validateByteStuffingForBT", delay, [weak] {
    auto self = weak.lock();
    if (!self) return;
    double remaining;
    {
      std::lock_guard lock(self->mutex_);
      remaining = self->stuffedCheckDue_ - platform::now();
      // Set under the same lock that reads the due time. A payload that comes after this either
      // finds the check still pending and only moves it, or finds none and starts one, so no
      // payload is left without a check.
      self->stuffedCheckPending_ = remaining > 0;
    }
    if (remaining > 0) {
      self->scheduleStuffedCheck(remaining);
    } else {
      self->validateByteStuffingForBT();
    }
  });
}

bool GA_GenericAudioController::validateHeaderForBT(std::string_view hex) {
  return hex.size() >= 4 && hex.substr(0, 2) == "AA";
}

bool GA_GenericAudioController::validateFooterForBT(std::string_view hex) {
  if (hex.size() <= 3) return false;
  // A BB after an escaped CC is a real border: AACCCCBB passes here. AACCBB fails on the next
  // line, because its BB is data.
  if (hex.size() >= 6 && hex.substr(hex.size() - 6) == "CCCCBB") return true;
  return hex.substr(hex.size() - 2) == "BB" && hex.substr(hex.size() - 4, 2) != "CC";
}

void GA_GenericAudioController::validateByteStuffingForBT() {
  Bytes buffer;
  {
    // Works on a copy so that mutex_ isn't held while frames are validated; clearing the buffer in
    // the loop below takes the lock again.
    std::lock_guard lock(mutex_);
    buffer = tempReceivedBTData_;
  }
  // Every good frame clears the buffer (what comes meanwhile stays).
  if (buffer.empty()) return;
  const bool classic = isBTv2DeviceConnected();
  const auto parts = splitStuffedFrames(buffer);
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const auto [begin, end] = parts[index];
    // The checks of validateHeaderForBT and validateFooterForBT on the hex
    // text, made on the bytes.
    const std::uint8_t* part = buffer.data() + begin;
    const std::size_t n = end - begin;
    const bool header = n >= 2 && part[0] == kStuffOpen;
    const bool footer = n >= 2 && part[n - 1] == kStuffClose &&
                        (part[n - 2] != kStuffEscape || (n >= 3 && part[n - 3] == kStuffEscape));
    if (!header || !footer) continue;
    // AA BB passes both border tests but carries no body, so it is logged and left out.
    if (n < 3) {
      ORIN_LOG(Info, kHubBtLogTag, platform::format("BTv4Log LenErr %d", static_cast<int>(index)));
      continue;
    }
    // Takes off both borders, then the escapes: AA 10 CC BB 20 BB is validated as 10 BB 20.
    const Bytes frame = unstuff(part + 1, part + n - 1);
    cleartempReceivedBTData();
    validateSignalResult(static_cast<int>(frame.size()), frame, classic);
  }
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    if (!tempReceivedBTData_.empty()) {
      // Bytes still in the buffer now get a check of their own 0.15 s from here, since no further
      // payload may come to set one off. If a check is already pending, only its due time moves.
      stuffedCheckDue_ = platform::now() + kStuffedCheckDelay;
      schedule = !stuffedCheckPending_;
      stuffedCheckPending_ = true;
    }
  }
  if (schedule) scheduleStuffedCheck(kStuffedCheckDelay);
}

void GA_GenericAudioController::clearTempReceivedBTDataAfterDelay() { cleartempReceivedBTData(); }

void GA_GenericAudioController::handleAnalyseByteStuffingData_C11(const Bytes& data) {
  // Each payload cancels the pending drop and starts the time anew, so a slow frame isn't lost as
  // long as its parts keep coming.
  platform::cancelPreviousPerformRequests(this, "clearTempReceivedBTDataAfterDelay");
  std::weak_ptr<GA_GenericAudioController> weak = weak_from_this();
  platform::performAfterDelay(this, "clearTempReceivedBTDataAfterDelay", platform::timeOut(kChannelBufferLifetime), [weak] {
    if (auto self = weak.lock()) self->clearTempReceivedBTDataAfterDelay();
  });
  // Every whole frame the buffer holds, in order, however the link cut the
  // bytes into payloads: a channel frame ends where its length says, and
  // the bytes after it wait for the rest of the next frame.
  std::vector<Bytes> frames;
  {
    std::lock_guard lock(mutex_);
    Bytes& buffer = tempReceivedBTData_;
    buffer.insert(buffer.end(), data.begin(), data.end());
    std::size_t consumed = 0;
    // Three bytes are the least with which a start can be judged, as beginsStuffedStartUpReply
    // reads the third. With fewer, the bytes stay for the next payload.
    while (buffer.size() - consumed > 2) {
      const auto rest = platform::bytes::ByteView(buffer).subspan(consumed);
      if (beginsStuffedStartUpReply(rest)) {
        // The old firmware's stuffed replies to the start-up command:
        // validated whole, with all that came with them (the link is then
        // the old core's, in its own format).
        frames.emplace_back(rest.begin(), rest.end());
        consumed = buffer.size();
        break;
      }
      const auto expected = static_cast<std::size_t>(GA_ValidateSignalResult::getExpectedCommandLength_C11(rest));
      // An expected length of 0 stops the loop, which would otherwise go round without consuming
      // anything. With 14 bytes and an expected length of 10, the first ten go out as a frame; the
      // other four stay if they don't yet make up the next one.
      if (expected == 0 || rest.size() < expected) break;
      frames.emplace_back(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(expected));
      consumed += expected;
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
  }
  // Validated in order and with mutex_ released, so code reached from there can use the buffer
  // methods, which lock it.
  for (const Bytes& frame : frames) validateSignalResult(static_cast<int>(frame.size()), frame, false);
}

void GA_GenericAudioController::handleAnalyseByteStuffingData_C08(const Bytes& data) {
  std::vector<Bytes> fragments;
  {
    std::lock_guard lock(mutex_);
    Bytes& buffer = tempReceivedBTData_;
    buffer.insert(buffer.end(), data.begin(), data.end());
    std::size_t consumed = 0;
    std::size_t i = 0;
    while (i < buffer.size()) {
      // Bytes ahead of a start byte are passed over. They leave the buffer together with the next
      // whole fragment, because consumed moves only when one is cut out.
      if (buffer[i] != 0xF0 && buffer[i] != 0xF1) {
        ++i;
        continue;
      }
      if (i + 1 >= buffer.size()) break;
      // The length byte counts just the body; the 3 are the start byte, the length byte and the
      // checksum. F1 01 01 0D has a length of 1 and takes four bytes.
      const std::size_t length = static_cast<std::size_t>(buffer[i + 1]) + 3;
      // The rest of the fragment is still to come: everything from the last cut stays, and the
      // scan begins again from there with the next payload.
      if (i + length > buffer.size()) break;
      fragments.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(i),
                             buffer.begin() + static_cast<std::ptrdiff_t>(i + length));
      i += length;
      consumed = i;
    }
    if (consumed == buffer.size()) {
      buffer.clear();
    } else if (consumed > 0) {
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
  }
  for (const Bytes& fragment : fragments) handleAnalyseByteStuffingData_C08_Level2(fragment);
}

// Second stage of the fragment format. F1 is complete in itself and goes straight to validation.
// F0 carries a message or a piece of one, which is gathered in tempReceivedLevel2_BTData_ until
// its own length is reached. A message that fits one fragment is validated with its F0 wrapping
// still on, a gathered one without it.
void GA_GenericAudioController::handleAnalyseByteStuffingData_C08_Level2(const Bytes& fragment) {
  if (fragment.empty()) return;
  if (fragment[0] == 0xF1) {
    validateByteStuffing_C08(fragment);
    return;
  }
  if (fragment[0] != 0xF0) {
    // Any other start byte ends the message being gathered, so later fragments aren't added to a
    // broken one.
    cleartempReceivedLevel2_BTData();
    return;
  }
  auto builder = children().builder;
  const bool subProtocol1 = builder && builder->subProtocolVersion() == 1;
  // Leaves out the start byte, the length byte and the checksum, so that the pieces join without a
  // gap.
  const Bytes fragmentData =
      fragment.size() >= 3 ? Bytes(fragment.begin() + 2, fragment.end() - 1) : Bytes{};
  Bytes message;
  {
    std::lock_guard lock(mutex_);
    Bytes& reassembly = tempReceivedLevel2_BTData_;
    if (!reassembly.empty()) {
      reassembly.insert(reassembly.end(), fragmentData.begin(), fragmentData.end());
      std::size_t length = 0;
      if (subProtocol1 && (reassembly[0] == 0xD0 || reassembly[0] == 0xD1)) {
        length = reassembly.size() >= 4 ? (static_cast<std::size_t>(reassembly[2]) << 8 | reassembly[3]) : 0;
      } else {
        // The message states its length in its second byte, and three more bytes belong to it.
        // With a length of 100 it is whole at 103 bytes, for instance from pieces of 80 and 23.
        length = fragment.size() >= 4 && reassembly.size() >= 2 ? reassembly[1] : 0;
      }
      // The swap hands over the message and leaves the buffer empty in one step, so the next F0
      // fragment is read as the start of a new message.
      if (reassembly.size() >= length + 3) message.swap(reassembly);
    } else {
      std::size_t length;
      std::size_t overhead;
      if (subProtocol1 && fragment.size() > 2 && (fragment[2] == 0xD0 || fragment[2] == 0xD1)) {
        // The offsets are two higher than in the gathered message because the F0 and its length
        // byte are still in front. The high byte comes first: 01 2C is 300, and such a fragment is
        // whole at 308 bytes.
        length =
            fragment.size() >= 6 ? (static_cast<std::size_t>(fragment[4]) << 8 | fragment[5]) : 0;
        overhead = 8;
      } else {
        length = fragment.size() >= 4 ? fragment[3] : 0;
        // Three bytes of fragment wrapping and three of the message. A length of 100 would need a
        // fragment of 106 bytes, so one of 83 starts the gathering instead.
        overhead = 6;
      }
      if (fragment.size() < length + overhead) {
        // There is no separate flag for gathering: a buffer with bytes in it is the sign, tested
        // at the top of this block for the next fragment.
        reassembly = fragmentData;
        return;
      }
    }
  }
  if (!message.empty()) {
    validateSignalResult(static_cast<int>(message.size()), message, false);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Two cases arrive here: a single fragment that holds its whole message, which leaves the
    // buffer empty, and a later piece that doesn't finish one. Only the first goes on.
    if (!tempReceivedLevel2_BTData_.empty()) return;  // still gathering
  }
  validateByteStuffing_C08(fragment);
}

void GA_GenericAudioController::validateByteStuffing_C08(const Bytes& fragment) {
  if (fragment.empty()) return;
  if (fragment[0] == 0xF0 || fragment[0] == 0xF1) {
    validateSignalResult(static_cast<int>(fragment.size()), fragment, false);
    return;
  }
  callDelegate(HubBtCallback::onBTv4Error, [](auto& d) { d.onBTv4Error(8); });
}

void GA_GenericAudioController::handleAnalyseByteStuffingData_C10(const Bytes& data) {
  std::vector<Bytes> frames;
  {
    std::lock_guard lock(mutex_);
    Bytes& buffer = tempReceivedBTData_;
    buffer.insert(buffer.end(), data.begin(), data.end());
    std::size_t consumed = 0;
    std::size_t i = 0;
    while (i + 1 < buffer.size()) {
      if (buffer[i] != 0x00) {
        ++i;
        continue;
      }
      const std::uint8_t type = buffer[i + 1];
      const bool alwaysShort = type == 0xF1 || type == 0x11 || type == 0x13 || type == 0x21 ||
                               type == 0xD1 || type == 0xD5;
      const bool mayBeLong = type == 0x15 || type == 0x23 || type == 0xD3;
      if (!alwaysShort && !mayBeLong) {
        // Moves on by one byte, not two, as the second byte may itself be the 00 of a frame: in 00
        // 00 F1 the frame starts at the second 00.
        ++i;
        continue;
      }
      std::size_t length = 4;
      if (mayBeLong) {
        if (i + 3 >= buffer.size()) break;
        // Two zero bytes here announce the long form, with a two-byte length, high byte first,
        // after a head of six bytes. 00 15 00 00 00 0A takes 10 + 6 = 16 bytes, while 00 15 00 05
        // is a short frame of four.
        if (buffer[i + 2] == 0 && buffer[i + 3] == 0) {
          // The length isn't there yet. Leaving the loop without moving consumed keeps this
          // frame's head in the buffer for the next payload.
          if (i + 5 >= buffer.size()) break;
          length = (static_cast<std::size_t>(buffer[i + 4]) << 8 | buffer[i + 5]) + 6;
        }
      }
      if (i + length > buffer.size()) break;
      frames.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(i),
                          buffer.begin() + static_cast<std::ptrdiff_t>(i + length));
      i += length;
      consumed = i;
    }
    if (consumed == buffer.size()) {
      buffer.clear();
    } else if (consumed > 0) {
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
  }
  for (const Bytes& frame : frames) handleAnalyseByteStuffingData_C10_Level2(frame);
}

void GA_GenericAudioController::handleAnalyseByteStuffingData_C10_Level2(const Bytes& frame) {
  // The frame is passed on as it was cut, its leading 00 and type byte included.
  validateSignalResult(static_cast<int>(frame.size()), frame, false);
}
