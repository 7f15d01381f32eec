// The unified controller as the old pad core's delegate: each report
// becomes its callback, and a pad with old firmware found by Init is handed
// to the core, which reports the connection through it.
#include <gtest/gtest.h>

#include <algorithm>

#include "readers/first_vendor/emv/emv_device_controller.h"
#include "tests/readers/first_vendor/emv/emv_recording_delegate.h"
#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"

namespace {

using Firmware = sim::OldPadFirmware;
using Bytes = Firmware::Bytes;

// Drives the unified controller without a pad: tests call its delegate methods directly and read
// what the recording delegate received.
class DireRuz0BridgeTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    controller = EmvDeviceController::sharedController();
    delegate = std::make_shared<EmvRecordingDelegate>();
    controller->setDelegate(delegate);
    env.runUntilIdle();
  }
  // Delivers pending reports first, then returns the generic callbacks in order with the 8
  // characters of "generic " cut off. For example, "generic PS_onWaitingForCard:" gives
  // "PS_onWaitingForCard:". The list is cumulative, since nothing is cleared here.
  std::vector<std::string> generic() {
    env.runUntilIdle();
    std::vector<std::string> names;
    for (const auto& line : delegate->calls) {
      if (line.rfind("generic ", 0) == 0) names.push_back(line.substr(8));
    }
    return names;
  }
  // Needs at least one generic callback already delivered, as back() on an empty list is
  // undefined. Call generic() after a report and before this, or the wrapper read is that of the
  // report before.
  const EmvWrapper& last() const { return delegate->generic.back(); }

  std::shared_ptr<EmvDeviceController> controller;
  std::shared_ptr<EmvRecordingDelegate> delegate;
};

TEST_F(DireRuz0BridgeTest, ReportsBecomeCallbacksWithTheirValuesInTheWrapper) {
  controller->onDireRuz0RequestInsertCard();
  ASSERT_EQ(generic(), (std::vector<std::string>{"PS_onWaitingForCard:"}));
  // The request to insert a card arrives under the waiting-for-card callback, so the enum value is
  // what tells the two apart: 187 here, 185 for plain waiting.
  EXPECT_EQ(getDictData_GlobalEmvEnum(last(), kKey_Wrapper_EnumValue1), 187);
  controller->onDireRuz0WaitingForCard();
  // Called only to deliver the report; its result is not needed.
  generic();
  EXPECT_EQ(getDictData_GlobalEmvEnum(last(), kKey_Wrapper_EnumValue1), 185);

  controller->onDireRuz0Error(54, "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond");
  generic();
  EXPECT_EQ(getDictData_GlobalEmvEnum(last(), kKey_Wrapper_EnumValue1), 54);
  EXPECT_EQ(getDictData_StringData(last(), kKey_Wrapper_StringData1), "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond");

  controller->onDireRuz0ReturnAmount(platform::Value{{"amount", "25.80"}, {"cashback", "0.00"}, {"currencyCode", "156"}});
  generic();
  // The wrapper's order is amount, currency code, cashback, which differs from the order in the
  // dictionary.
  EXPECT_EQ(getDictData_StringData(last(), kKey_Wrapper_StringData1), "25.80");
  EXPECT_EQ(getDictData_StringData(last(), kKey_Wrapper_StringData2), "156");
  EXPECT_EQ(getDictData_StringData(last(), kKey_Wrapper_StringData3), "0.00");

  controller->onDireRuz0ReturnCheckCardResult(36, platform::Value());
  generic();
  EXPECT_FALSE(last().has(kKey_Wrapper_DictData)) << "no card data, no entry";
  controller->onDireRuz0RequestPrinterData(2, true);
  generic();
  EXPECT_EQ(getDictData_IntValue(last(), kKey_Wrapper_IntValue1), 2);
  EXPECT_TRUE(getDictData_BoolValue(last()));
  controller->onDireRuz0ReturnPinEntryResult(164, "1A2B", "FFFF");
  generic();
  EXPECT_EQ(getDictData_StringData(last(), kKey_Wrapper_StringData2), "FFFF");

  // Neither a debug message nor the connection without its peripheral
  // make a callback.
  const std::size_t before = generic().size();
  // The count is taken after the queue is drained, so an increase could come only from these two
  // reports.
  controller->onDireRuz0ReturnDebugMessage("text");
  controller->onDireRuz0BTv4Connected();
  EXPECT_EQ(generic().size(), before);
}

