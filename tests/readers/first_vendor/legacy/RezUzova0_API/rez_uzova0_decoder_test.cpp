// The decoder's intake against the simulated reader: naming, the host's
// acknowledgements, the transaction guard, the reader's acknowledgements
// of the host's commands, messages in pieces and repeats.
#include <gtest/gtest.h>

#include "readers/first_vendor/emv/emv_device_controller.h"
#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

using Bytes = platform::bytes::Bytes;
using Calls = std::vector<std::string>;
using RezDecoderTest = RezCoreTest;
using PieceFault = sim::OldAudioFirmware::PieceFault;

const Bytes kOnlineMessage = {0xC0, 0x02, 0x12, 0x34, 0xC2, 0x03, 0xAB, 0xCD, 0xEF, 0xC4, 0x01, 0x99};

TEST_F(RezDecoderTest, UnknownCommandIsNotAcknowledgedAndResetsBothControllers) {
  // The unified controller that handed the reader over.
  auto unified = EmvDeviceController::sharedController();
  core->updateControllerDelegateSetting();
  env.runUntilIdle();
  firmware().raise({{0x01, {0x00}}});
  EXPECT_EQ(callsAfter(1),
            (Calls{"error 55 GlobalEmvEnum_ErrorType_CommandNotAvailable - API do not recognize this command (RezUzova0)"}));
  EXPECT_TRUE(firmware().heardAcks().empty());
  // The unified controller has taken the hub back for its own protocol.
  EXPECT_EQ(hub()->objClientCode(), 13);
  EXPECT_EQ(hub()->delegate(), std::shared_ptr<GA_GenericAudioControllerDelegate>(unified));
}

TEST_F(RezDecoderTest, DroppedFramesAreAcknowledgedToo) {
  // A display message outside a transaction: dropped, but acknowledged.
  firmware().raise({{0x21, {0x1B}}});
  runFor(1);
  EXPECT_EQ(firmware().heardAcks(), (std::vector<std::string>{"F1 21 00"}));
  EXPECT_TRUE(delegate->calls.empty());
}

// The unified controller may take the hub back for its own protocol
// between a frame and its delayed acknowledgement (a reset when the app
// picks the reader up again): the reader still gets the acknowledgement,
// framed for this protocol, and the unified controller is not told of it.
TEST_F(RezDecoderTest, TheAcknowledgementOutlivesAHandBackOfTheHub) {
  firmware().raise({{0x21, {0x1B}}});
  ASSERT_TRUE(waitFor([&] { return inHistory(0x21, true); }));
  ASSERT_TRUE(firmware().heardAcks().empty()) << "the acknowledgement waits a little";
  hub()->setClientCode(13);
  runFor(1);
  EXPECT_EQ(firmware().heardAcks(), (std::vector<std::string>{"F1 21 00"}));
  EXPECT_EQ(hub()->objClientCode(), 13);
}

TEST_F(RezDecoderTest, NothingIsAcknowledgedDuringTheFastContactlessExchange) {
  firmware().replyTo(0x3E, {{0x3B, {0x00, 0x03, 0x1A, 0x2B, 0x3C}}});
  core->nfcDataExchange("0102", 2);
  EXPECT_EQ(callsAfter(1), (Calls{"nfcData 188 1A2B3C 3"}));
  EXPECT_TRUE(firmware().heardAcks().empty());
  EXPECT_EQ(lastHeard(0x3E), (Bytes{0x10, 0x00, 0x02, 0x01, 0x02}));
}

