// What the operations send, and what they refuse before sending anything.
#include <gtest/gtest.h>

#include <functional>

#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

using Bytes = platform::bytes::Bytes;
using Calls = std::vector<std::string>;
using RezOperationsTest = RezCoreTest;

// One row of the sending table: an operation to run on the core, the command id the simulated
// reader should then hear, and the payload it should carry.
struct SentCase {
  const char* what;
  std::function<void(RezUzova0Controller&)> operation;
  int id;
  // Upper-case hex without spaces, compared as text with hex(). Where a literal is split, the
  // compiler joins the parts; the split just marks the fields.
  const char* data;
};

// Runs the whole table against one core and one simulated reader, so a row must not depend on what
// an earlier row left behind.
TEST_F(RezOperationsTest, CommandsCarryTheirData) {
  leaveUnanswered(1000);
  // Values are converted in different ways. A wait of 30 becomes the two bytes 001E, and 65535 is
  // the largest that fits, FFFF. A time is taken two digits at a time as decimal, so 141231235959
  // becomes 0E0C1F173B3B. PIN digits become one byte each, and the letter in "1a" becomes 00. For
  // the PIN block, the card number is filled with zeros to ten bytes and the PIN to six. A
  // referral result of 96 gives 01, while 95 gives 00.
  const SentCase cases[] = {
      {"check card, empty", [](auto& c) { c.checkCard(platform::Value::object()); }, 0x7A, "10007800" "00"},
      {"check card, longest wait", [](auto& c) { c.checkCard(platform::Value{{"checkCardTimeout", 65535}}); }, 0x7A,
       "10FFFF0000"},
      {"check card, order and random",
       [](auto& c) { c.checkCard(platform::Value{{"checkCardTimeout", 30}, {"orderID", "A1B2"}, {"randomNumber", "0C"}}); },
       0x7A, "10001E02A1B2010C"},
      {"check card", [](auto& c) { c.checkCard(); }, 0x7A, "10"},
      {"start, forced online", [](auto& c) { c.startEmv(34); }, 0x86, "1001"},
      {"start, other option", [](auto& c) { c.startEmv(35); }, 0x86, "1000"},
      {"start with a time", [](auto& c) { c.startEmv(33, "141231235959"); }, 0x87, "10000E0C1F173B3B00"},
      {"start with data",
       [](auto& c) {
         // The wire order is not the order of the keys here: after the option 02 and the time come
         // 0001 for set-amount, 003C for the 60 of check card, then 0002, 0003 and 0004 for
         // application, online process and final confirm.
         c.startEmvWithData(platform::Value{{"terminalTime", "141231235959"}, {"checkCardTimeout", 60},
                                            {"setAmountTimeout", 1}, {"selectApplicationTimeout", 2},
                                            {"onlineProcessTimeout", 3}, {"finalConfirmTimeout", 4}, {"emvOption", 2}});
       },
       0x87, "10020E0C1F173B3B00" "01" "0001003C000200030004" "0000"},
      {"application", [](auto& c) { c.cancelSelectApplication(); }, 0x06, "00"},
      {"PIN", [](auto& c) { c.sendPinEntryResult("1234"); }, 0x0A, "01020304"},
      {"PIN with a letter", [](auto& c) { c.sendPinEntryResult("1a"); }, 0x0A, "0100"},
      {"PIN bypassed", [](auto& c) { c.bypassPinEntry(); }, 0x0A, "FF"},
      {"PIN cancelled", [](auto& c) { c.cancelPinEntry(); }, 0x0A, "FE"},
      {"connected", [](auto& c) { c.sendServerConnectivity(true); }, 0x0C, "00"},
      {"not confirmed", [](auto& c) { c.sendFinalConfirmResult(false); }, 0x24, "01"},
      {"verified", [](auto& c) { c.sendVerifyIDResult(true); }, 0x44, "00"},
      {"referral 96", [](auto& c) { c.sendReferProcessResult(96); }, 0x1C, "01"},
      {"referral 95", [](auto& c) { c.sendReferProcessResult(95); }, 0x1C, "00"},
      {"referral cancelled", [](auto& c) { c.cancelReferProcess(); }, 0x1C, "02"},
      {"terminal time", [](auto& c) { c.sendTerminalTime("240506100000"); }, 0x80, "1805060A0000"},
      {"online result", [](auto& c) { c.sendOnlineProcessResult("8A023030"); }, 0x12, "8A023030"},
      {"device information", [](auto& c) { c.getDeviceInfo(); }, 0x08, "10"},
      {"EMV card data", [](auto& c) { c.getEmvCardData(platform::Value{{"checkCardTimeout", 30}}); }, 0x2C, "10"},
      {"chip on", [](auto& c) { c.powerOnIcc(); }, 0x26, "10"},
      {"APDU", [](auto& c) { c.sendApdu("00A40400", 65535); }, 0x78, "FFFF00A40400"},
      {"APDU with padding", [](auto& c) { c.sendApduWithPkcs7Padding("00A4040000"); }, 0x78, "000000A4040000"},
      {"contactless on", [](auto& c) { c.powerOnNfc("AB"); }, 0x36, "10AB"},
      {"contactless exchange", [](auto& c) { c.nfcDataExchange("0102", 2); }, 0x3E, "1000020102"},
      {"FeliCa", [](auto& c) { c.readFelicaCardData("0A0B"); }, 0x3C, "100A0B"},
      {"PIN block",
       [](auto& c) { c.encryptPin("123456", "6222021234567890"); },
       0x40, "10" "10" "62220212345678900000" "06" "123456000000"},
      {"read setting", [](auto& c) { c.readTerminalSetting(""); }, 0x48, "10"},
      {"update setting", [](auto& c) { c.updateTerminalSetting("9F1A020156"); }, 0x46, "109F1A020156"},
      {"Vovod APDU", [](auto& c) { c.vovodExchangeApdu("00B2010C"); }, 0x76, "101BFF0000000400B2010C"},
  };
  // A failed ASSERT leaves the test, so later rows are not run; a failed EXPECT lets the loop go
  // on, with the row named by its text.
  for (const auto& c : cases) {
    // Several rows share an id, 0x7A and 0x0A four times each. Waiting for one more than the count
    // so far keeps an earlier row's command from passing as this one's.
    const int before = firmware().timesHeard(static_cast<std::uint8_t>(c.id));
    c.operation(*core);
    ASSERT_TRUE(waitForCommand(c.id, before + 1)) << c.what;
    EXPECT_EQ(hex(lastHeard(c.id)), c.data) << c.what;
    // These commands get no answer, so the core is reset here before the next row gives it another
    // operation.
    core->ResetTimerAndResetTempData();
  }
  // The delegate is not cleared between rows, so one check after a short run covers errors or late
  // reports from the entire table.
  runFor(0.3);
  EXPECT_TRUE(delegate->calls.empty());
}