TEST_F(DireRuz0BridgeTest, TheUnifiedControllerTakesAllReportsButThreeOfTheCore) {
  using Cb = DireRuz0ControllerDelegate::Callback;
  // Asks through the delegate interface, as a caller holding only that type would.
  const DireRuz0ControllerDelegate& asDelegate = *controller;
  int taken = 0;
  // Walks the callback values from 0 up to this enumerator. A callback added after it is not
  // counted, and one newly implemented within the range changes the 46 below.
  for (int i = 0; i <= static_cast<int>(Cb::onDireRuz0BTv4DeviceListRefreshWithConnectedDevices); ++i) {
    if (asDelegate.implements(static_cast<Cb>(i))) ++taken;
  }
  EXPECT_EQ(taken, 46);
  EXPECT_FALSE(asDelegate.implements(Cb::onDireRuz0ReturnAmountWithCurrencyCode));
  EXPECT_FALSE(asDelegate.implements(Cb::onDireRuz0ReturnKeyInjectionResult));
}

// The pad found on Bluetooth LE by the unified controller (client code 13),
// connected and started up by it: Init shows old firmware and the core
// takes over.
class DireRuz0HandOverTest : public DireRuz0BridgeTest {
 protected:
  // Scans, connects and runs 1 s of virtual time (20 steps of 0.05 s), enough for Init and the
  // hand-over when the pad answers. The record is cleared between scan and connection, so callers
  // see only the connection's calls. A failed ASSERT here returns from this helper alone, not from
  // the test. Firmware answers must be scripted before the call.
  void startUp() {
    pad->appear();
    controller->scanBTv4({});
    env.runUntilIdle();
    const auto found = GA_BTv4Discovery::sharedInstance()->foundPeripherals();
    ASSERT_FALSE(found.empty());
    // The scan lists the pad; what follows is the connection alone.
    ASSERT_EQ(generic(), (std::vector<std::string>{"PS_onBTv4DeviceListRefresh:"}));
    delegate->calls.clear();
    controller->connectBTv4(found.front());
    for (int i = 0; i < 20; ++i) {
      env.advance(0.05);
      env.runUntilIdle();
    }
    ASSERT_TRUE(GA_GenericAudioController::sharedController()->isBTv4DeviceConnected());
  }
  // Runs the clocks for `seconds` of virtual time.
  void settle(double seconds) {
    // Small steps let a timer set by one callback fire within the same run.
    for (double t = 0; t < seconds; t += 0.05) {
      env.advance(0.05);
      env.runUntilIdle();
    }
  }
  // Counts recorded lines containing the text, matching case. "btv4Connected" therefore also
  // counts "btv4ConnectedWith", but not "generic PS_onBTv4Connected:", whose B is a capital.
  std::size_t callsWith(const std::string& text) const {
    return static_cast<std::size_t>(std::count_if(delegate->calls.begin(), delegate->calls.end(),
                                                  [&](const std::string& c) { return c.find(text) != std::string::npos; }));
  }

  std::shared_ptr<sim::OldPadPeripheral> pad = std::make_shared<sim::OldPadPeripheral>();
};

TEST_F(DireRuz0HandOverTest, AnOldPadAnswersInitAndItsCoreReportsTheConnection) {
  startUp();
  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreDireRuz0);
  // The hub now carries the old core's client code in place of the unified controller's.
  EXPECT_EQ(GA_GenericAudioController::sharedController()->objClientCode(), DireRuz0Controller::kClientCode);
  // One connection makes three lines: the generic callback and the two named ones. A second report
  // would lengthen the list, which the size check after 3 s would catch.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"generic PS_onBTv4Connected:", "btv4Connected", "btv4ConnectedWith"}));
  EXPECT_EQ(platform::stringOf(DireRuz0Controller::sharedController()->unifiedDeviceInfoDict(), "firmwareVersion"), "03.34");
  // Connected once.
  env.advance(3);
  env.runUntilIdle();
  EXPECT_EQ(delegate->calls.size(), 3u);
}

