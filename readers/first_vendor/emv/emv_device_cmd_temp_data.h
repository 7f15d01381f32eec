// The one shared state record of the unified EMV controller: the command in
// flight and its time-out timer, block reassembly, product information, the
// amount given in advance, the Vovod APDU batch, the command history and
// the communication mode. It owns the controller's two worker threads, the
// timer thread and the send-and-decode thread, started when the record is
// made; they live as long as the record.
//
// The caller's thread, the hub's receive thread and both worker threads all
// read and write it, so the fields sit behind one lock: read them with
// snapshot() or a getter, change them with update() (which also serves a
// read-modify-write that must not interleave with another thread's).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/ble/ble.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"

// Keys of deviceProductDict.
inline constexpr const char* kKey_deviceProductDict_deviceProductID = "kKey_deviceProductDict_deviceProductID";
inline constexpr const char* kKey_deviceProductDict_FirmwareMaxReceiveBlockSize =
    "kKey_deviceProductDict_FirmwareMaxReceiveBlockSize";
inline constexpr const char* kKey_deviceProductDict_CheckCardTimeout = "kKey_deviceProductDict_CheckCardTimeout";
inline constexpr const char* kKey_deviceProductDict_IsLogChannelCommand =
    "kKey_deviceProductDict_IsLogChannelCommand";
inline constexpr const char* kKey_CmdNameAfterInitCmd = "kKey_CmdNameAfterInitCmd";
inline constexpr const char* kKey_CmdDataDictAfterInitCmd = "kKey_CmdDataDictAfterInitCmd";

// Keys of allCommandDataDict beside its plain ones ("apiCommandName" ...).
inline constexpr const char* kKey_AllCommandData_IsCalledInit0x50AfterBT0x55 =
    "kKey_AllCommandData_IsCalledInit0x50AfterBT0x55";
inline constexpr const char* kKey_AllCommandData_IsDeviceHere = "kKey_AllCommandData_IsDeviceHere";
inline constexpr const char* kKey_AllCommandData_IsGetEmvCardNumber = "kKey_AllCommandData_IsGetEmvCardNumber";
inline constexpr const char* kKey_AllCommandData_IsGetMagStripeCardNumber =
    "kKey_AllCommandData_IsGetMagStripeCardNumber";
inline constexpr const char* kKey_AllCommandData_IsAfterSwipeStartPinEnty =
    "kKey_AllCommandData_IsAfterSwipeStartPinEnty";

// Keys of amountDataDict.
inline constexpr const char* kKey_AmountDataDict_PresetAmountDict = "kKey_AmountDataDict_PresetAmountDict";
inline constexpr const char* kKey_AmountDataDict_isRequestSetAmountByDevice =
    "kKey_AmountDataDict_isRequestSetAmountByDevice";

// The fields, with the values a new record gives them.
struct EmvDeviceCmdFields {
  // -1 not set, 0 dictionary callbacks only, 1 typed callbacks as well.
  int callbackType = -1;
  // Applications in the list the reader last offered.
  int numOfApplicationList = 0;
  // Transmissions left for the command in flight.
  int sendTryLeft = 0;
  int currCmdPieceNum = 0;
  // Name of the last message received.
  std::string currReceivedCmdName;
  // The running time-out timer: "TimerDict_TimerStartTime" (date),
  // "TimerDict_maxResendCount", "TimerDict_maxSecondToWait" (seconds),
  // "isSendNackAfterTimeout".
  platform::Value timerInfoDict = platform::Value::object();
  bool isMonitoringBTv2 = false;
  bool isMonitoringBTv4 = false;
  // Set on every resend: the audio output falls back to 3000 Hz.
  bool isDeviceRequireLowOutputFreq = false;
  int autoConnectCounter = 0;
  std::string setAmountErrorMessage;
  // The Bluetooth LE reader being connected (retried), if any.
  std::shared_ptr<ble::Peripheral> tempConnectingPeripheral;
  // Bluetooth LE connect time-out in seconds.
  int connectBTv4Timeout = 10;
  // 0 none, 1 audio jack, 2 classic Bluetooth, 3 Bluetooth LE.
  int communicationMode = 0;
  bool isReleasedAudioResource = false;
  bool isSpecialConnect = false;
  bool isConnectingBTDevice = false;
  bool isRetryingConnectionBTv4 = false;
  int connectRetryCountBTv4 = 0;
  // The Vovod APDU batch.
  int totalNumberOfBatch = 0;
  int currNumOfSentBatch = 0;
  int currNumOfReceicedBatch = 0;
  // Key of the batch entry in flight: no number until the batch is cleared.
  platform::Value currKeyOfSentBatch;
  platform::Value batchDataDict = platform::Value::object();
  platform::Value batchResponseResultDict = platform::Value::object();
  // The command in flight ("apiCommandName", "apiCommandID",
  // "apiCommandData", "intChannelStatus", block indexes, flags).
  platform::Value allCommandDataDict = platform::Value::object();
  // Blocks of a multi-block reply: "maxBlockIndex", "currMaxReceivedIndex"
  // and one entry per block index.
  platform::Value allReceivedDataDict = platform::Value::object();
  // Product information and the operation deferred until Init completes.
  platform::Value deviceProductDict = platform::Value::object();
  // The name the tester reads for that deferred operation, cleared with it.
  std::string requestWordsAfterInit;
  // The amount given before the reader asked for it.
  platform::Value amountDataDict = platform::Value::object();
  // The reader asked for the online result (a transaction waits for it):
  // its acknowledgement is followed by the transaction's result.
  bool isOnlineResultRequestedByDevice = false;
  // The channel acknowledgement to be sent next.
  platform::Value channelAckDataDict = platform::Value::object();
  // The whole payload of a large command sent block by block.
  platform::bytes::Bytes allBlockData;
  // Names of the commands sent and of the messages received, in order;
  // add to them with addCommandHistory_Sent / _Received, which keep each
  // to its newest kCommandHistoryLimit names.
  platform::Value commandHistoryArray_Sent = platform::Value::array();
  platform::Value commandHistoryArray_Received = platform::Value::array();
  // "EmvDevice", "RezUzova0" or "DireRuz0"; empty at first.
  std::string currApiCore;
  // Replies other than the Init result received while the product is unknown.
  int receivedInvalidCommandCounter = 0;

