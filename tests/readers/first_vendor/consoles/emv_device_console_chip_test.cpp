// The unified console's chip and contactless buttons: the wrapper
// dictionaries of the APDU exchange, the Vovod exchange with its option
// titles and its answer, the batch dictionary, the contactless field.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

// Adds the one answer that several tests need, the reply to a Vovod exchange, to the shared
// console fixture.
class EmvDeviceConsoleChipTest : public EmvDeviceConsoleTest {
 protected:
  // Hands over the same APDU in two forms: as text in the wrapper dictionary under the name
  // onReturnVovodExchangeApduResult, and as the argument of the delegate method. The log line
  // checked below carries the first name, the status text the second.
  void answerVovod(const std::string& apdu) {
    fake->deliver("onReturnVovodExchangeApduResult", EmvWrapper{}.set(kKey_Wrapper_StringData1, apdu),
                  Callback::onEmvDeviceReturnVovodExchangeApduResult,
                  [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnVovodExchangeApduResult(apdu); });
    // Lets the work queued by the answer finish, so a caller can read calls, status and log right
    // away.
    env.runUntilIdle();
  }
};

// Both APDU buttons send the same text through the generic function. They differ in
// kKey_Wrapper_EnumValue1, 1 for zero padding and 2 for PKCS#7, and only the zero padding call
// carries kKey_Wrapper_IntValue1.
TEST_F(EmvDeviceConsoleChipTest, TheChipButtonsCallTheController) {
  const std::pair<const char*, Calls> cases[] = {
      {"Power On ICC", {"powerOnIcc"}},
      {"Power Off ICC", {"powerOffIcc"}},
      {"APDU Zero Pad",
       {R"(genericEmvDeviceFunction {"kKey_Wrapper_FunctionName":"sendApdu","kKey_Wrapper_StringData1":"9a9077f43030b50b","kKey_Wrapper_EnumValue1":1,"kKey_Wrapper_IntValue1":4})"}},
      {"APDU PKCS#7",
       {R"(genericEmvDeviceFunction {"kKey_Wrapper_FunctionName":"sendApdu","kKey_Wrapper_StringData1":"9a9077f43030b50b","kKey_Wrapper_EnumValue1":2})"}},
      {"NFC Off", {"powerOffNfc"}},
  };
  for (const auto& [button, calls] : cases) {
    newCalls();
    driver.tap(button);
    EXPECT_EQ(newCalls(), calls) << button;
  }
}

// The third segment sends an empty text, not nothing: the call is still made, and the blank at the
// end of its expected record is what stands before the empty argument.
TEST_F(EmvDeviceConsoleChipTest, TheContactlessPowerOnDataFollowsTheSegment) {
  const std::pair<int, const char*> cases[] = {{0, "powerOnNfc 0100"}, {1, "powerOnNfc 010100FFFF0100"}, {2, "powerOnNfc "}};
  for (const auto& [segment, call] : cases) {
    console->segmentedControlNfcPowerOnData->setSelectedSegmentIndex(segment);
    newCalls();
    driver.tap("NFC On");
    EXPECT_EQ(newCalls(), Calls{call}) << segment;
  }
}

// The length is half the characters, rounded down; the controller refuses
// an odd text.
TEST_F(EmvDeviceConsoleChipTest, TheContactlessExchangeSendsTheFieldWithHalfItsLength) {
  // Five characters give 2 and eight give 4. The empty field is sent as well, with length 0; its
  // record has two blanks in a row because the text between them is empty.
  const std::pair<const char*, const char*> cases[] = {
      {"", "nfcDataExchange  0"}, {"ABCDE", "nfcDataExchange ABCDE 2"}, {"00A40400", "nfcDataExchange 00A40400 4"}};
  for (const auto& [text, call] : cases) {
    console->txtNfcData->setText(text);
    newCalls();
    driver.tap("NFC Exchange");
    EXPECT_EQ(newCalls(), Calls{call}) << text;
  }
}

// The twelve characters in front come from the titles of the chosen segments, 101BFF000000 for 0
// and 0, 101CFF000001 for 1 and 1. The field follows unchanged, so a retitled segment changes what
// is sent to the card.
TEST_F(EmvDeviceConsoleChipTest, TheVovodApduJoinsTheTwoOptionTitlesAndTheField) {
  console->txtVovodApdu->setText("0084000008");
  const std::pair<std::pair<int, int>, const char*> cases[] = {{{0, 0}, "101BFF0000000084000008"},
                                                               {{1, 1}, "101CFF0000010084000008"}};
  for (const auto& [segments, apdu] : cases) {
    console->segmentedControlVovodExApduOption1->setSelectedSegmentIndex(segments.first);
    console->segmentedControlVovodExApduOption2->setSelectedSegmentIndex(segments.second);
    newCalls();
    driver.tap("Vovod Exchange");
    EXPECT_EQ(newCalls(), Calls{std::string("vovodExchangeApdu ") + apdu});
    // The joined text is shown as well as sent, so status, call and log line must agree.
    EXPECT_EQ(status(), apdu);
    EXPECT_TRUE(logged(std::string("[[EmvDeviceController sharedController] vovodExchangeApdu:") + apdu + "];"));
  }
}