TEST_F(DireRuz0HandOverTest, AnOldPadAnsweringInitWithItsFirmwareAloneIsReportedConnectedToo) {
  // The firmware alone must be enough to choose the core and report the connection; the other
  // device details are not a condition.
  pad->firmware().setInitAnswer(Firmware::InitAnswer::FirmwareOnly);
  startUp();
  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreDireRuz0);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"generic PS_onBTv4Connected:", "btv4Connected", "btv4ConnectedWith"}));
}

// The firmware answer comes damaged: nothing is reported for it, the core
// asks again with its firmware query and the pad's second answer connects
// it, once.
TEST_F(DireRuz0HandOverTest, AFirmwareAnswerDamagedOnTheWayIsAskedForAgain) {
  // Scripts the pad's reply to 0x50 as the damaged answer, before the connection sends Init.
  pad->firmware().replyTo(0x50, {sim::OldPadPeripheral::firmwareAnswer(true)});
  startUp();
  // The core has already been chosen although the answer was damaged; only the connection report
  // is held back until a whole answer comes.
  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreDireRuz0);
  EXPECT_TRUE(delegate->calls.empty()) << ::testing::PrintToString(delegate->calls);
  EXPECT_TRUE(DireRuz0Controller::sharedController()->isAwaitingFirmwareAnswer());
  // Swapped before time moves on, so the core's repeated query meets a good answer.
  pad->firmware().replyTo(0x50, {sim::OldPadPeripheral::firmwareAnswer()});
  settle(4);
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"generic PS_onBTv4Connected:", "btv4Connected", "btv4ConnectedWith"}));
  EXPECT_EQ(platform::stringOf(DireRuz0Controller::sharedController()->unifiedDeviceInfoDict(), "firmwareVersion"), "03.34");
  std::vector<bool> resends;
  for (const auto& heard : pad->firmware().heard()) {
    // Acknowledgements are skipped, leaving one entry for each 0x50 command the pad heard.
    if (!heard.isAck && heard.cmd == 0x50) resends.push_back(heard.isResend);
  }
  EXPECT_EQ(resends, (std::vector<bool>{false, true})) << "Init, then the core's query sent again";
  settle(10);
  EXPECT_EQ(delegate->calls.size(), 3u) << "connected once, no time-out after";
}

// A pad whose firmware answer never comes whole, or that acknowledges Init
// and never answers, is let go within seconds: the connect ends with the
// disconnection the adapter acts on, reported once.
class DireRuz0HandOverFailureTest : public DireRuz0HandOverTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DireRuz0HandOverFailureTest, APadWithoutAWholeFirmwareAnswerIsLetGoInBoundedTime) {
  const bool damaged = GetParam();
  // An empty list means no answer follows the acknowledgement, while the damaged one is given for
  // repeated queries too.
  pad->firmware().replyTo(0x50, damaged ? std::vector<Bytes>{sim::OldPadPeripheral::firmwareAnswer(true)} : std::vector<Bytes>{});
  startUp();
  delegate->calls.clear();
  // The clock starts after startUp(), so its 1 s is not part of the 10 s allowed. The wait gives
  // up at 15 s, beyond that limit, so a late disconnection fails the time check instead of looping
  // on.
  const double start = env.now();
  while (callsWith("btv4Disconnected") == 0 && env.now() - start < 15) settle(0.05);
  EXPECT_LE(env.now() - start, 10) << ::testing::PrintToString(delegate->calls);
  EXPECT_EQ(callsWith("btv4Disconnected"), 1u) << ::testing::PrintToString(delegate->calls);
  EXPECT_EQ(callsWith("Init command no response"), 1u) << ::testing::PrintToString(delegate->calls);
  // By substring this rules out "btv4ConnectedWith" as well.
  EXPECT_EQ(callsWith("btv4Connected"), 0u);
  EXPECT_FALSE(pad->isConnected());
  EXPECT_FALSE(DireRuz0Controller::sharedController()->isAwaitingFirmwareAnswer());
  settle(10);
  EXPECT_EQ(callsWith("btv4Disconnected"), 1u) << "no reconnection";
}

INSTANTIATE_TEST_SUITE_P(DamagedOrMissing, DireRuz0HandOverFailureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The names become part of the test's name, where googletest accepts
                           // only letters, digits and underscores.
                           return std::string(info.param ? "AlwaysDamaged" : "AcknowledgedNeverAnswered");
                         });

}  // namespace