// One row of the refusal table. The error is the full line the recording delegate writes: the
// word, the number of the type, then the message.
struct RefusalCase {
  const char* what;
  std::function<void(RezUzova0Controller&)> operation;
  const char* error;
};

// A refused operation must do three things: report one error, leave the core idle and send nothing
// to the reader.
TEST_F(RezOperationsTest, InvalidInputsAreRefusedAndNothingIsSent) {
  // The limits sit next to values that the sending table accepts: 65535 passes as a wait and 65536
  // does not. When both the random number and the order are odd, one error comes, ending in 1 for
  // the random number; the order alone ends in 2. Application 0 is refused here because no list of
  // applications has come from the reader.
  const RefusalCase cases[] = {
      {"wait too long", [](auto& c) { c.checkCard(platform::Value{{"checkCardTimeout", 65536}}); },
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range."},
      {"negative wait", [](auto& c) { c.checkCard(platform::Value{{"checkCardTimeout", -1}}); },
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range."},
      {"odd random before odd order",
       [](auto& c) { c.checkCard(platform::Value{{"randomNumber", "ABC"}, {"orderID", "1"}}); },
       "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Invalid hex format 1"},
      {"odd order", [](auto& c) { c.checkCard(platform::Value{{"orderID", "1"}}); },
       "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Invalid hex format 2"},
      {"card data, negative wait", [](auto& c) { c.getEmvCardData(platform::Value{{"checkCardTimeout", -5}}); },
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: timeout is out of range."},
      {"short time", [](auto& c) { c.startEmv(33, "1412312359"); },
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time."},
      {"no final confirm time",
       [](auto& c) {
         // A missing time is refused, not filled with a default. emvOption is missing too, but the
         // error names finalConfirmTimeout.
         c.startEmvWithData(platform::Value{{"terminalTime", "141231235959"}, {"checkCardTimeout", 60},
                                            {"setAmountTimeout", 1}, {"selectApplicationTimeout", 2},
                                            {"onlineProcessTimeout", 3}});
       },
       "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Invalid finalConfirmTimeout"},
      {"negative set-amount time",
       [](auto& c) {
         // The three later times are missing as well, yet one error comes and it names the
         // negative value, so checking stops at the first bad field.
         c.startEmvWithData(platform::Value{{"terminalTime", "141231235959"}, {"checkCardTimeout", 60},
                                            {"setAmountTimeout", -1}});
       },
       "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Invalid setAmountTimeout"},
      {"option 4",
       [](auto& c) {
         // The times are the valid ones from the sending table, which leaves the option as the
         // sole reason for the refusal; there, option 2 was accepted.
         c.startEmvWithData(platform::Value{{"terminalTime", "141231235959"}, {"checkCardTimeout", 60},
                                            {"setAmountTimeout", 1}, {"selectApplicationTimeout", 2},
                                            {"onlineProcessTimeout", 3}, {"finalConfirmTimeout", 4}, {"emvOption", 4}});
       },
       "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Invalid emvOption"},
      {"application beyond the list", [](auto& c) { c.selectApplication(0); },
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange"},
      {"negative application", [](auto& c) { c.selectApplication(-1); },
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange"},
      {"APDU length above two bytes", [](auto& c) { c.sendApdu("00A4", 65536); },
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length."},
      {"odd FeliCa", [](auto& c) { c.readFelicaCardData("0A0"); },
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid byte length."},
      {"time of letters", [](auto& c) { c.sendTerminalTime("24050610000A"); },
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time."},
  };
  for (const auto& c : cases) {
    delegate->clear();
    c.operation(*core);
    // Comparing the complete list, not just its first line, also catches a second error for the
    // same input.
    EXPECT_EQ(callsAfter(1, 0.2), (Calls{c.error})) << c.what;
    EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle) << c.what;
  }
  // The commands heard are not cleared in the loop, so this one check covers the rows together.
  EXPECT_TRUE(firmware().heardCommands().empty());
}

// Both calls are made without audio, yet they fail differently: bad input is reported first, and
// the missing audio shows once there is no input to object to.
TEST_F(RezOperationsTest, ApduLengthIsCheckedBeforeTheAudio) {
  // Without the shared controller the core counts the audio as not started, which is the error
  // powerOnIcc gets below.
  hub()->releaseSharedController();
  // Nine hex characters do not make whole bytes.
  core->sendApdu("00A404000", 9);
  core->powerOnIcc();
  EXPECT_EQ(callsAfter(2, 0.2),
            (Calls{"error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.",
                   "error 68 GlobalEmvEnum_ErrorType_AudioNotYetStarted 1"}));
}

TEST_F(RezOperationsTest, DataToEncryptGoesInPiecesOfFourHundredAndEightyCharacters) {
  // The reader takes each piece and answers it: KSN and data in the first.
  firmware().replyTo(0x42, {});
  // One character more than a full piece, so 481 characters need two pieces.
  core->encryptData(std::string(481, 'A'));
  ASSERT_TRUE(waitForCommand(0x42));
  const auto first = firmware().heardCommands().back().data;
  // A piece is a three-byte header and up to 240 bytes, since 480 hex characters make 240 bytes.
  ASSERT_EQ(first.size(), 3u + 240u);
  // After the leading 10 come the number of pieces, 02, and the number of this piece, 01.
  EXPECT_EQ(hex(Bytes(first.begin(), first.begin() + 3)), "100201");
  // The answer repeats the count and the piece number, then has ten bytes of KSN and the first
  // encrypted bytes, 11 22.
  Bytes piece1{0x02, 0x01};
  piece1.insert(piece1.end(), 10, 0x99);
  piece1.insert(piece1.end(), {0x11, 0x22});
  firmware().raise({{0x43, piece1}});
  // The second piece goes out after the first has been answered, so the answer must be raised
  // before this wait.
  ASSERT_TRUE(waitForCommand(0x42, 2));
  EXPECT_EQ(hex(lastHeard(0x42)), "1002020A") << "the last piece holds one character, taken as one byte";
  // Later answers have no KSN: the data starts right after the two numbers.
  firmware().raise({{0x43, {0x02, 0x02, 0x33}}});
  // One report comes for both pieces, with 1122 and 33 joined in order and the KSN taken from the
  // first answer.
  EXPECT_EQ(callsAfter(1), (Calls{"encryptData 112233 99999999999999999999"}));
}

// The number of pieces travels in one byte, so 255 is the most that can be announced.
TEST_F(RezOperationsTest, DataToEncryptOfMoreThan255PiecesIsRefused) {
  leaveUnanswered(1000);
  // 255 * 480 is 122400 characters; one more would need a 256th piece.
  core->encryptData(std::string(255 * 480 + 1, '0'));
  EXPECT_EQ(callsAfter(1, 0.2),
            (Calls{"error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long."}));
  // This must come before the next call, which does send a command.
  EXPECT_TRUE(firmware().heardCommands().empty());
  // Exactly 255 full pieces are still accepted, and the header shows the count as FF.
  core->encryptData(std::string(255 * 480, '0'));
  ASSERT_TRUE(waitForCommand(0x42));
  const Bytes first = lastHeard(0x42);
  // Guards the iterator arithmetic below, which would run past the end of a shorter payload.
  ASSERT_GE(first.size(), 3u);
  EXPECT_EQ(hex(Bytes(first.begin(), first.begin() + 3)), "10FF01");
}

// With no earlier online result there is nothing to repeat, so the reader must hear no command.
TEST_F(RezOperationsTest, OnlineResultIsNotSentAgainBeforeItWasSent) {
  core->sendOnlineProcessResultAgain();
  runFor(0.5);
  EXPECT_TRUE(firmware().heardCommands().empty());
}

TEST_F(RezOperationsTest, ApduBatchGoesOneEntryAtATime) {
  const platform::Value batch{{"k1", {"1", "20240506100000", "00B2"}}, {"k2", {"02", "20240506100001", "00B3"}}};
  // Each answer: type 21, a byte, the response, a byte, the check byte.
  const auto answer = [](std::uint8_t response) {
    // The check byte is appended by the helper, so the last 00 written here is the byte before it.
    // From 21 00 A1 90 00 00 the core keeps A19000.
    return Message{0x77, sim::OldAudioFirmware::withSpecialCheck({0x21, 0x00, response, 0x90, 0x00, 0x00})};
  };
  firmware().replyTo(0x76, {});
  core->vovodBatchExchangeApdu(batch);
  ASSERT_TRUE(waitForCommand(0x76));
  // The byte 0A counts what follows it: one byte of number, seven of time and two of APDU make
  // ten. The entry's "1" is sent as the full byte 01.
  EXPECT_EQ(hex(lastHeard(0x76)), "1021FF0000000A" "01" "20240506100000" "00B2");
  // The second entry waits for this answer.
  firmware().raise({answer(0xA1)});
  ASSERT_TRUE(waitForCommand(0x76, 2));
  EXPECT_EQ(hex(lastHeard(0x76)), "1021FF0000000A" "02" "20240506100001" "00B3");
  firmware().raise({answer(0xA2)});
  // One report closes the batch, with each response under the key of its own entry.
  EXPECT_EQ(callsAfter(1), (Calls{"vovodBatch {\"k1\":\"A19000\",\"k2\":\"A29000\"}"}));
  // The count is back at zero once the batch has been reported.
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::totalNumberOfBatch), 0);
}

}  // namespace