TEST_F(RezDecoderTest, TakenStartOfEmvStopsTheTimersAndArmsNothing) {
  startTransaction();
  runFor(15);
  EXPECT_EQ(firmware().timesHeard(0x86), 1);
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(RezDecoderTest, TakenCardCheckReportsWaitingAFifthOfASecondLater) {
  core->checkCard();
  ASSERT_TRUE(waitFor([&] { return inHistory(0xF1, true); }));
  runFor(0.15);
  EXPECT_TRUE(delegate->calls.empty());
  runFor(0.1);
  EXPECT_EQ(delegate->calls, (Calls{"waitingForCard"}));
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
}

TEST_F(RezDecoderTest, ResultWaitsOnceTheReaderTookTheCommand) {
  // Contactless power-on taken with a low battery: the battery report, then
  // 10 s for the answer.
  acknowledgeWith({0xF5});
  core->powerOnNfc("");
  ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 2; }, 15));
  EXPECT_EQ(delegate->calls, (Calls{"battery 31", "error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"}));
  EXPECT_NEAR(delegate->at[1] - delegate->at[0], 10, 0.05);
  // Device information taken: 5 s.
  delegate->clear();
  core->getDeviceInfo();
  ASSERT_TRUE(waitFor([&] { return inHistory(0xF1, true); }));
  const double taken = platform::now();
  ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty(); }, 10));
  EXPECT_EQ(delegate->calls, (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"}));
  EXPECT_NEAR(delegate->at[0] - taken, 5, 0.05);
  EXPECT_EQ(firmware().timesHeard(0x08), 1);
}

TEST_F(RezDecoderTest, RefusedStartWithDataStartsAgainWithTheStoredOption) {
  Faults faults;
  faults.refuseStartWithData = true;
  firmware().setFaults(faults);
  core->startEmv(GlobalEmvEnum_EmvOption_StartWithForceOnline, "240506100000");
  ASSERT_TRUE(waitForCommand(0x86));
  EXPECT_EQ(heardIDs(), (std::vector<int>{0x87, 0x86}));
  EXPECT_EQ(lastHeard(0x86), (Bytes{0x10, 0x01}));
  EXPECT_TRUE(record()->get(&RezUzova0CmdFields::isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck));
  EXPECT_EQ(firmware().heardAcks().size(), 0u) << "acknowledgements are not acknowledged";
}

struct AckCase {
  std::uint8_t status;
  Calls calls;
  int timesSent;  // how often the key serial number command went
};

class RezAckStatusTest : public RezCoreTest, public testing::WithParamInterface<AckCase> {};

TEST_P(RezAckStatusTest, StatusOfTheReadersAcknowledgement) {
  firmware().replyTo(0x2A, {{0x2B, Bytes(42, 0x01)}});
  acknowledgeWith({GetParam().status});
  core->getKsn();
  EXPECT_EQ(callsAfter(GetParam().calls.size(), 2), GetParam().calls);
  EXPECT_EQ(firmware().timesHeard(0x2A), GetParam().timesSent);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RezAckStatusTest,
    testing::Values(
        // A damaged command: the timer runs on and the command goes again.
        AckCase{0xF0, {"ksn"}, 2},
        AckCase{0xF2, {"ksn"}, 2},
        AckCase{0xF1, {"error 55 GlobalEmvEnum_ErrorType_CommandNotAvailable"}, 1},
        AckCase{0xF5, {"battery 31", "ksn"}, 1},
        AckCase{0xF6, {"battery 32"}, 1},
        AckCase{0x07, {"error 55 GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 1"}, 1}));

TEST_F(RezDecoderTest, RefusalOfCommandZeroWhileACommandIsInFlight) {
  leaveUnanswered(10);
  core->getKsn();
  ASSERT_TRUE(waitForCommand(0x2A));
  firmware().raise({{0xF1, {0x00, 0xF1}}});
  EXPECT_EQ(callsAfter(1), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - Err00"}));
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName), "");
}

