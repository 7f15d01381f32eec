// The core's life: audio, state, the hub's events and plugs, the stop in
// the background, versions and the hand-over of the hub.
#include <gtest/gtest.h>

#include "platform/foundation/application_state.h"
#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

using Bytes = platform::bytes::Bytes;
using Calls = std::vector<std::string>;
using RezLifecycleTest = RezCoreTest;

// A holder of the hub that listens to nothing.
class RezRecordingHub : public GA_GenericAudioControllerDelegate {
 public:
  // Both callbacks do nothing, because the test that uses this class only compares the holder's
  // pointer.
  void onEvent(int) override {}
  void onAudioStateChange(int) override {}
};

// The fixture has already started the core when the body runs, so the first checks read the claim
// as it stands. The plug reports are then switched off by hand, so that only the claim made by
// `getKsn` can have switched them on again.
TEST_F(RezLifecycleTest, ClaimsTheHubWithItsClientCode) {
  EXPECT_EQ(hub()->objClientCode(), RezUzova0Controller::kClientCode);
  EXPECT_EQ(hub()->delegate(), std::shared_ptr<GA_GenericAudioControllerDelegate>(core));
  EXPECT_TRUE(hub()->isEnableCommandHistory());
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
  // Before a command the claim turns the plug reports on too.
  hub()->setDetectDeviceChange(false);
  // The answer has to be set before the command goes out, or the simulated reader has nothing to
  // reply with and the exchange stays open.
  firmware().replyTo(0x2A, {{0x2B, Bytes(42, 0x01)}});
  core->getKsn();
  EXPECT_TRUE(hub()->detectDeviceChange());
  // The claimed hub carries the exchange through; it ends before the test
  // does, so that no task of the core's threads outlives the test's clock.
  EXPECT_EQ(callsAfter(1, 1), (Calls{"ksn"}));
}

// This runs outside the fixture, where the core would already hold the hub. The environment is
// declared first and so destroyed last, after the local references to the holder, the hub and the
// core are gone.
TEST(RezCoreMadeTest, MakingTheCoreLeavesTheHubToItsHolder) {
  platform::TestEnvironment env;
  auto holder = std::make_shared<RezRecordingHub>();
  auto hub = GA_GenericAudioController::sharedController();
  hub->setDelegate(holder);
  hub->setClientCode(13);
  auto core = RezUzova0Controller::sharedController();
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateStopped);
  EXPECT_EQ(hub->delegate(), std::shared_ptr<GA_GenericAudioControllerDelegate>(holder));
  EXPECT_EQ(hub->objClientCode(), 13);
  // This call is what moves the hub over: the delegate and the client code change together, while
  // making the core above touched neither.
  core->updateControllerDelegateSetting();
  EXPECT_EQ(hub->delegate(), std::shared_ptr<GA_GenericAudioControllerDelegate>(core));
  EXPECT_EQ(hub->objClientCode(), RezUzova0Controller::kClientCode);
}

// The state numbers are written out, so renumbering the states fails here. 30 lies just past the
// last state and gets the fallback text.
TEST_F(RezLifecycleTest, StateTexts) {
  EXPECT_EQ(RezUzova0Controller::getControllerStateString(27), "AudioStopped");
  EXPECT_EQ(RezUzova0Controller::getControllerStateString(28), "Idle");
  EXPECT_EQ(RezUzova0Controller::getControllerStateString(29), "WaitingForResponse");
  EXPECT_EQ(RezUzova0Controller::getControllerStateString(30), "Uncatched State");
}

// A second start must not put the state back to idle while an answer is awaited. A stop does end
// the wait, and it clears the command name as well.
TEST_F(RezLifecycleTest, StartKeepsAnAwaitedCommandAndStopEmptiesTheRecord) {
  leaveUnanswered(10);
  core->getKsn();
  ASSERT_TRUE(waitForCommand(0x2A));
  ASSERT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateWaitingForResponse);
  EXPECT_TRUE(core->startAudio());
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateWaitingForResponse);
  core->stopAudio();
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateStopped);
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName), "");
  // Three more seconds pass after the stop. A timer left behind would show as a second 0x2A at the
  // reader or as a call on the delegate.
  runFor(3);
  EXPECT_EQ(firmware().timesHeard(0x2A), 1) << "no timer is left";
  EXPECT_TRUE(delegate->calls.empty());
}

// A release goes further than a stop, since it also drops the format protocol object. The next
// start has to build that again, and the exchange at the end proves that the rebuilt core can
// really talk to the reader.
TEST_F(RezLifecycleTest, ReleasedCoreIsSetUpAgainByTheNextStart) {
  core->releaseRezUzova0Controller();
  EXPECT_TRUE(core->isReleasedAudioResource());
  EXPECT_EQ(core->objFormatProtocol(), nullptr);
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateStopped);
  ASSERT_TRUE(core->startAudio());
  EXPECT_FALSE(core->isReleasedAudioResource());
  EXPECT_NE(core->objFormatProtocol(), nullptr);
  firmware().replyTo(0x2A, {{0x2B, Bytes(42, 0x01)}});
  core->getKsn();
  EXPECT_EQ(callsAfter(1), (Calls{"ksn"}));
}