// The answer is shown in both cases. The switch decides only whether sendOnlineProcessResult
// follows, which would otherwise go out after an exchange made by hand.
TEST_F(EmvDeviceConsoleChipTest, TheVovodAnswerSendsTheApprovalOnlyWithTheSwitchOn) {
  const std::pair<bool, Calls> cases[] = {{false, {}}, {true, {"sendOnlineProcessResult 8A023030"}}};
  for (const auto& [on, calls] : cases) {
    console->switchIsEmvWithVovodExApdu->setOn(on);
    // Emptied because the whole log is compared below, and the line of the first pass would still
    // be in it.
    console->txtDebugMessage->setText("");
    newCalls();
    answerVovod("9000");
    EXPECT_EQ(newCalls(), calls) << on;
    EXPECT_EQ(status(), "onEmvDeviceReturnVovodExchangeApduResult - apdu: 9000");
    EXPECT_EQ(log(), "~~~ onReturnVovodExchangeApduResult ~~~\n");
  }
}

// The online request during a transaction with the APDU exchange switch on
// is answered through the exchange: the exchange goes out at once and its
// answer approves, with no tester at hand.
TEST_F(EmvDeviceConsoleChipTest, WithTheApduExchangeSwitchAnOnlineRequestIsAnsweredThroughTheExchange) {
  console->switchIsEmvWithVovodExApdu->setOn(true);
  // The simulator server is switched on too, to show that the exchange switch takes precedence:
  // the exchange is the one call expected.
  console->switchIsConnectToSimulatorServer->setOn(true);
  console->txtVovodApdu->setText("8026000000");
  newCalls();
  play(Callback::onEmvDeviceRequestOnlineProcess, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceRequestOnlineProcess("8A023030"); });
  // The prefix is that of segments 0 and 0, which this test leaves untouched. The exact match also
  // proves that no approval goes out before the card has answered.
  EXPECT_EQ(newCalls(), Calls{"vovodExchangeApdu 101BFF0000008026000000"});
  answerVovod("9000");
  EXPECT_EQ(newCalls(), Calls{"sendOnlineProcessResult 8A023030"});
}

// The recorded call is a fixed prefix followed by the dictionary as JSON, so it is cut and parsed
// back instead of being compared as one long text. Entries 1 and 2 have APDUs of their own; 3, 4
// and 5 share their data and differ in the third header byte, 07, 03 and 01.
TEST_F(EmvDeviceConsoleChipTest, TheBatchDictionaryHoldsFiveEntriesOfThreeTexts) {
  newCalls();
  driver.tap("Vovod Batch");
  const Calls calls = newCalls();
  // These checks stop the test on failure, because the lines after them index into the call and
  // the parsed value.
  ASSERT_EQ(calls.size(), 1u);
  const std::string prefix = "vovodBatchExchangeApdu ";
  ASSERT_TRUE(calls[0].starts_with(prefix)) << calls[0];
  const std::optional<platform::Value> batch = platform::parseJson(calls[0].substr(prefix.size()));
  ASSERT_TRUE(batch && batch->is_object()) << calls[0];
  ASSERT_EQ(batch->size(), 5u);
  // The fifth byte is the data length: 10 hex in A stands for the 16 bytes after it, 08 in B for
  // 8.
  const std::string apduA = "80FA00001036323030313030303336333436343132";
  const std::string apduB = "80FA00000806583026FFFFFFFF";
  struct Case {
    const char* key;
    const char* keyIndex;
    std::string apduHead;  // the whole APDU for A and B, the header of C
  } cases[] = {{"1", "13", apduA},      {"2", "14", apduB},      {"3", "15", "80FA070078"},
               {"4", "15", "80FA030078"}, {"5", "15", "80FA010078"}};
  std::string dataOfC;
  for (const auto& c : cases) {
    ASSERT_TRUE(batch->contains(c.key)) << c.key;
    const platform::Value& entry = batch->at(c.key);
    ASSERT_TRUE(entry.is_array() && entry.size() == 3) << c.key;
    EXPECT_EQ(entry[0], c.keyIndex) << c.key;
    EXPECT_EQ(entry[1], "20130307111735") << c.key;
    const std::string apdu = entry[2].get<std::string>();
    // A header is 5 bytes, so 10 characters. A longer expected text is a whole APDU and is
    // compared in full.
    if (c.apduHead.size() > 10) {
      EXPECT_EQ(apdu, c.apduHead) << c.key;
      continue;
    }
    // 5 header bytes, then 120 data bytes: 8 zero bytes, 109 characters,
    // 80 00 00.
    EXPECT_EQ(apdu.substr(0, 10), c.apduHead) << c.key;
    // The length is required before the parts are cut out: 10 characters of header and 240 for 120
    // bytes, which is the 78 hex in the header.
    ASSERT_EQ(apdu.size(), 10u + 240u) << c.key;
    EXPECT_EQ(apdu.substr(10, 16), std::string(16, '0')) << c.key;
    EXPECT_TRUE(apdu.ends_with("800000")) << c.key;
    // The first entry of this kind, key 3, sets the data that 4 and 5 are then held to.
    if (dataOfC.empty()) dataOfC = apdu.substr(10);
    EXPECT_EQ(apdu.substr(10), dataOfC) << "the same data in every C, whatever Lc says: " << c.key;
  }
}

// The count is that of the entries, whatever they say: 6A82 under key 3 counts like the 9000 of
// the others. The new line goes above the old text, not below it.
TEST_F(EmvDeviceConsoleChipTest, TheBatchAnswerCountsItsEntriesOnTopOfTheLog) {
  const platform::Value results = {{"1", "9000"}, {"2", "9000"}, {"3", "6A82"}, {"4", "9000"}, {"5", "9000"}};
  console->txtDebugMessage->setText("older");
  play(Callback::onEmvDeviceReturnVovodBatchExchangeApduResult,
       [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnVovodBatchExchangeApduResult(results); });
  EXPECT_EQ(status(), "onEmvDeviceReturnVovodBatchExchangeApduResult");
  EXPECT_EQ(log(), "data count: 5\nolder");
}

}  // namespace