TEST_F(RezDecoderTest, ShortAcknowledgementIsDropped) {
  leaveUnanswered(10);
  core->getKsn();
  ASSERT_TRUE(waitForCommand(0x2A));
  // F1 with one data byte: no command and status to read.
  Bytes shortAck = sim::OldAudioFirmware::frame({0xF1, {0x2A}});
  firmware().sendRaw(shortAck);
  runFor(0.3);
  EXPECT_FALSE(record()->get(&RezUzova0CmdFields::isReceivedAck));
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(RezDecoderTest, TransactionMessageBeforeATakenStartIsDroppedAndTheCardCheckGoesAgain) {
  core->checkCard();
  ASSERT_EQ(callsAfter(1), (Calls{"waitingForCard"}));
  firmware().raise({{0x0B, {}}});
  ASSERT_TRUE(waitForCommand(0x7A, 2));
  runFor(0.5);
  EXPECT_EQ(delegate->calls, (Calls{"waitingForCard", "waitingForCard"}));
  EXPECT_EQ(firmware().heardAcks(), (std::vector<std::string>{"F1 0B 00"}));
}

TEST_F(RezDecoderTest, OnlineRequestInPiecesIsReportedOnceAndItsRepeatGetsTheResultAgain) {
  startTransaction();
  const auto pieces = sim::OldAudioFirmware::inPieces(0x0F, kOnlineMessage, 4);
  ASSERT_EQ(pieces.size(), 3u);
  firmware().raise(pieces);
  EXPECT_EQ(callsAfter(1), (Calls{"onlineProcess " + hex(kOnlineMessage)}));
  core->sendOnlineProcessResult("8A023030");
  ASSERT_TRUE(waitForCommand(0x12));
  // The reader missed the answer and asks again, whole.
  firmware().raise(pieces);
  ASSERT_TRUE(waitFor([&] { return inHistory(0x0F, true) && firmware().heardAcks().size() == 6; }));
  const double complete = platform::now();
  ASSERT_TRUE(waitForCommand(0x12, 2));
  EXPECT_NEAR(firmware().heardCommands().back().at - complete, 0.3 + 0.12, 0.15);
  EXPECT_EQ(lastHeard(0x12), (Bytes{0x8A, 0x02, 0x30, 0x30}));
  runFor(0.5);
  EXPECT_EQ(delegate->calls.size(), 1u) << "the repeat is not reported";
}

TEST_F(RezDecoderTest, OnlineRequestRepeatedBeforeTheAnswerIsReportedAgain) {
  startTransaction();
  const auto pieces = sim::OldAudioFirmware::inPieces(0x0F, kOnlineMessage, 6);
  firmware().raise(pieces);
  ASSERT_EQ(callsAfter(1), (Calls{"onlineProcess " + hex(kOnlineMessage)}));
  firmware().raise(pieces);
  EXPECT_EQ(callsAfter(2), (Calls{"onlineProcess " + hex(kOnlineMessage), "onlineProcess " + hex(kOnlineMessage)}));
}

TEST_F(RezDecoderTest, RepeatedPieceIsDropped) {
  startTransaction();
  firmware().raise(sim::OldAudioFirmware::inPieces(0x0F, kOnlineMessage, 4, PieceFault::Repeated, 2));
  EXPECT_EQ(callsAfter(1), (Calls{"onlineProcess " + hex(kOnlineMessage)}));
  EXPECT_EQ(firmware().heardAcks().size(), 4u) << "every piece is acknowledged";
}

TEST_F(RezDecoderTest, PieceOutOfTurnIsDroppedAndTheMessageNeverCompletes) {
  for (PieceFault fault : {PieceFault::Lost, PieceFault::Reordered}) {
    SCOPED_TRACE(static_cast<int>(fault));
    delegate->clear();
    startTransaction();
    firmware().raise(sim::OldAudioFirmware::inPieces(0x0F, kOnlineMessage, 4, fault, 2));
    // Four seconds for the next piece, then the reader counts as gone.
    EXPECT_EQ(callsAfter(1, 0.5, 6), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"}));
  }
}

TEST_F(RezDecoderTest, TwoFramesBackToBackAreDecodedWithTheirOwnIDs) {
  startTransaction();
  firmware().sendBackToBack({{0x21, {27}}, {0x23, {}}});
  EXPECT_EQ(callsAfter(2), (Calls{"display 124", "clearDisplay"}));
  // Each was acknowledged with its own ID.
  std::vector<int> acknowledged;
  for (const auto& entry : hub()->commandHistory()) {
    if (platform::intOf(entry, "cCmdID") == 0xF1 && !platform::boolOf(entry, "isReceived")) acknowledged.push_back(0xF1);
  }
  EXPECT_EQ(acknowledged.size(), 2u);
}

TEST_F(RezDecoderTest, EachFrameIsDecodedWithItsOwnCommandAndFlagBytes) {
  startTransaction();
  // Two frames handed over by the hub before the first is decoded.
  core->onDataReceived(0x21, {27}, 0x00);
  core->onDataReceived(0x23, {}, 0x80);
  EXPECT_EQ(callsAfter(2), (Calls{"display 124", "clearDisplay"}));
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currReceivedCmdID), 0x23);
  EXPECT_TRUE(core->isReceivedNewCommandFormat());
}

