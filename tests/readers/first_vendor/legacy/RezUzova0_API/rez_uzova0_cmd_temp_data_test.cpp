/*
 * Exercises the shared record that holds the state of the command in progress. Each test gets it
 * through sharedInstance(), changes it through update() callbacks or the clear methods, and reads
 * it back with snapshot() or get(). A snapshot is a value, so it has to be taken again after each
 * clear to see the change. The expected numbers assume that a test starts with an untouched
 * record.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_cmd_temp_data.h"
#include "tests/support/orin_test.h"

namespace {

using RezRecordTest = OrinTest;

TEST_F(RezRecordTest, FreshRecord) {
  const RezUzova0CmdFields f = RezUzova0_CmdTempData::sharedInstance()->snapshot();
  EXPECT_EQ(f.checkCardResult, 35);
  EXPECT_EQ(f.setAmountErrorType, 45);
  EXPECT_EQ(f.tempEmvOption, 33);
  EXPECT_EQ(f.tempCheckCardTimeout, 120);
  // The format starts at -1, which keeps "not asked yet" apart from 0, the value a settled old
  // format has.
  EXPECT_EQ(f.unifiedDeviceInfoDict,
            (platform::Value{{"commandFormat", -1}, {"productID", ""}, {"productName", ""}}));
  EXPECT_TRUE(f.currCmdName.empty());
  EXPECT_EQ(f.currCmdID, 0);
}

TEST_F(RezRecordTest, ClearsKeepWhatTheyDoNotOwn) {
  auto record = RezUzova0_CmdTempData::sharedInstance();
  // Values unlike the defaults go in first, so that a clear that skips one of these fields is
  // noticed.
  record->update([](RezUzova0CmdFields& f) {
    f.currCmdName = "kCmdSet_getKsn_0x2A";
    f.currCmdID = 0x2A;
    f.currCmdData = {0x10};
    f.isReceivedAck = true;
    f.isGettingProductInfo = true;
    f.currCmdPieceNum = 3;
    f.tlvHexString = "AB";
    f.ignoreCmdArray = {"kCmdSet_onRequestOnlineProcess_0x0F"};
    f.tempOnlineProcessResult = "8A023030";
    f.amountDataDict = platform::Value{{RezUzova0_CmdTempData::kPresetAmountDict, {{"amount", "1"}}},
                                       {RezUzova0_CmdTempData::kIsRequestSetAmountByDevice, 1},
                                       {"other", 2}};
    f.tempTerminalTime = "240506100000";
    f.totalNumberOfBatch = 2;
    f.batchDataDict = platform::Value{{"k", 1}};
  });
  record->clearCmdTempData();
  RezUzova0CmdFields f = record->snapshot();
  EXPECT_TRUE(f.currCmdName.empty());
  EXPECT_EQ(f.currCmdID, 0);
  EXPECT_TRUE(f.currCmdData.empty());
  EXPECT_FALSE(f.isReceivedAck);
  EXPECT_FALSE(f.isGettingProductInfo);
  EXPECT_EQ(f.currCmdPieceNum, 0);
  EXPECT_TRUE(f.tlvHexString.empty());
  // The ignore list, the online result and the terminal time outlast a single command, so this
  // clear has to leave them alone.
  EXPECT_EQ(f.ignoreCmdArray.size(), 1u);
  EXPECT_EQ(f.tempOnlineProcessResult, "8A023030");
  EXPECT_EQ(f.tempTerminalTime, "240506100000");

  record->clearPresetAmountData();
  f = record->snapshot();
  // Two of the three keys are removed and "other" stays: the dictionary is trimmed, not replaced.
  EXPECT_EQ(f.amountDataDict, (platform::Value{{"other", 2}}));
  EXPECT_TRUE(f.tempTerminalTime.empty());

  record->clearBatchDataTempValue();
  f = record->snapshot();
  EXPECT_EQ(f.totalNumberOfBatch, 0);
  EXPECT_EQ(f.currKeyOfSentBatch, 0);
  EXPECT_EQ(f.batchDataDict, platform::Value::object());
}

TEST_F(RezRecordTest, MadeOnceWhateverTheThreadsThatAsk) {
  // All eight slots exist before a thread starts, so each thread writes its own element and the
  // vector never reallocates under them.
  std::vector<std::shared_ptr<RezUzova0_CmdTempData>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      seen[i] = RezUzova0_CmdTempData::sharedInstance();
      for (int n = 0; n < 100; ++n) {
        seen[i]->update([](RezUzova0CmdFields& f) { ++f.resentCmdCount; });
        (void)seen[i]->get(&RezUzova0CmdFields::currCmdName);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& record : seen) EXPECT_EQ(record, seen[0]);
  // 8 threads times 100 increments make 800; a lost update would leave less.
  EXPECT_EQ(seen[0]->get(&RezUzova0CmdFields::resentCmdCount), 800);
}

}  // namespace
