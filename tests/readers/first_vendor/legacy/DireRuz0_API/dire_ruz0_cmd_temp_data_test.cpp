/*
 * Checks the record in which the old pad core keeps its command and connection state, and the two
 * threads that belong to it. The record is a single shared instance, read as a whole through
 * snapshot() or by field through get(), and changed through update() or set(). One test races its
 * creation and looks at the defaults and threads; the other fills the fields and checks that each
 * clear resets its own group and leaves the rest.
 */
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_cmd_temp_data.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/orin_test.h"

namespace {

using DireRuz0CmdTempDataTest = OrinTest;
using F = DireRuz0CmdFields;

TEST_F(DireRuz0CmdTempDataTest, MadeOnceHoweverManyThreadsAskAndItsTwoThreadsRun) {
  std::vector<std::shared_ptr<DireRuz0_CmdTempData>> seen(8);
  std::vector<std::thread> askers;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own slot, so the vector needs no lock; the index is captured by
    // value because the loop goes on changing it.
    askers.emplace_back([&seen, i] { seen[i] = DireRuz0_CmdTempData::sharedInstance(); });
  }
  // Joined before the slots are read, as reading earlier would be a data race.
  for (auto& t : askers) t.join();
  const auto record = DireRuz0_CmdTempData::sharedInstance();
  for (const auto& r : seen) EXPECT_EQ(r, record);

  const F f = record->snapshot();
  EXPECT_EQ(f.tempCheckCardTimeout, 120);
  EXPECT_EQ(f.connectBTv4Timeout, 10);
  EXPECT_EQ(f.currCmdID, 0);
  EXPECT_TRUE(f.unifiedDeviceInfoDict.is_object() && f.unifiedDeviceInfoDict.empty());
  EXPECT_TRUE(record->isKeepThreadAlive());

  std::thread::id timerId;
  std::thread::id sendId;
  // The final true makes the call wait, so the id is written before it is compared.
  platform::performOn(record->timerThread(), [&] { timerId = std::this_thread::get_id(); }, true);
  platform::performOn(record->sendAndDecodeThread(), [&] { sendId = std::this_thread::get_id(); }, true);
  EXPECT_NE(timerId, sendId);
  EXPECT_NE(timerId, std::this_thread::get_id());
  EXPECT_NE(sendId, std::this_thread::get_id());
}

TEST_F(DireRuz0CmdTempDataTest, ClearsTouchOnlyTheirFields) {
  const auto record = DireRuz0_CmdTempData::sharedInstance();
  // Every field gets a value other than its cleared one, so a reset can be seen.
  record->update([](F& f) {
    f.isReceivedAck = true;
    f.setAmountCommandFormatVersion = 1;
    f.numOfApplicationList = 2;
    f.currCmdPieceNum = -123;
    f.currCmdPieceNumForSelectApplication = 2;
    f.tlvHexString = "9F02";
    f.currCmdName = "kCmdSet_CheckCardStatus_0x7A";
    f.currCmdID = 0x7A;
    f.currCmdData = {0x10};
    f.isRequestSetAmountByDevice = true;
    f.presetAmountCmdData = {0x01};
    f.presetAmountCmdDataWithCurrencyCharacters = {0x01, 0x02};
    f.tempEncryptDataResult = "AB";
    f.communicationMode = 3;
    f.tempCheckCardTimeout = 60;
  });
  record->clearCmdTempData();
  F f = record->snapshot();
  EXPECT_FALSE(f.isReceivedAck);
  // Before the clear these add up to 1 + 2 - 123 + 2 = -118.
  EXPECT_EQ(f.setAmountCommandFormatVersion + f.numOfApplicationList + f.currCmdPieceNum +
                f.currCmdPieceNumForSelectApplication,
            0);
  EXPECT_EQ(f.tlvHexString + f.currCmdName, "");
  EXPECT_EQ(f.currCmdID, 0);
  EXPECT_TRUE(f.currCmdData.empty());
  // The preset amount, the encryption, the time-out and the mode stay.
  EXPECT_TRUE(f.isRequestSetAmountByDevice);
  EXPECT_EQ(f.presetAmountCmdData.size(), 1u);
  EXPECT_EQ(f.tempEncryptDataResult, "AB");
  EXPECT_EQ(f.communicationMode, 3);
  EXPECT_EQ(f.tempCheckCardTimeout, 60);

  // The preset amount has its own clear because it must outlive the command data cleared above.
  record->clearPresetAmountData();
  f = record->snapshot();
  EXPECT_FALSE(f.isRequestSetAmountByDevice);
  EXPECT_TRUE(f.presetAmountCmdData.empty() && f.presetAmountCmdDataWithCurrencyCharacters.empty());
  record->set(&F::tempCheckCardTimeout, 90);
  EXPECT_EQ(record->get(&F::tempCheckCardTimeout), 90);
}

}  // namespace
