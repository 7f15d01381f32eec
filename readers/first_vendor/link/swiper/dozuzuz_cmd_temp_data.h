// The record of the swiper command in progress: its name, the running APDU
// batch, and the hand-over of a blocking request's result.
//
// The controller uses it on the main thread; the blocking handshake (the
// two flags and the result text) may be read by a thread waiting for the
// result, so those are atomic or locked.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

class DOzuzuz_CmdTempData {
 public:
  DOzuzuz_CmdTempData() { clearCmdTempData(); }

  // Every field back to its start: empty names, counts 0, the batch key 0,
  // both dictionaries emptied, the flags clear, an empty result.
  void clearCmdTempData();

  // Table name of the command ID of the last received frame.
  std::string currReceivedCmdName;
  // Table name of the command last sent (the pending command).
  std::string currCmdName;
  int currCmdID = 0;
  platform::bytes::Bytes currCmdData;
  int totalNumberOfBatch = 0;
  int currNumOfSentBatch = 0;
  int currNumOfReceicedBatch = 0;
  // The key of the batch entry last sent (0 when cleared).
  platform::Value currKeyOfSentBatch = 0;
  // Batch entries not sent yet, and the replies by entry key.
  platform::Value batchDataDict = platform::Value::object();
  platform::Value batchResponseResultDict = platform::Value::object();
  std::atomic<bool> isRunningBlockFunction{false};
  std::atomic<bool> isBlockingCommunication{false};
  bool isGettingProductInfo = false;

  std::string blockMode_ResultString() const;
  void setBlockMode_ResultString(std::string text);

 private:
  mutable std::mutex resultMutex_;
  std::string blockModeResultString_;
};
