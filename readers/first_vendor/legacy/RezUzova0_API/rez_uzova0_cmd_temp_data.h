// The one transient-state record of the old EMV audio reader's core: the
// command in flight and its timer, the frame being decoded, messages in
// pieces, results waiting for their report, transaction settings, the
// amount handed over between the application and the reader, the reader's
// command format and the APDU batch.
//
// The caller's thread, the hub's receive thread and the core's timer and
// send-and-decode threads all read and write it, so the fields sit behind
// one lock: read them with get() or snapshot(), write them with set(), and
// make a read-modify-write that must not interleave with another thread's
// with update(). The record is made once, on first use, and owns no thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

// The fields, with the values a new record gives them.
struct RezUzova0CmdFields {
  // ---- The command in flight ----
  // The reader acknowledged it; NO again after any other frame.
  bool isReceivedAck = false;
  // The last frame generated was an acknowledgement.
  bool isJustSendAck = false;
  // Entries of the application list the reader offered last.
  int numOfApplicationList = 0;
  // Resends of the command after reply time-outs.
  int resentCmdCount = 0;
  // Number of the last accepted piece of a message in pieces; minus the
  // command ID after a whole one; -10000 after EMV card data or an APDU
  // result.
  int currCmdPieceNum = 0;
  // Upper-case hex joined from the pieces; also the data of the last
  // identity-check request.
  std::string tlvHexString;
  std::vector<std::string> selectApplicationArray;
  // The frame being decoded: its command ID and flag byte.
  std::uint8_t currReceivedCmdID = 0;
  std::string currReceivedCmdName;
  std::uint8_t currReceivedResendByte = 0;
  // Table name, one-byte ID (0: nothing to send) and data of the command
  // being sent or awaited.
  std::string currCmdName;
  std::uint8_t currCmdID = 0;
  platform::bytes::Bytes currCmdData;
  // The two bytes of the next acknowledgement.
  platform::bytes::Bytes tempAckData;
  // The running reply timer: "TimerDict_TimerStartTime" (date),
  // "TimerDict_maxResendCount", "TimerDict_maxSecondToWait" (seconds).
  platform::Value timerInfoDict = platform::Value::object();

  // ---- Results waiting for their report ----
  platform::Value cardDataDict = platform::Value::object();
  // A global check-card result, 35 (no card) to 44.
  int checkCardResult = 35;
  // Messages in pieces already handled since the last card check, EMV
  // start or chip power-on.
  std::vector<std::string> ignoreCmdArray;

  // ---- Transaction settings ----
  std::string tempOnlineProcessResult;
  bool isCalledSendOnlineProcessResult = false;
  bool isUsingGetProductInfoFreq = false;
  // The presence probe waits for device information.
  bool isGettingProductInfo = false;
  bool isSendApduWithPkcs7 = false;
  // An acknowledgement went out less than its quiet period ago.
  bool isGeneratingAck = false;
  // The core answers the reader's terminal-time and connectivity requests
  // itself.
  bool isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = false;
  // Keep the output at 3000 Hz even when the reader answers at 7350 Hz.
  bool isDeviceRequireLowOutputFreq = false;
  // The last amount error, a global error type 45 to 50, and its text.
  int setAmountErrorType = 45;
  std::string setAmountErrorMessage;
  // "TransactionResult" (global result), "IsNewEmvKernel", "ReceiptData".
  platform::Value tempTransactionResultData = platform::Value::object();
  // The device-information or key-serial-number record to report.
  platform::Value tempCmdResultDict = platform::Value::object();

  // ---- Data encryption ----
  int currSendEncryptDataIndex = 0;
  std::vector<std::string> tempEncryptDataInputArray;
  std::string tempEncryptDataResult;
  std::string tempEncryptDataKsn;

  // A global EMV option of the last start with a terminal time: 33 or 34.
  int tempEmvOption = 33;
  // Twelve digits kept for the automatic terminal-time answer.
  std::string tempTerminalTime;
  // "commandFormat" (-1 unknown, 0 one-byte, 1 mapping byte), "productID",
  // "productName".
  platform::Value unifiedDeviceInfoDict = platform::Value::object();
  std::string tempCmdNameAfterCheckedDeviceCommandFormat;
  bool isUsingNewCommandFormat = false;

  // ---- The APDU batch ----
  int totalNumberOfBatch = 0;
  int currNumOfSentBatch = 0;
  int currNumOfReceicedBatch = 0;
  // Key of the entry in flight; null until a batch is cleared.
  platform::Value currKeyOfSentBatch;
  platform::Value batchDataDict = platform::Value::object();
  platform::Value batchResponseResultDict = platform::Value::object();

  // The amount handed over: kPresetAmountDict, kIsRequestSetAmountByDevice.
  platform::Value amountDataDict = platform::Value::object();
  // Seconds the host waits for a card.
  int tempCheckCardTimeout = 120;
};

class RezUzova0_CmdTempData {
 public:
  // Keys of amountDataDict.
  static constexpr const char* kPresetAmountDict = "kKey_AmountDataDict_PresetAmountDict";
  static constexpr const char* kIsRequestSetAmountByDevice = "kKey_AmountDataDict_isRequestSetAmountByDevice";
  // Keys of the timer record.
  static constexpr const char* kTimerStartTime = "TimerDict_TimerStartTime";
  static constexpr const char* kTimerMaxResendCount = "TimerDict_maxResendCount";
  static constexpr const char* kTimerMaxSecondToWait = "TimerDict_maxSecondToWait";

  // The record, made on the first call from whichever thread asks first.
  static std::shared_ptr<RezUzova0_CmdTempData> sharedInstance();

  RezUzova0_CmdTempData();
  RezUzova0_CmdTempData(const RezUzova0_CmdTempData&) = delete;
  RezUzova0_CmdTempData& operator=(const RezUzova0_CmdTempData&) = delete;

  // A copy of every field.
  RezUzova0CmdFields snapshot() const {
    std::lock_guard lock(mutex_);
    return fields_;
  }
  // One field's getter and setter: record->get(&RezUzova0CmdFields::currCmdName).
  template <class T>
  T get(T RezUzova0CmdFields::*field) const {
    std::lock_guard lock(mutex_);
    return fields_.*field;
  }
  template <class T, class V>
  void set(T RezUzova0CmdFields::*field, V&& value) {
    std::lock_guard lock(mutex_);
    fields_.*field = std::forward<V>(value);
  }
  // Runs `change` on the fields under the lock and returns what it returns.
  // `change` must not call back into the record.
  template <class Change>
  auto update(Change&& change) {
    std::lock_guard lock(mutex_);
    return std::forward<Change>(change)(fields_);
  }

  // The per-command state: no acknowledgement, no piece, no application
  // list, no resend, no command, no probe. The amount, the online result,
  // the ignore list, the encryption state and the start flags stay.
  void clearCmdTempData();
  // Forgets the amount given in advance, the reader's request for one and
  // the terminal time kept for the automatic answer; other keys of the
  // amount dictionary stay.
  void clearPresetAmountData();
  // The reader's command format unknown again, no product.
  void clearunifiedDeviceInfoDict();
  // No batch: counters 0, the key the number 0, both dictionaries empty.
  void clearBatchDataTempValue();

 private:
  mutable std::mutex mutex_;
  RezUzova0CmdFields fields_;
};
