// The unified controller passes the old audio reader's reports on as its
// own callbacks.
#include <gtest/gtest.h>

#include "readers/first_vendor/emv/emv_device_controller.h"
#include "tests/readers/first_vendor/emv/emv_recording_delegate.h"
#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

using Bytes = platform::bytes::Bytes;
using Calls = std::vector<std::string>;

// Puts the unified controller between the old core and a recording delegate, so a test can start a
// report at the simulated reader or call the controller's callback directly, and look at what
// comes out at the far end.
class RezBridgeTest : public RezCoreTest {
 protected:
  void SetUp() override {
    // The base class comes first, as it provides the core that the unified controller takes over
    // here.
    RezCoreTest::SetUp();
    unified = EmvDeviceController::sharedController();
    unifiedDelegate = std::make_shared<EmvRecordingDelegate>();
    unified->setDelegate(unifiedDelegate);
    // The unified controller hands the reader to the old core, as it does
    // when Init shows old firmware.
    unified->switchToRezUzova0();
    // Lets calls caused by the switch arrive before they are dropped, so that calls[0] in a test
    // is the test's own report. The generic list is not cleared with them.
    env.runUntilIdle();
    unifiedDelegate->calls.clear();
  }
  // The generic forms delivered, without the callback name.
  std::vector<platform::Value> genericValues() {
    // Deliveries may still be queued when a callback returns, so the queue is run before the list
    // is read.
    env.runUntilIdle();
    std::vector<platform::Value> out;
    for (const EmvWrapper& w : unifiedDelegate->generic) {
      platform::Value v = w.values();
      // With the name gone, a comparison covers the parameters alone, and an unexpected extra key
      // still makes it fail.
      v.erase(kKey_Wrapper_CallbackName);
      out.push_back(v);
    }
    return out;
  }

  std::shared_ptr<EmvDeviceController> unified;
  std::shared_ptr<EmvRecordingDelegate> unifiedDelegate;
};

TEST_F(RezBridgeTest, ReportOfTheReaderReachesTheUnifiedDelegate) {
  firmware().replyTo(0x2A, {{0x2B, Bytes(42, 0x01)}});
  core->getKsn();
  ASSERT_TRUE(waitFor([&] { return !unifiedDelegate->calls.empty(); }));
  EXPECT_EQ(unifiedDelegate->calls[0], "generic PS_onReturnKsn:");
  // The hub now carries the old core's client code, which shows that the core, and not the unified
  // controller, is its current client.
  EXPECT_EQ(hub()->objClientCode(), RezUzova0Controller::kClientCode);
}

// Built on the plain core fixture, because the bridge fixture has already made the switch that is
// tested here.
TEST_F(RezCoreTest, UnifiedControllerTellsTheOldReaderApartAndHandsItOver) {
  auto unified = EmvDeviceController::sharedController();
  auto unifiedDelegate = std::make_shared<EmvRecordingDelegate>();
  unified->setDelegate(unifiedDelegate);
  ASSERT_TRUE(unified->startAudio());
  // Before Init the hub still belongs to the unified controller. The code changes once the reply
  // has shown which firmware the reader runs.
  ASSERT_EQ(hub()->objClientCode(), 13);
  unified->init0x50();
  ASSERT_TRUE(waitFor([&] { return unified->getApiCoreFormat() == EmvDeviceController::kApiCoreRezUzova0; }));
  EXPECT_EQ(hub()->objClientCode(), RezUzova0Controller::kClientCode);
  // The handover also makes the unified controller the core's delegate; without that the serial
  // number requested below would not reach the recording delegate.
  EXPECT_EQ(core->delegate(), std::shared_ptr<RezUzova0ControllerDelegate>(unified));
  firmware().replyTo(0x2A, {{0x2B, Bytes(42, 0x01)}});
  core->getKsn();
  ASSERT_TRUE(waitFor([&] { return !unifiedDelegate->calls.empty(); }));
  EXPECT_EQ(unifiedDelegate->calls[0], "generic PS_onReturnKsn:");
  // The handover itself sends nothing to the reader: between Init and the request for the serial
  // number no other command is heard.
  EXPECT_EQ(heardIDs(), (std::vector<int>{0x50, 0x2A}));
}

