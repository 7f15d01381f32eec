#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/work_in_progress.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"
#include "tests/readers/first_vendor/emv/emv_reader_fixture.h"

namespace {

using Calls = std::vector<std::string>;
using platform::bytes::Bytes;
using platform::bytes::ByteView;

// An API command as a reader sends it: ID, status, body length, body, CRC.
Bytes readerApiCommand(std::uint8_t id0, std::uint8_t id1, std::uint8_t status, const Bytes& body) {
  // Sized once and filled in place: g++ 12 at -O2 takes the growth of a
  // five-byte vector by a range for a read past its end.
  Bytes out(5 + body.size() + 1);
  out[0] = id0;
  out[1] = id1;
  out[2] = status;
  out[3] = static_cast<std::uint8_t>(body.size() >> 8);
  out[4] = static_cast<std::uint8_t>(body.size());
  std::copy(body.begin(), body.end(), out.begin() + 5);
  out.back() = GA_GenericAudioController::CalculateCrc8(ByteView(out.data(), out.size() - 1));
  return out;
}

const Bytes kKsnBody{0xC0, 0x02, 0x12, 0x34};

class EmvValidateChannelDataTest : public EmvControllerTest {};

TEST_F(EmvValidateChannelDataTest, ValidCommandGivesItsIdAndBody) {
  knowProduct();
  const platform::Value result = controller->validateChannelData(readerApiCommand(0x02, 0x39, 0x00, kKsnBody));
  EXPECT_EQ(result, (platform::Value{{"apiCommandID", "0239"}, {"apiCommandData", platform::makeData(kKsnBody)}}));
  EXPECT_TRUE(deliveredCalls().empty());
}

TEST_F(EmvValidateChannelDataTest, DamagedCommandsAreRefusedByKind) {
  knowProduct();
  Bytes wrongCrc = readerApiCommand(0x02, 0x39, 0x00, kKsnBody);
  wrongCrc.back() ^= 0x01;
  // The length field says 10 but 12 body bytes follow.
  Bytes longBody = readerApiCommand(0x02, 0x39, 0x00, Bytes(12, 0x55));
  longBody[4] = 10;
  Bytes shortBody = readerApiCommand(0x02, 0x39, 0x00, kKsnBody);
  shortBody[4] = 40;
  const struct {
    const char* what;
    Bytes data;
    const char* kind;
  } cases[] = {
      {"five bytes", Bytes{0x02, 0x39, 0x00, 0x00, 0x00}, "ApiCmdValidationError_Length"},
      {"body longer than its length", longBody, "ApiCmdValidationError_Length"},
      {"length beyond the data", shortBody, "ApiCmdValidationError_Length"},
      {"wrong CRC", wrongCrc, "ApiCmdValidationError_Crc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(controller->validateChannelData(c.data), (platform::Value{{"ApiCmdValidationError", c.kind}})) << c.what;
  }
  EXPECT_TRUE(deliveredCalls().empty());
}

TEST_F(EmvValidateChannelDataTest, BusyIsReportedLaterAndStatusComesBeforeLength) {
  knowProduct();
  // Six bytes whose length field is wrong: the busy status still counts.
  const Bytes busyShort{0x82, 0x38, 0x0B, 0x00, 0x09, 0x00};
  EXPECT_EQ(controller->validateChannelData(busyShort),
            (platform::Value{{"ApiCmdValidationError", "ApiCmdValidationError_StopAction"}}));
  env.advance(0.1);
  EXPECT_TRUE(deliveredCalls().empty()) << "busy comes 0.12 s later";
  env.advance(0.05);
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onError:", "error 12 ErrorType_DeviceBusy"}));
}

TEST_F(EmvValidateChannelDataTest, BatteryLowIsDroppedWhileTheProductIsUnknown) {
  EXPECT_EQ(controller->validateChannelData(readerApiCommand(0x02, 0x39, 0x40, kKsnBody)),
            (platform::Value{{"apiCommandID", "0239"}, {"apiCommandData", platform::makeData(kKsnBody)}}));
  EXPECT_TRUE(deliveredCalls().empty());
}

// ---- Against the simulated reader ----

using Faults = sim::EmvReaderFirmware::Faults;
using BlockFault = sim::EmvReaderFirmware::BlockFault;
using Strings = std::vector<std::string>;

class EmvReceivePathTest : public EmvReaderTest {
 protected:
  void SetUp() override {
    EmvReaderTest::SetUp();
    reader->firmware().replyTo("8238", {ksnResult()});
    identify();
  }
  std::size_t ksnResults() {
    return static_cast<std::size_t>(std::count(delegate->calls.begin(), delegate->calls.end(), "generic PS_onReturnKsn:"));
  }
};

TEST_F(EmvReceivePathTest, ReaderStatusAndBatteryBits) {
  const struct {
    std::uint8_t status;
    Calls calls;
  } cases[] = {
      {0x0A, {"generic PS_onError:", "error 8 ErrorType_CommError: Invalid session."}},
      {0x0D, {"generic PS_onError:", "error 9 ErrorType_CommandNotAvailable: Command not available, please update firmware."}},
      // Low battery and busy: busy only.
      {0x4B, {"generic PS_onError:", "error 12 ErrorType_DeviceBusy"}},
      {0x40, {"generic PS_onBatteryLow:", "batteryLow 0", "generic PS_onReturnKsn:"}},
      {0x80, {"generic PS_onBatteryLow:", "batteryLow 1"}},
      {0xC0, {"generic PS_onReturnKsn:"}},
  };
  for (const auto& c : cases) {
    Faults faults;
    faults.status = c.status;
    reader->firmware().setFaults(faults);
    delegate->calls.clear();
    getKsn(*controller);
    EXPECT_EQ(callsAfter(c.calls.size()), c.calls) << int{c.status};
    EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle) << int{c.status};
  }
  // The refused replies ended the wait: nothing was sent again.
  EXPECT_EQ(reader->firmware().heardCommands().size(), 6u);
}

TEST_F(EmvReceivePathTest, DamagedReplyWithAKnownProductIsReported) {
  const struct {
    const char* what;
    Faults faults;
    const char* error;
  } cases[] = {
      // The length field says 2 bytes fewer than the body carries.
      {"length", [] { Faults f; f.wrongLength = 1; return f; }(), "error 8 EmvDeviceErrorType_CommError - ApiCmdValidationError_Length"},
      {"API CRC", [] { Faults f; f.corruptApiCrc = 1; return f; }(), "error 8 EmvDeviceErrorType_CommError - ApiCmdValidationError_Crc"},
  };
  for (const auto& c : cases) {
    reader->firmware().setFaults(c.faults);
    delegate->calls.clear();
    getKsn(*controller);
    EXPECT_EQ(callsAfter(2), (Calls{"generic PS_onError:", c.error})) << c.what;
  }
}

TEST_F(EmvReceivePathTest, ReplyInBlocks) {
  const struct {
    const char* what;
    BlockFault fault;
    int faultyBlock;
    Strings acks;
  } cases[] = {
      {"in order", BlockFault::None, 1, {"ack 0/2", "ack 1/2", "ack 2/2"}},
      {"block 1 twice", BlockFault::Repeated, 1, {"ack 0/2", "ack 1/2", "ack 1/2", "ack 2/2"}},
      {"block 1 lost", BlockFault::Lost, 1, {"ack 0/2", "nack 6 1/2", "ack 1/2", "ack 2/2"}},
      // Block 2 first: kept, but refused until block 1 has come; block 2
      // comes again after block 1.
      {"blocks 2 and 1 swapped", BlockFault::Reordered, 1, {"ack 0/2", "nack 6 1/2", "ack 1/2", "ack 2/2"}},
      // The last block never comes: after 2 s the controller asks again
      // from the last block it holds.
      {"block 2 lost", BlockFault::Lost, 2, {"ack 0/2", "ack 1/2", "nack 6 1/2", "ack 1/2", "ack 2/2"}},
  };
  for (const auto& c : cases) {
    Faults faults;
    faults.blocks = 3;
    faults.blockFault = c.fault;
    faults.faultyBlock = c.faultyBlock;
    reader->firmware().setFaults(faults);
    const std::size_t heardBefore = reader->firmware().heardChannelAcks().size();
    delegate->calls.clear();
    getKsn(*controller);
    EXPECT_EQ(callsAfter(1, 3), (Calls{"generic PS_onReturnKsn:"})) << c.what;
    const Strings acks = reader->firmware().heardChannelAcks();
    EXPECT_EQ(Strings(acks.begin() + static_cast<std::ptrdiff_t>(heardBefore), acks.end()), c.acks) << c.what;
    EXPECT_EQ(platform::intOf(record->snapshot().allReceivedDataDict, "currMaxReceivedIndex"), -1) << c.what;
  }
}

TEST_F(EmvReceivePathTest, AcknowledgingBlocksIsNotSendingACommand) {
  Faults faults;
  faults.blocks = 3;
  reader->firmware().setFaults(faults);
  record->clearCommandHistory();
  getKsn(*controller);
  EXPECT_EQ(callsAfter(1), (Calls{"generic PS_onReturnKsn:"}));
  EXPECT_EQ(reader->firmware().heardChannelAcks().size(), 3u);
  EXPECT_EQ(record->commandHistoryArray_Sent(), (platform::Value{"HostCmd_GetKsn_0x8238"}));
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
}

TEST_F(EmvReceivePathTest, NextBlockIsAskedForTwoSecondsAfterTheLastOneTaken) {
  Faults faults;
  faults.blocks = 3;
  faults.blockFault = BlockFault::Lost;
  faults.faultyBlock = 2;
  reader->firmware().setFaults(faults);
  getKsn(*controller);
  ASSERT_TRUE(waitFor([&] { return reader->firmware().heardChannelAcks().size() == 2; }));
  const double tookBlock1 = env.now();
  ASSERT_TRUE(waitFor([&] { return reader->firmware().heardChannelAcks().size() == 3; }));
  EXPECT_GE(env.now() - tookBlock1, 1.95);
  EXPECT_LT(env.now() - tookBlock1, 2.6);
}

TEST_F(EmvReceivePathTest, ChannelCrcErrorIsRefusedAndTheReaderRepeats) {
  Faults faults;
  faults.corruptChannelCrc = 1;
  reader->firmware().setFaults(faults);
  getKsn(*controller);
  EXPECT_EQ(callsAfter(1), (Calls{"generic PS_onReturnKsn:"}));
  EXPECT_EQ(reader->firmware().heardChannelAcks(), (Strings{"nack 1 0/0"}));
}

TEST_F(EmvReceivePathTest, BlockBeginningLikeThePowerOffNoticeIsKept) {
  // Block 1 of this reply begins with 00 10.
  const sim::EmvReaderMessage ksn{0x0239, 0x00, sim::emvReaderTlv({{"DF05", {0xAA, 0x00, 0x10, 1, 2, 3, 4, 5, 6}}})};
  reader->firmware().replyTo("8238", {});
  Faults faults;
  faults.blocks = 2;
  reader->firmware().setFaults(faults);
  reader->firmware().raise(ksn);
  EXPECT_EQ(callsAfter(1), (Calls{"generic PS_onReturnKsn:"}));
  EXPECT_EQ(reader->firmware().heardChannelAcks(), (Strings{"ack 0/1", "ack 1/1"}));
}

TEST_F(EmvReceivePathTest, PowerOffNoticeIsIgnored) {
  reader->firmware().raise({0x0010, 0x00, {}});
  EXPECT_TRUE(callsAfter(1).empty());
  EXPECT_TRUE(reader->firmware().heardChannelAcks().empty());
  EXPECT_EQ(record->commandHistoryArray_Received(), (platform::Value{"DeviceResult_Init_0x5001"}));
}

TEST_F(EmvReceivePathTest, ReaderRefusingABlockOfALargeCommandGetsThatBlockAgain) {
  record->update(
      [](EmvDeviceCmdFields& f) { f.deviceProductDict[kKey_deviceProductDict_FirmwareMaxReceiveBlockSize] = "0020"; });
  Faults faults;
  faults.nackPhoneBlock = 2;
  reader->firmware().setFaults(faults);
  Bytes command(35);
  for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<std::uint8_t>(i + 1);
  controller->resetAllCommandDataDict();
  ASSERT_TRUE(controller->setLargeCommandBlocks(command));
  controller->genericSendBlockCommand(0);
  ASSERT_TRUE(waitFor([&] { return !reader->firmware().joinedPhoneCommands().empty(); }));
  EXPECT_EQ(reader->firmware().joinedPhoneCommands(), (std::vector<Bytes>{command}));
  Strings blocks;
  for (const auto& h : reader->firmware().heard()) {
    if (h.maxBlockIndex >= 1 && !h.data.empty()) blocks.push_back(std::to_string(h.blockIndex));
  }
  EXPECT_EQ(blocks, (Strings{"0", "1", "2", "2", "3"}));
  waitFor([&] { return controller->getEmvDeviceControllerState() == EmvDeviceController::kStateIdle; });
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
  EXPECT_TRUE(callsAfter(1).empty());
}

class EmvUnknownReaderTest : public EmvReaderTest {};

TEST_F(EmvUnknownReaderTest, FiveUnreadableInitAnswersResetAndReport) {
  Faults faults;
  faults.corruptApiCrc = 5;
  reader->firmware().setFaults(faults);
  controller->init0x50();
  EXPECT_EQ(callsAfter(2), (Calls{"generic PS_onError:",
                                  "error 8 EmvDeviceErrorType_CommError - DeviceNoRespond (Unknown command format)"}));
  EXPECT_EQ(reader->firmware().initCount(), 5);
  EXPECT_TRUE(controller->isUnknownProduct());
  EXPECT_EQ(record->snapshot().receivedInvalidCommandCounter, 0);
}

}  // namespace