// An acknowledgement is the visible trace of a decoded frame, so the empty list of acks shows that
// the raised 0x21 went no further. The setting is applied once more before that, to show that this
// does not bring decoding back while the core has no delegate.
TEST_F(RezLifecycleTest, WithoutADelegateFramesAreNotDecodedAndTheHubIsLetGo) {
  core->setDelegate({});
  EXPECT_EQ(hub()->delegate(), nullptr);
  core->updateControllerDelegateSetting();
  firmware().raise({{0x21, {27}}});
  runFor(0.5);
  EXPECT_TRUE(firmware().heardAcks().empty());
}

// One event of the hub with the delegate calls it must cause. `stopsAudio` chooses the state
// expected afterwards: stopped if true, idle if false.
struct EventCase {
  int event;
  Calls calls;
  bool stopsAudio;
};

// An error does not always mean a stop: events 3, 6 and 7 report one and leave the core idle,
// while 1, 2, 10 and 11 stop it.
TEST_F(RezLifecycleTest, EventsOfTheHub) {
  const EventCase cases[] = {
      {0, {"noDevice"}, false},
      {1, {"error 59 GlobalEmvEnum_ErrorType_AudioFailToStart: Initialization fail"}, true},
      {2, {"error 59 GlobalEmvEnum_ErrorType_AudioFailToStart: Err_FTS_1"}, true},
      {3, {"error 56 ERROR: Failed to stop audio session."}, false},
      {5, {"interrupted"}, false},
      {6, {"error 68 GlobalEmvEnum_ErrorType_AudioNotYetStarted: Err_FTS_2"}, false},
      {7, {"error 68 GlobalEmvEnum_ErrorType_AudioNotYetStarted: Err_FTS_3"}, false},
      {10, {"error 56 GlobalEmvEnum_ErrorType_Unknown: Err_UKN_4"}, true},
      {11, {"error 70 GlobalEmvEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying"}, true},
      {12, {}, false},
      {13, {}, false},
      {14, {}, false},
  };
  // Each pass makes its own starting point. The audio is started again because the case before may
  // have stopped it, and a command name is planted so that its clearing can be seen.
  for (const auto& c : cases) {
    ASSERT_TRUE(core->startAudio());
    record()->set(&RezUzova0CmdFields::currCmdName, std::string("kCmdSet_getKsn_0x2A"));
    delegate->clear();
    core->onEvent(c.event);
    EXPECT_EQ(callsAfter(c.calls.size(), 0.1), c.calls) << c.event;
    EXPECT_EQ(core->getRezUzova0ControllerState(),
              c.stopsAudio ? RezUzova0Controller::kStateStopped : RezUzova0Controller::kStateIdle)
        << c.event;
    // Damaged frames change nothing.
    const bool resets = c.event < 12;
    // Event 5 empties the planted name although it leaves the audio running; event 12 keeps it.
    EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName).empty(), resets) << c.event;
  }
}

// In the foreground events 2 and 3 each report an error and clear the command name, and 2 also
// stops the audio. In the background they must do none of this.
TEST_F(RezLifecycleTest, AudioFailuresInTheBackgroundAreLeftAlone) {
  platform::setApplicationState(platform::ApplicationState::Background);
  record()->set(&RezUzova0CmdFields::currCmdName, std::string("kCmdSet_getKsn_0x2A"));
  core->onEvent(3);
  core->onEvent(2);
  // Only the waiting tasks are run and the clock is not moved on, so the delayed stop in the
  // background cannot interfere with the state checked below.
  env.runUntilIdle();
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName), "kCmdSet_getKsn_0x2A");
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
}

// The amount must first be accepted and the format set to 0; otherwise the empty amount and the -1
// after unplugging would prove nothing.
TEST_F(RezLifecycleTest, PluggingDropsThePresetAmountAndThisReadersFormat) {
  ASSERT_TRUE(core->setAmount(platform::Value{{"amount", "1"}, {"currencyCode", "156"}}));
  core->setCommandFormat(0);
  reader->unplug();
  EXPECT_EQ(callsAfter(1), (Calls{"unplugged"}));
  EXPECT_EQ(core->presetAmount(), platform::Value::object());
  EXPECT_EQ(platform::intOf(record()->get(&RezUzova0CmdFields::unifiedDeviceInfoDict), "commandFormat"), -1);
  // Another product's information survives.
  record()->update([](RezUzova0CmdFields& f) {
    f.unifiedDeviceInfoDict["productName"] = "Other";
    f.unifiedDeviceInfoDict["commandFormat"] = 0;
  });
  // The format 0 now belongs to the product "Other", so plugging in must leave it, where the
  // unplugging above had reset this reader's own.
  reader->plugIn();
  EXPECT_EQ(callsAfter(2), (Calls{"unplugged", "plugged"}));
  EXPECT_EQ(platform::intOf(record()->get(&RezUzova0CmdFields::unifiedDeviceInfoDict), "commandFormat"), 0);
}

