/*
 * Checks the shared record that holds the state of the controller's commands: its start values,
 * its clear operations and its locking. Changes go in through update(), which runs a function on
 * the fields, and are read back through snapshot(), a copy that later changes do not touch. The
 * record also owns two worker threads, and the tests post work to them with performOn, whose last
 * argument says whether the caller waits for the work to finish. The last test changes the record
 * from those two threads and two more at once and then counts what arrived.
 */
#include "readers/first_vendor/emv/emv_device_cmd_temp_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/orin_test.h"

namespace {

using EmvCmdTempDataTest = OrinTest;

TEST_F(EmvCmdTempDataTest, NewRecordHasItsStartValuesAndTwoRunningThreads) {
  const auto record = EmvDevice_CmdTempData::sharedInstance();
  // Asking twice must give the same object, since callers fetch the record by themselves and rely
  // on sharing its state.
  EXPECT_EQ(EmvDevice_CmdTempData::sharedInstance(), record);
  const EmvDeviceCmdFields f = record->snapshot();
  EXPECT_EQ(f.callbackType, -1);
  EXPECT_EQ(f.communicationMode, 0);
  EXPECT_EQ(f.connectBTv4Timeout, 10);
  EXPECT_EQ(f.currApiCore, "");
  EXPECT_TRUE(f.currKeyOfSentBatch.is_null());
  EXPECT_TRUE(f.commandHistoryArray_Sent.is_array() && f.commandHistoryArray_Sent.empty());
  EXPECT_TRUE(record->isKeepThreadAlive());

  // Each thread takes work at once, on a thread of its own.
  std::thread::id timerId, sendId;
  // The final true makes the call wait, so the captured id is written before it is compared below.
  platform::performOn(record->timerThread(), [&] { timerId = std::this_thread::get_id(); }, true);
  platform::performOn(record->sendAndDecodeThread(), [&] { sendId = std::this_thread::get_id(); }, true);
  // A default-constructed id stands for no thread, so this fails if the work was never run.
  EXPECT_NE(timerId, std::thread::id());
  EXPECT_NE(sendId, std::thread::id());
  EXPECT_NE(timerId, sendId);
  EXPECT_NE(timerId, std::this_thread::get_id());
  EXPECT_NE(sendId, std::this_thread::get_id());
}

TEST_F(EmvCmdTempDataTest, ClearOperationsTouchOnlyTheirFields) {
  const auto record = EmvDevice_CmdTempData::sharedInstance();
  // The fields get values different from their start values, so that a clear that does nothing is
  // noticed below.
  record->update([](EmvDeviceCmdFields& f) {
    f.deviceProductDict[kKey_deviceProductDict_deviceProductID] = "0301";
    f.isDeviceRequireLowOutputFreq = true;
    f.numOfApplicationList = 3;
    f.sendTryLeft = 2;
    f.currCmdPieceNum = 1;
    f.currReceivedCmdName = "DeviceResult_GetKsn_0x0239";
    f.amountDataDict[kKey_AmountDataDict_PresetAmountDict] = {{"amount", "12.50"}};
    f.amountDataDict[kKey_AmountDataDict_isRequestSetAmountByDevice] = true;
    f.amountDataDict["other"] = 1;
    f.totalNumberOfBatch = 4;
    f.currNumOfSentBatch = 2;
    f.currNumOfReceicedBatch = 1;
    f.currKeyOfSentBatch = 7;
    f.batchDataDict["8"] = "00A4";
    f.batchResponseResultDict["7"] = "9000";
    f.commandHistoryArray_Sent.push_back("HostCmd_Init_0x50");
    f.commandHistoryArray_Received.push_back("DeviceResult_Init_0x5001");
    f.communicationMode = 1;
  });

  // This clear is checked by itself, before the others run, so its effect on the product and the
  // low-frequency flag cannot be credited to them.
  record->clearDeviceProductDict();
  EXPECT_FALSE(record->deviceProductDict().contains(kKey_deviceProductDict_deviceProductID));
  EXPECT_FALSE(record->isDeviceRequireLowOutputFreq());

  record->clearCmdTempData();
  record->clearPresetAmountData();
  record->clearVovodBatchExApduTempData();
  record->clearCommandHistory();
  const EmvDeviceCmdFields f = record->snapshot();
  EXPECT_EQ(f.numOfApplicationList, 0);
  EXPECT_EQ(f.sendTryLeft, 0);
  EXPECT_EQ(f.currCmdPieceNum, 0);
  EXPECT_EQ(f.currReceivedCmdName, "");
  // The preset amount and the device's request flag are removed key by key; the unrelated entry
  // "other" has to survive, so the dictionary may not simply be emptied.
  EXPECT_EQ(f.amountDataDict, (platform::Value{{"other", 1}}));
  EXPECT_EQ(f.totalNumberOfBatch + f.currNumOfSentBatch + f.currNumOfReceicedBatch, 0);
  // The batch key is the number 0 after a clear, not an empty value.
  EXPECT_TRUE(f.currKeyOfSentBatch.is_number());
  EXPECT_EQ(f.currKeyOfSentBatch, 0);
  EXPECT_TRUE(f.batchDataDict.empty() && f.batchResponseResultDict.empty());
  EXPECT_TRUE(f.commandHistoryArray_Sent.empty() && f.commandHistoryArray_Received.empty());
  // What no clear names stays.
  EXPECT_EQ(f.communicationMode, 1);
}

// The caller's thread, the hub's receive thread and both worker threads
// change the record at the same time; each change is whole (under
// ThreadSanitizer this also shows that no access races).
TEST_F(EmvCmdTempDataTest, ChangesFromFourThreadsAreNotLost) {
  // Four workers of 500 rounds make 2000 increments and 2000 names. A read and write of the
  // counter that were not one step under the lock would lose some of them.
  const auto record = EmvDevice_CmdTempData::sharedInstance();
  constexpr int kRounds = 500;
  auto work = [&](const std::string& name) {
    for (int i = 0; i < kRounds; ++i) {
      record->update([&](EmvDeviceCmdFields& f) {
        ++f.receivedInvalidCommandCounter;
        f.commandHistoryArray_Sent.push_back(name);
      });
      (void)record->snapshot();
      // The clear runs among the other threads' updates on purpose: it must leave the counter and
      // the history alone, or the totals at the end fall short.
      record->clearCmdTempData();
    }
  };
  std::atomic<int> done{0};
  // These two are posted without waiting, so all four workers overlap. The lambdas hold references
  // to work and done, which is why the test must not return before they have ended.
  platform::performOn(record->timerThread(), [&] { work("timer"); ++done; }, false);
  platform::performOn(record->sendAndDecodeThread(), [&] { work("send"); ++done; }, false);
  std::thread receive([&] { work("receive"); });
  work("main");
  receive.join();
  // Wait for the two worker threads by queueing behind their work.
  platform::performOn(record->timerThread(), [] {}, true);
  // The empty task runs after the work queued earlier on the same thread, so once both waits
  // return, the two loops are over and the totals are final.
  platform::performOn(record->sendAndDecodeThread(), [] {}, true);
  EXPECT_EQ(done.load(), 2);
  const EmvDeviceCmdFields f = record->snapshot();
  EXPECT_EQ(f.receivedInvalidCommandCounter, 4 * kRounds);
  EXPECT_EQ(f.commandHistoryArray_Sent.size(), static_cast<std::size_t>(4 * kRounds));
}

}  // namespace