namespace {

bool registerHolds(const std::string& words) {
  for (const std::string& entry : platform::WorkInProgress::underWay()) {
    if (entry.find(words) != std::string::npos) return true;
  }
  return false;
}

// Start EMV acknowledged, the reader goes on with the transaction's next
// step: a request asked before that frame comes would have its wait ended
// by it and never be answered. It is refused naming Start EMV; once the
// frame came (the reader waits for a card) a request goes and is answered.
TEST_F(EmvReceivePathTest, ARequestBeforeStartEmvsNextStepIsRefusedNamingItThenAnswered) {
  identify();
  // The reader acknowledges Start EMV; its request for a card comes when
  // the test raises it.
  reader->firmware().replyTo("8200", {{0x0201, 0x00, sim::emvReaderTlv({{"DE", {0x00}}})}});
  reader->firmware().replyTo("8238", {ksnResult()});
  controller->startEmv(platform::Value::object());
  ASSERT_TRUE(waitFor([&] { return registerHolds("waits for its reader's next frame"); }, 5))
      << "Start EMV's acknowledgement is decoded";
  delegate->calls.clear();
  controller->getKsn();
  env.advance(1);
  env.runUntilIdle();
  EXPECT_EQ(delegate->calls, (Calls{"generic PS_onError:",
                                    "error 6 Get KSN is refused: Start EMV waits for the reader's next step"}));
  EXPECT_TRUE(registerHolds("waits for its reader's next frame")) << "Start EMV's exchange goes on";
  reader->firmware().raise({0x023E, 0x00, {}});
  ASSERT_TRUE(waitFor([&] { return !registerHolds("waits for its reader's next frame"); }, 5));
  env.advance(0.3);
  env.runUntilIdle();
  delegate->calls.clear();
  controller->getKsn();
  EXPECT_TRUE(waitFor([&] {
    return std::find(delegate->calls.begin(), delegate->calls.end(), "generic PS_onReturnKsn:") != delegate->calls.end();
  })) << testing::PrintToString(delegate->calls);
}


// Whoever waits for the reader's turn (a console's device-information loop)
// is told the reader is free only when it is: not in the middle of reading
// Start EMV's acknowledgement, between the end of Start EMV's answer and the
// wait for the step that follows it, but once the reader waits for a card.
TEST_F(EmvReceivePathTest, ATurnWaitedForIsNotGivenWhileStartEmvsAcknowledgementIsRead) {
  identify();
  reader->firmware().replyTo("8200", {{0x0201, 0x00, sim::emvReaderTlv({{"DE", {0x00}}})}});
  controller->startEmv(platform::Value::object());
  int told = 0;
  controller->whenFree([&] { ++told; });
  ASSERT_TRUE(waitFor([&] { return registerHolds("waits for its reader's next frame"); }, 5))
      << "Start EMV's acknowledgement is read";
  env.advance(0.3);
  env.runUntilIdle();
  EXPECT_EQ(told, 0) << controller->waitsFor();
  reader->firmware().raise({0x023E, 0x00, {}});
  EXPECT_TRUE(waitFor([&] { return told == 1; }, 5)) << controller->waitsFor();
}


// The online result acknowledged: in a transaction, after the reader asked
// for it, the transaction's result follows and a request meanwhile is
// refused naming it; sent outside one (a tester's Send Server TLV), nothing
// follows and the acknowledgement ends it, so the next request is answered.
TEST_F(EmvReceivePathTest, TheOnlineResultWaitsForTheReadersNextStepOnlyWhenTheReaderAskedForIt) {
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked by the reader" : "outside a transaction");
    reader->firmware().replyTo("8218", {{0x0219, 0x00, {}}});
    if (asked) {
      reader->firmware().raise({0x0248, 0x00, sim::emvReaderTlv({{"DF3B", sim::emvReaderTlv({{"70", {0x01}}})}})});
      ASSERT_TRUE(waitFor([&] {
        return std::find(delegate->calls.begin(), delegate->calls.end(), "generic PS_onRequestOnlineProcess:") !=
               delegate->calls.end();
      })) << testing::PrintToString(delegate->calls);
    }
    const std::size_t sentBefore = heardCount("8218");
    controller->sendOnlineProcessResult("AABBCC");
    ASSERT_TRUE(waitFor([&] {
      return heardCount("8218") > sentBefore &&
             controller->getEmvDeviceControllerState() == EmvDeviceController::kStateIdle;
    }, 5));
    env.advance(0.3);
    env.runUntilIdle();
    EXPECT_EQ(registerHolds("waits for its reader's next frame"), asked);
    delegate->calls.clear();
    controller->getKsn();
    if (asked) {
      env.advance(1);
      env.runUntilIdle();
      EXPECT_EQ(delegate->calls, (Calls{"generic PS_onError:",
                                        "error 6 Get KSN is refused: the online result waits for the reader's next step"}));
      // The transaction's result ends it.
      reader->firmware().raise({0x0226, 0x00, sim::emvReaderTlv({{"DF2A", {0x01}}})});
      ASSERT_TRUE(waitFor([&] { return !registerHolds("waits for its reader's next frame"); }, 5));
    } else {
      EXPECT_EQ(callsAfter(1), (Calls{"generic PS_onReturnKsn:"}));
    }
    env.advance(0.3);
    env.runUntilIdle();
    delegate->calls.clear();
  }
}

}  // namespace