  // Names each history keeps. A transaction and every reset clear them,
  // but a reader that is only ever asked for its key serial number, or
  // that keeps sending requests of its own, would make them grow without
  // end; what is asked of them (a card check among the commands sent)
  // concerns the exchange in progress, a few dozen names at most. Beyond
  // the limit the oldest names are forgotten first.
  static constexpr std::size_t kCommandHistoryLimit = 256;
  void addCommandHistory_Sent(const std::string& commandName);
  void addCommandHistory_Received(const std::string& commandName);
};

class EmvDevice_CmdTempData {
 public:
  // The record, made on first use together with its two threads.
  static std::shared_ptr<EmvDevice_CmdTempData> sharedInstance();

  EmvDevice_CmdTempData();
  ~EmvDevice_CmdTempData();
  EmvDevice_CmdTempData(const EmvDevice_CmdTempData&) = delete;
  EmvDevice_CmdTempData& operator=(const EmvDevice_CmdTempData&) = delete;

  // A copy of every field.
  EmvDeviceCmdFields snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
  }
  // Runs `change` on the fields under the lock and returns what it returns.
  // `change` must not call back into the record.
  template <class Change>
  auto update(Change&& change) {
    std::lock_guard lock(mutex_);
    return std::forward<Change>(change)(fields_);
  }

  // Reads of single fields (each a copy taken under the lock).
  int callbackType() const { return read(&EmvDeviceCmdFields::callbackType); }
  int communicationMode() const { return read(&EmvDeviceCmdFields::communicationMode); }
  std::string currApiCore() const { return read(&EmvDeviceCmdFields::currApiCore); }
  platform::Value deviceProductDict() const { return read(&EmvDeviceCmdFields::deviceProductDict); }
  platform::Value allCommandDataDict() const { return read(&EmvDeviceCmdFields::allCommandDataDict); }
  platform::Value commandHistoryArray_Sent() const { return read(&EmvDeviceCmdFields::commandHistoryArray_Sent); }
  platform::Value commandHistoryArray_Received() const {
    return read(&EmvDeviceCmdFields::commandHistoryArray_Received);
  }
  bool isDeviceRequireLowOutputFreq() const { return read(&EmvDeviceCmdFields::isDeviceRequireLowOutputFreq); }

  // A new empty product dictionary (the product is unknown again) and the
  // normal output frequency.
  void clearDeviceProductDict();
  // No application list, no transmissions left, no piece, no received name.
  void clearCmdTempData();
  // Forgets the amount given in advance and the reader's request for one.
  void clearPresetAmountData();
  // Forgets only the amount given in advance: the reader's request stays.
  void clearPresetAmount();
  // Batch counters 0, the batch key the number 0, both batch dictionaries
  // emptied.
  void clearVovodBatchExApduTempData();
  // Empties both history arrays.
  void clearCommandHistory();

  // The worker threads' loops keep running while this holds; nothing in
  // the system ends them before the record goes.
  bool isKeepThreadAlive() const { return true; }
  // The timer thread carries the time-out timer and the audio restart
  // after a time-out; the send-and-decode thread the frame generation and
  // the channel acknowledgements.
  std::shared_ptr<platform::RunLoop> timerThread() const { return timerThread_->runLoop(); }
  std::shared_ptr<platform::RunLoop> sendAndDecodeThread() const { return sendAndDecodeThread_->runLoop(); }

 private:
  template <class T>
  T read(T EmvDeviceCmdFields::*field) const {
    std::lock_guard lock(mutex_);
    return fields_.*field;
  }

  mutable std::mutex mutex_;
  EmvDeviceCmdFields fields_;
  std::unique_ptr<platform::Thread> timerThread_;
  std::unique_ptr<platform::Thread> sendAndDecodeThread_;
};
