/*
 * Builds and tears down the shared command record with its two worker threads, and holds the
 * grouped clears that put related fields back together. Each clear runs as a single update(), so
 * another thread's snapshot sees a group either untouched or fully cleared. The history helpers
 * work on bare fields and take no lock themselves, so on the shared record they belong inside an
 * update().
 */
#include "readers/first_vendor/emv/emv_device_cmd_temp_data.h"

#include "platform/foundation/singleton.h"

std::shared_ptr<EmvDevice_CmdTempData> EmvDevice_CmdTempData::sharedInstance() {
  static platform::Singleton<EmvDevice_CmdTempData> shared;
  return shared.get([] { return std::make_shared<EmvDevice_CmdTempData>(); });
}

EmvDevice_CmdTempData::EmvDevice_CmdTempData()
    : timerThread_(std::make_unique<platform::Thread>("EmvDevice_timerThread")),
      sendAndDecodeThread_(std::make_unique<platform::Thread>("EmvDevice_sendAndDecodeThread")) {
  // Both threads run before the first command can be sent.
  timerThread_->start();
  sendAndDecodeThread_->start();
}

// The explicit stops matter because the destructor body runs before the members are destroyed: the
// fields and the lock still exist while the threads finish.
EmvDevice_CmdTempData::~EmvDevice_CmdTempData() {
  // Work still queued on the threads may reach the record: stop them first.
  sendAndDecodeThread_->stop();
  timerThread_->stop();
}

void EmvDevice_CmdTempData::clearDeviceProductDict() {
  update([](EmvDeviceCmdFields& f) {
    f.deviceProductDict = platform::Value::object();
    f.requestWordsAfterInit.clear();
    f.isDeviceRequireLowOutputFreq = false;
  });
}

void EmvDevice_CmdTempData::clearCmdTempData() {
  update([](EmvDeviceCmdFields& f) {
    f.numOfApplicationList = 0;
    f.sendTryLeft = 0;
    f.currCmdPieceNum = 0;
    f.currReceivedCmdName.clear();
    f.isOnlineResultRequestedByDevice = false;
  });
}

void EmvDevice_CmdTempData::clearPresetAmountData() {
  update([](EmvDeviceCmdFields& f) {
    f.amountDataDict.erase(kKey_AmountDataDict_PresetAmountDict);
    f.amountDataDict.erase(kKey_AmountDataDict_isRequestSetAmountByDevice);
  });
}

void EmvDevice_CmdTempData::clearPresetAmount() {
  update([](EmvDeviceCmdFields& f) { f.amountDataDict.erase(kKey_AmountDataDict_PresetAmountDict); });
}

void EmvDevice_CmdTempData::clearVovodBatchExApduTempData() {
  update([](EmvDeviceCmdFields& f) {
    f.totalNumberOfBatch = 0;
    f.currNumOfSentBatch = 0;
    f.currNumOfReceicedBatch = 0;
    // A number from here on, while a new record holds no number in this field, so the two states
    // can be told apart.
    f.currKeyOfSentBatch = 0;
    f.batchDataDict = platform::Value::object();
    f.batchResponseResultDict = platform::Value::object();
  });
}

namespace {

// Appends a name, forgetting the oldest ones beyond the limit.
void appendBoundedName(platform::Value& history, const std::string& name) {
  // Anything that is not an array is replaced by an empty one, so its old content is lost but the
  // append works.
  if (!history.is_array()) history = platform::Value::array();
  history.push_back(name);
  const std::size_t size = history.size();
  if (size > EmvDeviceCmdFields::kCommandHistoryLimit) {
    // With the limit of 256, a history of 257 names loses 257 - 256 = 1 from the front; one of 300
    // would lose 44 at once.
    history.erase(history.begin(),
                  history.begin() + static_cast<std::ptrdiff_t>(size - EmvDeviceCmdFields::kCommandHistoryLimit));
  }
}

}  // namespace

void EmvDeviceCmdFields::addCommandHistory_Sent(const std::string& commandName) {
  appendBoundedName(commandHistoryArray_Sent, commandName);
}

void EmvDeviceCmdFields::addCommandHistory_Received(const std::string& commandName) {
  appendBoundedName(commandHistoryArray_Received, commandName);
}

void EmvDevice_CmdTempData::clearCommandHistory() {
  update([](EmvDeviceCmdFields& f) {
    f.commandHistoryArray_Sent = platform::Value::array();
    f.commandHistoryArray_Received = platform::Value::array();
  });
}
