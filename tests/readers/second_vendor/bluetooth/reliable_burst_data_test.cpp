/*
 * Drives a ReliableBurstData writer against a simulated Bluetooth module and checks what reaches
 * the module and when the writer accepts more. Without credit, a write goes out with response and
 * blocks the next until isReliableBurstTransmit is told of its completion. A credit report passed
 * to decodeReliableBurstTransmitEvent switches to writes without response, each of which uses up
 * one credit. The tests pass in completions and reports themselves, and call env.runUntilIdle
 * before they look at the writes or at the delegate's posted calls.
 */
#include "readers/second_vendor/bluetooth/reliable_burst_data.h"

#include <gtest/gtest.h>

#include "tests/readers/second_vendor/bluetooth/tavro_module_fixture.h"

namespace {

using sim::TavroBleModule;

// Keeps the characteristic of each call, so a test can check both how often the writer reported
// and for which characteristic.
class BurstDelegate : public ReliableBurstDataDelegate {
 public:
  void reliableBurstData(ReliableBurstData&, const std::shared_ptr<ble::Characteristic>& c) override {
    calls.push_back(c);
  }
  std::vector<std::shared_ptr<ble::Characteristic>> calls;
};

// GoogleTest builds a new fixture for each test, so credit, outstanding writes and recorded calls
// never carry over.
class ReliableBurstDataTest : public TavroModuleTest {
 protected:
  std::shared_ptr<ReliableBurstData> burst = std::make_shared<ReliableBurstData>();
  std::shared_ptr<BurstDelegate> delegate = std::make_shared<BurstDelegate>();
};

TEST_F(ReliableBurstDataTest, AFreshWriterWritesWithResponseOneAtATime) {
  burst->setDelegate(delegate);
  EXPECT_EQ(burst->transmitSize(), 20u);
  EXPECT_EQ(burst->version(), "1.0");
  EXPECT_TRUE(burst->canSendReliableBurstTransmit());
  EXPECT_TRUE(burst->canDisconnect());

  auto write = characteristic(TavroBleModule::kWrite);
  burst->reliableBurstTransmit({0x4D, 0x00, 0x01, 0x02, 0x4E}, write);
  env.runUntilIdle();
  EXPECT_FALSE(burst->canSendReliableBurstTransmit());
  ASSERT_EQ(module->writes().size(), 1u);
  EXPECT_TRUE(module->writes()[0].withResponse);
  EXPECT_EQ(module->writes()[0].data, (ble::Bytes{0x4D, 0x00, 0x01, 0x02, 0x4E}));

  // Another characteristic's completion is not ours.
  EXPECT_FALSE(burst->isReliableBurstTransmit(characteristic(TavroBleModule::kAirPatch)));
  EXPECT_FALSE(burst->canSendReliableBurstTransmit());
  env.runUntilIdle();
  EXPECT_TRUE(delegate->calls.empty());

  // The matching completion frees the writer at once, but the delegate's call is only queued, so
  // the list stays empty until the loop runs.
  EXPECT_TRUE(burst->isReliableBurstTransmit(write));
  EXPECT_TRUE(burst->canSendReliableBurstTransmit());
  EXPECT_TRUE(delegate->calls.empty()) << "the delegate hears on the main queue, later";
  env.runUntilIdle();
  ASSERT_EQ(delegate->calls.size(), 1u);
  EXPECT_EQ(delegate->calls[0], write);
  EXPECT_FALSE(burst->isReliableBurstTransmit(write)) << "nothing outstanding any more";
}

TEST_F(ReliableBurstDataTest, CreditReportsStartCreditModeAndRefillTheCount) {
  burst->setDelegate(delegate);
  auto write = characteristic(TavroBleModule::kWrite);
  burst->reliableBurstTransmit({0x01}, write);  // remembers the write characteristic
  burst->isReliableBurstTransmit(write);
  env.runUntilIdle();
  // Drops the call caused by the completed write, so the one counted below comes from the credit
  // report alone.
  delegate->calls.clear();

  // Status 0x00, command 0x24, then 0x00F7 = 247 with the high byte first, and 5 credits. The
  // transmit size is 247 less the 3 bytes of an ATT write header: 244.
  burst->decodeReliableBurstTransmitEvent({0x00, 0x24, 0x00, 0xF7, 0x05});
  EXPECT_EQ(burst->maxMtu(), 244u);
  EXPECT_EQ(burst->transmitSize(), 244u);
  EXPECT_EQ(burst->credit(), 5u);
  EXPECT_EQ(burst->maxCredit(), 5u);
  EXPECT_TRUE(burst->canDisconnect());
  env.runUntilIdle();
  EXPECT_EQ(delegate->calls.size(), 1u);

  // Two writes with no completion between them, which the mode without credit would not allow; the
  // credit goes from 5 to 3.
  burst->reliableBurstTransmit({0x02}, write);
  burst->reliableBurstTransmit({0x03}, write);
  env.runUntilIdle();
  EXPECT_EQ(burst->credit(), 3u);
  // Credits still out, 3 of 5, hold back a disconnect even though sending may go on.
  EXPECT_FALSE(burst->canDisconnect());
  EXPECT_TRUE(burst->canSendReliableBurstTransmit());
  const auto writes = module->writes();
  // The first of the three is the write made before the report, so the credit-mode writes are at 1
  // and 2.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_FALSE(writes[1].withResponse);
  EXPECT_FALSE(writes[2].withResponse);

  // The reported credits are added to those left, 3 + 2 = 5, and do not replace them; the maximum
  // stays 5.
  burst->decodeReliableBurstTransmitEvent({0x00, 0x24, 0x00, 0xF7, 0x02});
  EXPECT_EQ(burst->credit(), 5u);
  EXPECT_EQ(burst->maxCredit(), 5u);
  EXPECT_TRUE(burst->canDisconnect());
}

TEST_F(ReliableBurstDataTest, ValuesThatAreNoCreditReportChangeNothing) {
  burst->setDelegate(delegate);
  burst->reliableBurstTransmit({0x01}, characteristic(TavroBleModule::kWrite));
  burst->isReliableBurstTransmit(characteristic(TavroBleModule::kWrite));
  env.runUntilIdle();
  delegate->calls.clear();
  const ble::Bytes notReports[] = {
      {0x01, 0x24, 0x00, 0xF7, 0x05},  // failure status
      {0x00, 0x03, 0x00, 0xF7, 0x05},  // another command's answer
      {0x00, 0x24, 0x00, 0xF7},        // too short for its credits
      {0x00, 0x24},
      {},
  };
  for (const auto& value : notReports) {
    burst->decodeReliableBurstTransmitEvent(value);
    // kNoCreditMode is distinct from a credit of 0, which would block sending.
    EXPECT_EQ(burst->credit(), ReliableBurstData::kNoCreditMode) << ::testing::PrintToString(value);
    EXPECT_EQ(burst->transmitSize(), 20u);
  }
  env.runUntilIdle();
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(ReliableBurstDataTest, AtZeroCreditNothingIsWrittenAndNoDelegateCallIsPosted) {
  burst->setDelegate(delegate);
  auto write = characteristic(TavroBleModule::kWrite);
  burst->reliableBurstTransmit({0x01}, write);
  burst->isReliableBurstTransmit(write);
  env.runUntilIdle();
  delegate->calls.clear();

  // A report of 0 credits still starts credit mode, so the writer goes from ready to blocked and
  // the delegate gets no call.
  burst->decodeReliableBurstTransmitEvent({0x00, 0x24, 0x00, 0xF7, 0x00});
  EXPECT_EQ(burst->credit(), 0u);
  EXPECT_FALSE(burst->canSendReliableBurstTransmit());
  burst->reliableBurstTransmit({0x09}, write);
  env.runUntilIdle();
  EXPECT_EQ(burst->credit(), 0u) << "the count must not wrap";
  // The one write is that from before the report; the 0x09 never reached the module.
  EXPECT_EQ(module->writes().size(), 1u);
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(ReliableBurstDataTest, EnablingSendsMPEnableOnceThenTheCreditRequest) {
  burst->enableReliableBurstTransmit(peripheral, nullptr);
  env.runUntilIdle();
  EXPECT_TRUE(module->writes().empty());

  auto airPatch = characteristic(TavroBleModule::kAirPatch);
  burst->enableReliableBurstTransmit(peripheral, airPatch);
  burst->enableReliableBurstTransmit(peripheral, airPatch);
  env.runUntilIdle();
  // Two calls in a row give a single 0x03 but one 0x24 each.
  EXPECT_EQ(writesTo(TavroBleModule::kAirPatch), (std::vector<ble::Bytes>{{0x03}, {0x24}, {0x24}}));
  EXPECT_TRUE(burst->vendorMPEnable());
  EXPECT_TRUE(module->isSubscribed(TavroBleModule::kAirPatch));
  for (const auto& w : module->writes()) EXPECT_TRUE(w.withResponse);
  // The module's credit report arrives as an air-patch notification: fed
  // to the writer, it starts credit mode.
  ASSERT_FALSE(recorder->values.empty());
  // Only the last recorded value is passed on, so the credit is one report's 5 although two
  // requests were written.
  burst->decodeReliableBurstTransmitEvent(recorder->values.back().bytes);
  EXPECT_EQ(burst->credit(), 5u);
  EXPECT_EQ(burst->transmitSize(), 244u);
}

}  // namespace