// An empty text leaves the string key out entirely instead of sending it empty, so a receiver has
// to allow for its absence.
TEST_F(RezBridgeTest, ErrorWithoutATextCarriesTheValueAlone) {
  unified->onRezUzova0Error(GlobalEmvEnum_ErrorType_CommError, "");
  unified->onRezUzova0Error(GlobalEmvEnum_ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError - Err00");
  EXPECT_EQ(genericValues(),
            (std::vector<platform::Value>{
                {{kKey_Wrapper_EnumValue1, 54}},
                {{kKey_Wrapper_EnumValue1, 54}, {kKey_Wrapper_StringData1, "GlobalEmvEnum_ErrorType_CommError - Err00"}}}));
}

// Several reports change shape on the way. The Felica status becomes a boolean, true when data was
// returned, and waiting for a card becomes the bare value 185. The two APDU reports are told apart
// by their enum value, 1 for the plain one and 2 for the padded one, which also has no length.
// Unlike the error report, the NFC and Felica reports keep an empty text.
TEST_F(RezBridgeTest, ConvertedReports) {
  unified->onRezUzova0ReturnNfcDataResult(0, "", 0);
  unified->onRezUzova0ReturnFelicaCardDataResult(GlobalEmvEnum_NfcDataExchangeStatus_DataReturned, "AB");
  unified->onRezUzova0ReturnFelicaCardDataResult(GlobalEmvEnum_NfcDataExchangeStatus_NoCardOrNoAnswer, "");
  unified->onRezUzova0WaitingForCard();
  unified->onRezUzova0ReturnApduResult(true, "9000", 2);
  unified->onRezUzova0ReturnApduResultWithPkcs7Padding(true, "9000");
  EXPECT_EQ(genericValues(),
            (std::vector<platform::Value>{
                {{kKey_Wrapper_EnumValue1, 1}, {kKey_Wrapper_EnumValue2, 0}, {kKey_Wrapper_StringData1, ""},
                 {kKey_Wrapper_IntValue1, 0}},
                {{kKey_Wrapper_EnumValue1, true}, {kKey_Wrapper_StringData1, "AB"}},
                {{kKey_Wrapper_EnumValue1, false}, {kKey_Wrapper_StringData1, ""}},
                {{kKey_Wrapper_EnumValue1, 185}},
                {{kKey_Wrapper_BoolStatus1, true}, {kKey_Wrapper_StringData1, "9000"}, {kKey_Wrapper_IntValue1, 2},
                 {kKey_Wrapper_EnumValue1, 1}},
                {{kKey_Wrapper_BoolStatus1, true}, {kKey_Wrapper_StringData1, "9000"}, {kKey_Wrapper_EnumValue1, 2}}}));
}

TEST_F(RezBridgeTest, ReportsWithoutACallbackAreNotTaken) {
  using Cb = RezUzova0ControllerDelegate::Callback;
  // A report listed here must be answered with false, because the core consults implements()
  // before it calls and drops what the delegate does not take.
  for (Cb cb : {Cb::onRezUzova0ReturnTransactionLog, Cb::onRezUzova0RequestAdviceProcess,
                Cb::onRezUzova0RequestReferProcess, Cb::onRezUzova0PowerDown}) {
    EXPECT_FALSE(unified->implements(cb));
  }
  EXPECT_TRUE(unified->implements(Cb::onRezUzova0ReturnKsn));
  // The referral reaches nobody: the core asks first.
  startTransaction();
  // The display message is raised behind the referral and serves as a marker: when it arrives, the
  // referral ahead of it has had its turn.
  firmware().raise({{0x1D, {0x0F, 0xF0}}, {0x21, {27}}});
  ASSERT_TRUE(waitFor([&] { return !unifiedDelegate->calls.empty(); }));
  // Gives a late report time to appear before the list is compared.
  runFor(0.5);
  EXPECT_EQ(unifiedDelegate->calls, (Calls{"generic PS_onRequestDisplayText:"}));
}

}  // namespace
