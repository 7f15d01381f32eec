// The one state record of the old PIN pad's core: the command in flight
// and its reply timer, acknowledgements, split replies, the amount given
// before the pad asked, the receipt and the data being sent in pieces, the
// Bluetooth LE connection and the pad's facts. It owns the core's two worker
// threads, the timer thread and the send-and-decode thread, started when
// the record is made (once per process) and running as long as it lives.
//
// The caller's thread, the hub's threads and both worker threads read and
// write it, so the fields sit behind one lock: read them with snapshot() or
// get(), change them with set() or update() (which also serves a
// read-modify-write that must not interleave with another thread's).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/ble/ble.h"
#include "platform/foundation/bytes.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/value.h"

// The pieces of a split reply in the mapping-byte layout: each piece under
// its number, and once the last is in, the pieces joined and in order.
struct DireRuz0SeparatedData {
  std::map<int, std::string> pieces;
  bool complete = false;
  std::string concatenatedData;
  std::vector<std::string> separatedDataArray;
};

// The fields, with the values a new record gives them.
struct DireRuz0CmdFields {
  using Bytes = platform::bytes::Bytes;

  // The pad acknowledged the command in flight (true on every
  // acknowledgement, false on any other frame).
  bool isReceivedAck = false;
  bool isReceivedAckAndThisFwRequireAck = false;
  // The pad asked for the amount and the answer is still owed.
  bool isRequestSetAmountByDevice = false;
  // The last frame sent was an acknowledgement.
  bool isJustSendAck = false;
  // Layout version of the pad's last amount request.
  int setAmountCommandFormatVersion = 0;
  // Entries of the application list the pad offered.
  int numOfApplicationList = 0;
  // Resends of the command in flight.
  int resentCmdCount = 0;
  // Last piece accepted of a split reply; -10000 before the first piece of
  // a card read, minus the command ID once a reply is complete.
  int currCmdPieceNum = 0;
  int currCmdPieceNumForSelectApplication = 0;
  // The amount given before the pad asked: base, and base with the
  // decimal places and currency characters.
  Bytes presetAmountCmdData;
  Bytes presetAmountCmdDataWithCurrencyCharacters;
  // The hex of a split reply's pieces joined.
  std::string tlvHexString;
  std::vector<std::string> selectApplicationArray;
  // Table names of the last frame received and of the command in flight.
  std::string currReceivedCmdName;
  std::string currCmdName;
  std::uint8_t currCmdID = 0;
  Bytes currCmdData;
  // Which request the command in flight carries (the core's count of
  // requests taken): a frame of a request since ended starts nothing.
  std::uint64_t currCmdRequest = 0;
  // The data of the next acknowledgement.
  Bytes tempAckData;
  // The running reply timer: "TimerDict_TimerStartTime" (date),
  // "TimerDict_maxResendCount", "TimerDict_maxSecondToWait" (seconds).
  platform::Value timerInfoDict = platform::Value::object();
  // The last device information decoded.
  platform::Value deviceInfo = platform::Value::object();
  bool isMonitoringBTv2 = false;
  // A scan started by the core runs.
  bool isMonitoringBTv4 = false;
  int autoConnectCounter = 0;
  std::string setAmountErrorMessage;
  // Command ID and resend byte of the frame being decoded.
  std::uint8_t currReceivedCmdID = 0;
  std::uint8_t currCmdResendByte = 0;
  // The Bluetooth LE peripheral being connected; none when the dictionary
  // that would hold it is empty.
  std::shared_ptr<ble::Peripheral> tempConnectingPeripheral;
  // The receipt being printed: chunks as hex, and the chunk being sent.
  int currSendPrinterSplittedDataIndex = 0;
  std::vector<std::string> tempSplittedReceiptDataArray;
  // The data being encrypted: its pieces as hex, the piece sent last, the
  // result so far and the key serial number.
  int currSendEncryptDataIndex = 0;
  std::vector<std::string> tempEncryptDataInputArray;
  std::string tempEncryptDataResult;
  std::string tempEncryptDataKsn;
  // Bluetooth LE connect time-out in seconds.
  int connectBTv4Timeout = 10;
  // 0 none, 1 audio jack, 2 classic Bluetooth, 3 Bluetooth LE.
  int communicationMode = 0;
  bool isReleasedAudioResource = false;
  bool isSpecialConnect = false;
  bool isConnectingBTDevice = false;
  bool isRetryingConnectionBTv4 = false;
  // Automatic reconnections left.
  int connectRetryCountBTv4 = 0;
  // "TransactionResult": the result waiting for its deferred report.
  platform::Value tempTransactionResultData = platform::Value::object();
  DireRuz0SeparatedData tempCommandSeparatedDataDict;
  // "status" of a split check-card reply until its last piece.
  platform::Value tempCommandGeneralDataDict = platform::Value::object();
  // The parts of the last amount, as hex texts or bytes.
  platform::Value tempAmountDataDict = platform::Value::object();
  // "commandFormat", "productName", "firmwareVersion".
  platform::Value unifiedDeviceInfoDict = platform::Value::object();
  // Seconds the pad waits for a card.
  int tempCheckCardTimeout = 120;
};

class DireRuz0_CmdTempData {
 public:
  // The record, made once together with its two threads, however many
  // threads ask at the same time.
  static std::shared_ptr<DireRuz0_CmdTempData> sharedInstance();

  DireRuz0_CmdTempData();
  ~DireRuz0_CmdTempData();
  DireRuz0_CmdTempData(const DireRuz0_CmdTempData&) = delete;
  DireRuz0_CmdTempData& operator=(const DireRuz0_CmdTempData&) = delete;

  // A copy of every field.
  DireRuz0CmdFields snapshot() const {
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
  // The getter and setter of every field: record->get(&F::currCmdName).
  template <class T>
  T get(T DireRuz0CmdFields::*field) const {
    std::lock_guard lock(mutex_);
    return fields_.*field;
  }
  template <class T, class V>
  void set(T DireRuz0CmdFields::*field, V&& value) {
    std::lock_guard lock(mutex_);
    fields_.*field = std::forward<V>(value);
  }

  // The per-command state: acknowledgement flags, the amount layout
  // version, the application list and its counters, the resends, the
  // pieces, the received and current command. The preset amount, the data
  // being encrypted, the check-card time-out, the mode and the Bluetooth
  // flags stay.
  void clearCmdTempData();
  // No amount request owed and no preset amount.
  void clearPresetAmountData();

  // The threads run their loops while this holds; nothing clears it.
  bool isKeepThreadAlive() const { return true; }
  // The timer thread carries the reply timer with its resends; the
  // send-and-decode thread the sends, acknowledgements, the decoding of
  // received frames and the deferred reports.
  std::shared_ptr<platform::RunLoop> timerThread() const { return timerThread_->runLoop(); }
  std::shared_ptr<platform::RunLoop> sendAndDecodeThread() const { return sendAndDecodeThread_->runLoop(); }

 private:
  mutable std::mutex mutex_;
  DireRuz0CmdFields fields_;
  std::unique_ptr<platform::Thread> timerThread_;
  std::unique_ptr<platform::Thread> sendAndDecodeThread_;
};