TEST_F(RezDecoderTest, PiecesTooShortForTheirNumbersAreDropped) {
  startTransaction();
  // One byte: no piece number; a list piece of one byte likewise.
  firmware().raise({{0x0F, {0x01}}, {0x07, {0x02}}});
  runFor(1);
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_EQ(firmware().heardAcks().size(), 2u);
  // A whole message after them is taken as ever.
  firmware().raise(sim::OldAudioFirmware::inPieces(0x0F, kOnlineMessage, 20));
  EXPECT_EQ(callsAfter(1), (Calls{"onlineProcess " + hex(kOnlineMessage)}));
}

TEST_F(RezDecoderTest, ResultSentAgainAfterTheAcknowledgementIsReportedOnce) {
  Faults faults;
  faults.repeatAfterAck = 1;
  firmware().setFaults(faults);
  firmware().replyTo(0x2A, {{0x2B, Bytes(42, 0x01)}});
  core->getKsn();
  EXPECT_EQ(callsAfter(1, 1), (Calls{"ksn"}));
  EXPECT_EQ(firmware().heardAcks(), (std::vector<std::string>{"F1 2B 00", "F1 2B 00"}));
}

TEST_F(RezDecoderTest, DuplicateIsAFrameRepeatedAfterItsAcknowledgement) {
  // Nobody listens: the hub records the frames, the core decodes none.
  core->setDelegate({});
  const auto feed = [&](const std::vector<int>& ids) {
    hub()->clearCommandHistory();
    for (int id : ids) {
      if (id == 0xF1) {
        hub()->GenerateCommand(0xF1, false, {0x2B, 0x00});
        continue;
      }
      const std::size_t before = hub()->commandHistory().size();
      firmware().sendRaw(sim::OldAudioFirmware::frame({static_cast<std::uint8_t>(id), Bytes(42, 0x01)}));
      ASSERT_TRUE(waitFor([&] { return hub()->commandHistory().size() > before; }));
    }
  };
  feed({0x2B, 0xF1, 0x2B, 0x2B});
  EXPECT_TRUE(core->isReceivedDuplicatedCmd("kCmdSet_getKsn_0x2B"));
  feed({0x2B, 0xF1, 0x2B});
  EXPECT_FALSE(core->isReceivedDuplicatedCmd("kCmdSet_getKsn_0x2B"));
  feed({0x21, 0xF1, 0x21, 0x21});
  EXPECT_FALSE(core->isReceivedDuplicatedCmd("kCmdSet_DisplayMessage_0x21")) << "display messages never repeat";
}

TEST_F(RezDecoderTest, DamagedFrameIsNeitherDecodedNorAcknowledged) {
  startTransaction();
  Faults faults;
  faults.damagedFrames = 1;
  firmware().setFaults(faults);
  firmware().sendBackToBack({{0x21, {27}}});
  runFor(0.5);
  EXPECT_TRUE(firmware().heardAcks().empty());
  EXPECT_TRUE(delegate->calls.empty());
  firmware().raise({{0x21, {27}}});
  EXPECT_EQ(callsAfter(1), (Calls{"display 124"}));
}

}  // namespace
