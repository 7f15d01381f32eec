/*
 * Resets the record of the running command and guards the blocking result's text with a mutex, so
 * reading and replacing it may happen on different threads.
 */
#include "readers/first_vendor/link/swiper/dozuzuz_cmd_temp_data.h"

void DOzuzuz_CmdTempData::clearCmdTempData() {
  currReceivedCmdName.clear();
  currCmdName.clear();
  currCmdID = 0;
  currCmdData.clear();
  totalNumberOfBatch = 0;
  currNumOfSentBatch = 0;
  currNumOfReceicedBatch = 0;
  currKeyOfSentBatch = 0;
  batchDataDict = platform::Value::object();
  batchResponseResultDict = platform::Value::object();
  isRunningBlockFunction.store(false);
  isBlockingCommunication.store(false);
  isGettingProductInfo = false;
  // Cleared through the setter, because this text is read and written under the lock.
  setBlockMode_ResultString("");
}

std::string DOzuzuz_CmdTempData::blockMode_ResultString() const {
  std::lock_guard lock(resultMutex_);
  return blockModeResultString_;
}

void DOzuzuz_CmdTempData::setBlockMode_ResultString(std::string text) {
  std::lock_guard lock(resultMutex_);
  blockModeResultString_ = std::move(text);
}