TEST_F(RezLifecycleTest, Versions) {
  EXPECT_EQ(core->getApiVersion(), "");
  // The build number is the hub's three versions joined by dots, followed by the core's own fixed
  // ending.
  EXPECT_EQ(core->getApiBuildNumber(), hub()->getAudioEngineVersion() + "." + hub()->getAudioDecoderVersion() + "." +
                                           GA_GenericAudioController::getGA_GenericAudioControllerVersion() + ".1114.T1");
  EXPECT_TRUE(core->getIntegratedApiVersion().contains("DOzuzuz"));
  EXPECT_TRUE(core->getIntegratedApiBuildNumber().contains("DOzuzuz"));
}

// Each row holds a delay code with its seconds at 4000 and at 7350. Codes 1000, 1003 and 1004 wait
// only at the lower rate, and codes outside the table, such as 999 and 1008, give 0. The 0.18 and
// 0.15 of code 1006 equal the waits expected before an application list is reported.
TEST_F(RezLifecycleTest, DelayTable) {
  const struct {
    int code;
    double low, high;
  } rows[] = {{1000, 0.03, 0}, {1001, 0.12, 0.12}, {1002, 0.12, 0.12}, {1003, 0.18, 0},   {1004, 0.25, 0},
              {1005, 0.03, 0.03}, {1006, 0.18, 0.15}, {1007, 0.2, 0.1},  {1008, 0, 0},      {999, 0, 0}};
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(RezUzova0Controller::getDelayByReceivedFrequency(4000, r.code), r.low) << r.code;
    EXPECT_DOUBLE_EQ(RezUzova0Controller::getDelayByReceivedFrequency(7350, r.code), r.high) << r.code;
  }
}

TEST_F(RezLifecycleTest, SmallHelpers) {
  EXPECT_EQ(RezUzova0Controller::countOccurencesOfString("A.B.C", "."), 2);
  EXPECT_EQ(RezUzova0Controller::countOccurencesOfString("ABC", ""), 0);
  // Only the low four bytes are kept, highest first, so the upper half 0x11223344 is lost without
  // notice.
  EXPECT_EQ(RezUzova0Controller::longIntToNSData(0x1122334455667788LL), (Bytes{0x55, 0x66, 0x77, 0x88}));
  Bytes data{0x10};
  const std::uint8_t tag[2] = {0x9F, 0x02};
  // The tag goes behind the bytes already there. Twelve digits pack into six bytes, hence the
  // length 06 between 9F02 and the value.
  RezUzova0Controller::appendTagDataToCmdDataWithTagId(tag, data, "000000001234");
  EXPECT_EQ(hex(data), "109F020006000000001234");
}

// ---- The stop in the background ----

TEST_F(RezLifecycleTest, IdleReaderStopsSoonInTheBackground) {
  // The first stay of 0.05 seconds is too short for the stop, and coming back must cancel it: the
  // 0.2 seconds that follow would be enough for it to strike. The second stay of 0.15 seconds lets
  // it through, without a call to the delegate.
  platform::setApplicationState(platform::ApplicationState::Background);
  runFor(0.05);
  platform::setApplicationState(platform::ApplicationState::Active);
  runFor(0.2);
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle) << "back in time";
  platform::setApplicationState(platform::ApplicationState::Background);
  runFor(0.15);
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateStopped);
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(RezLifecycleTest, TransactionLeftInTheBackgroundEndsWithOneError) {
  startTransaction();
  platform::setApplicationState(platform::ApplicationState::Background);
  runFor(9.5);
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateWaitingForResponse);
  runFor(1);
  EXPECT_EQ(delegate->calls, (Calls{"error 67 GlobalEmvEnum_ErrorType_AudioBackgroundTimeout"}));
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateStopped);
  EXPECT_TRUE(hub()->commandHistory().empty());
  // Another eleven seconds cover a whole further period, so a timer that armed itself again would
  // add a second error.
  runFor(11);
  EXPECT_EQ(delegate->calls.size(), 1u);
}

// The frame at 8 seconds has to start the period anew. The core is then in the background for 16
// seconds in all, well past the limit, but never for ten without traffic.
TEST_F(RezLifecycleTest, TrafficInTheBackgroundKeepsTheAudio) {
  startTransaction();
  platform::setApplicationState(platform::ApplicationState::Background);
  runFor(8);
  firmware().raise({{0x21, {27}}});
  runFor(8);
  EXPECT_NE(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateStopped);
  EXPECT_EQ(delegate->calls, (Calls{"display 124"}));
}

// The card check gets the same ten seconds as a transaction but ends silently: the only call is
// the one made before the application went to the background.
TEST_F(RezLifecycleTest, CardCheckLeftInTheBackgroundStopsWithoutError) {
  core->checkCard();
  ASSERT_EQ(callsAfter(1), (Calls{"waitingForCard"}));
  platform::setApplicationState(platform::ApplicationState::Background);
  runFor(10.5);
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateStopped);
  EXPECT_EQ(delegate->calls, (Calls{"waitingForCard"}));
}

}  // namespace
