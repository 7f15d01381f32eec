// The reply decoder against the simulated pad: unknown frames, the
// acknowledgement of every frame, acknowledgement statuses, and replies in
// pieces.
#include <gtest/gtest.h>

#include "platform/foundation/format.h"

#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"

namespace {

using F = DireRuz0CmdFields;
using Firmware = sim::OldPadFirmware;

class DireRuz0DecodeTest : public DireRuz0Test {
 protected:
  void SetUp() override {
    DireRuz0Test::SetUp();
    connectPad();
  }
  void ackWith(std::uint8_t status) {
    Firmware::Faults faults;
    faults.ackStatus = status;
    pad->firmware().setFaults(faults);
  }
  // The phone's acknowledgements after the start-up reply's.
  std::vector<std::string> acks() const {
    std::vector<std::string> all = pad->firmware().heardAcks();
    if (!all.empty() && all.front() == "66 00") all.erase(all.begin());
    return all;
  }
  double secondsUntilACall(double limit) {
    const double start = env.now();
    waitFor([&] { return !delegate->calls().empty(); }, limit);
    return env.now() - start;
  }
};

TEST_F(DireRuz0DecodeTest, AnUnknownCommandIsOneErrorOnTheMainQueueAndIsNotAcknowledged) {
  pad->firmware().raise(0x01, {0x00});
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError: Command not available, please update API."}));
  EXPECT_TRUE(delegate->allOnMain());
  EXPECT_TRUE(acks().empty());
}

TEST_F(DireRuz0DecodeTest, EveryKnownFrameButAcknowledgementsAndPowerDownIsAcknowledgedEvenWhenDropped) {
  pad->firmware().raise(0x1D, {0x00});
  pad->firmware().raise(0x4E, {});
  // The same piece twice: the second is dropped, and acknowledged too.
  pad->firmware().raise(0x0F, {0x02, 0x01, 0x9F});
  pad->firmware().raise(0x0F, {0x02, 0x01, 0x9F});
  pad->firmware().sendRaw(Firmware::ackFrame(0x7A, 0x00));
  settle();
  EXPECT_EQ(acks(), (std::vector<std::string>{"1D 00", "0F 00", "0F 00"}));
  EXPECT_TRUE(delegate->calls().empty());
}

// The pad shows a text and clears it at once: the two frames may both be
// decoded before the first acknowledgement goes out, which must still
// answer the first frame.
TEST_F(DireRuz0DecodeTest, TwoFramesDecodedBeforeTheFirstAcknowledgementGoesOutAreEachAcknowledged) {
  // Both frames in one turn of the decoding thread, as the hub hands them
  // over when the second comes right behind the first.
  platform::performOn(
      record->sendAndDecodeThread(),
      [&] {
        core->onDataReceived(0x21, {0x02}, 0);
        core->onDataReceived(0x23, {}, 0);
      },
      true);
  EXPECT_EQ(settle(), (Calls{"display 98", "clearDisplay"}));
  EXPECT_EQ(acks(), (std::vector<std::string>{"21 00", "23 00"}));
}

TEST_F(DireRuz0DecodeTest, AShowAndClearSentBackToBackAreAcknowledgedEachForItself) {
  std::vector<std::string> expected;
  for (int round = 0; round < 40; ++round) {
    pad->firmware().raise(0x21, {0x02});
    pad->firmware().raise(0x23, {});
    settle(0.05);
    expected.insert(expected.end(), {"21 00", "23 00"});
  }
  EXPECT_EQ(acks(), expected);
}

// A pad left connected that keeps showing texts of its own: nothing clears
// the hub's history, which keeps its newest frames only.
TEST_F(DireRuz0DecodeTest, AStreamOfFramesFromThePadLeavesTheHistoryAtItsLimitWithTheNewestFrames) {
  using Hub = GA_GenericAudioController;
  // Each frame and its acknowledgement: twice the limit.
  for (std::size_t i = 0; i < Hub::kCommandHistoryLimit; ++i) pad->firmware().raise(0x21, {0x02});
  settle();
  pad->firmware().raise(0x73, {0x00, 0x31});
  settle();
  const auto entry = [](const platform::Value& e) {
    const char* direction = platform::boolOf(e, "isReceived") ? "in" : "out";
    return platform::format("%02X ", platform::intOf(e, "cCmdID", -1)) + direction;
  };
  const std::vector<platform::Value> history = Hub::sharedController()->commandHistory();
  ASSERT_EQ(history.size(), Hub::kCommandHistoryLimit);
  EXPECT_EQ(entry(history[history.size() - 2]), "73 in");
  EXPECT_EQ(entry(history.back()), "F1 out");
  // Before them texts and acknowledgements only: the start-up exchange is
  // forgotten.
  for (std::size_t i = 0; i + 2 < history.size(); ++i) {
    const std::string e = entry(history[i]);
    EXPECT_TRUE(e == "21 in" || e == "F1 out") << i << ": " << e;
  }
  EXPECT_EQ(acks().size(), Hub::kCommandHistoryLimit + 1) << "every frame was acknowledged";
}

TEST_F(DireRuz0DecodeTest, LowBatteryWithAnAcceptedSetAmountThenTheWaitForTheAmountAnswer) {
  ackWith(0xF5);
  const double start = env.now();
  core->cancelSetAmount();
  waitFor([&] { return delegate->calls().size() >= 2; }, 200);
  EXPECT_NEAR(env.now() - start, 190, 0.2);
  EXPECT_EQ(settle(), (Calls{"batteryLow 31", "error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond: Set Amount fails: the pad did not answer"}));
}

TEST_F(DireRuz0DecodeTest, CommandNotAvailableForTheFirmwareQueryMeansTheOneByteLayoutAndConnects) {
  pad->firmware().setInitAnswer(Firmware::InitAnswer::CommandNotAvailable);
  core->getFirmwareCommandFormatInfo();
  EXPECT_EQ(callsAfter(2), (Calls{"connected", "connectedWith peripheral"}));
  const platform::Value info = core->unifiedDeviceInfoDict();
  EXPECT_EQ(info["commandFormat"], "0");
  EXPECT_EQ(info["productName"], "DireRuz0");
  EXPECT_EQ(pad->firmware().heardData(0x50), (std::vector<Bytes>{{0x10, 0x01, 0x00}}));
}

TEST_F(DireRuz0DecodeTest, CommandNotAvailableIsReportedOnlyOnceTheResendsAreSpent) {
  ackWith(0xF1);
  core->checkCard();
  settle(7.5);
  EXPECT_TRUE(delegate->calls().empty()) << "resends remain";
  EXPECT_EQ(callsAfter(1), (Calls{"error 55 GlobalEmvEnum_ErrorType_CommandNotAvailable 7A"}));
  EXPECT_EQ(pad->firmware().heardData(0x7A).size(), 9u);
  settle(10);
  EXPECT_EQ(delegate->calls().size(), 1u) << "the timers were stopped";
}

TEST_F(DireRuz0DecodeTest, AcknowledgementStatusesByTheirTable) {
  const struct {
    std::uint8_t status;
    Calls calls;
    int state;
  } cases[] = {
      {0x09, {"error 56 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1"}, DireRuz0Controller::kStateIdle},
      {0xF6, {"batteryLow 32"}, DireRuz0Controller::kStateIdle},
      {0xF4, {}, DireRuz0Controller::kStateIdle},
      {0xF2, {}, DireRuz0Controller::kStateWaitingForResponse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    delegate->clear();
    ackWith(c.status);
    core->getDeviceInfo();
    EXPECT_EQ(settle(0.3), c.calls);
    EXPECT_EQ(core->getDireRuzControllerState(), c.state);
    core->ResetTimerAndResetTempData();
  }
}

TEST_F(DireRuz0DecodeTest, PiecesOneTwoTwoThreeGiveOneReply) {
  pad->firmware().setPieceSize(4);
  Firmware::Faults faults;
  faults.pieceFault = Firmware::PieceFault::Repeated;
  faults.faultyPiece = 2;
  pad->firmware().setFaults(faults);
  pad->firmware().raiseInPieces(0x0F, hex("9F02060000000010005F2A020156"));
  EXPECT_EQ(settle(), (Calls{"online 9F02060000000010005F2A020156"}));
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
}

TEST_F(DireRuz0DecodeTest, PiecesOneThreeDropTheThirdAndTheWaitForThePieceRunsOut) {
  pad->firmware().setPieceSize(16);
  Firmware::Faults faults;
  faults.pieceFault = Firmware::PieceFault::Lost;
  faults.faultyPiece = 2;
  pad->firmware().setFaults(faults);
  core->checkCard();
  settle(0.5);
  pad->firmware().swipe({});
  env.runUntilIdle();
  EXPECT_NEAR(secondsUntilACall(10), 4.0, 0.1);
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond: Check Card fails: the pad did not answer"}));
}

TEST_F(DireRuz0DecodeTest, AWholeReplyRepeatedIsHandledOnce) {
  pad->firmware().raise(0x0F, {0x01, 0x01, 0x8A, 0x00});
  pad->firmware().raise(0x0F, {0x01, 0x01, 0x8A, 0x00});
  EXPECT_EQ(settle(), (Calls{"online 8A00"}));
}

TEST_F(DireRuz0DecodeTest, APieceWithoutItsHeaderIsDropped) {
  pad->firmware().raise(0x0F, {0x01, 0x01, 0x8A, 0x00});
  settle();
  delegate->clear();
  record->set(&F::currCmdPieceNum, 0);
  // Read as complete at once, it would report the text of the last reply.
  pad->firmware().raise(0x19, {0x01});
  EXPECT_TRUE(settle().empty());
}

TEST_F(DireRuz0DecodeTest, AFrameKnownToTheTableButNotAReplyIsAnUnknownStatus) {
  // 0x08 is the phone's command, never the pad's.
  pad->firmware().raise(0x08, {0x10});
  EXPECT_EQ(settle(), (Calls{"error 56 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1000"}));
}

TEST_F(DireRuz0DecodeTest, RepliesTooShortForTheirHandlerAreReportedNotRead) {
  const struct {
    std::uint8_t cmd;
    Bytes data;
    const char* id;
  } cases[] = {
      {0x11, {}, "11"}, {0x30, {}, "30"}, {0x33, {}, "33"}, {0x21, {}, "21"},
      {0x5F, {0x01, 0x01}, "5F"}, {0x49, {}, "49"}, {0x43, {0x01}, "43"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    delegate->clear();
    pad->firmware().raise(c.cmd, c.data);
    EXPECT_EQ(settle(0.2), (Calls{std::string("error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch ") + c.id}));
  }
  // A card check's reply without its status byte.
  delegate->clear();
  pad->firmware().raise(0x7B, {0x01, 0x01});
  EXPECT_EQ(settle(0.2), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 7B"}));
}

}  // namespace
