// The core's operations as the pad hears them: command data, the checks
// that refuse arguments (reported, nothing sent), amount entry, amount
// entry on the pad and printing.
#include <gtest/gtest.h>

#include "platform/foundation/format.h"
#include "platform/foundation/value.h"
#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"

namespace {

using F = DireRuz0CmdFields;
using Firmware = sim::OldPadFirmware;

// Starts each test with the pad connected and idle, so that what the firmware heard can be
// compared with what an operation should send.
class DireRuz0OperationsTest : public DireRuz0Test {
 protected:
  void SetUp() override {
    DireRuz0Test::SetUp();
    connectPad();
  }
  // The data of the last command of that ID the pad heard.
  std::string lastData(std::uint8_t cmd) {
    // The pause lets the command reach the pad. "(none)" keeps a command that was not heard apart
    // from one heard with empty data, which is a valid case for 0x12.
    settle(0.2);
    const std::vector<Bytes> heard = pad->firmware().heardData(cmd);
    return heard.empty() ? "(none)" : text(heard.back());
  }
  // Does not run the clocks, so a test has to let things settle before it counts.
  std::size_t heardCount(std::uint8_t cmd) const { return pad->firmware().heardData(cmd).size(); }
};

// Each row calls one operation and compares the data the pad heard under the given ID. The time
// goes out as one binary byte per pair of digits: 23 12 31 23 59 59 becomes 17 0C 1F 17 3B 3B.
// Printing 2 receipts with 10 and 60 gives 10, 02, then 000A and 003C as two bytes each.
TEST_F(DireRuz0OperationsTest, CommandData) {
  const struct {
    std::function<void(DireRuz0Controller&)> operation;
    std::uint8_t cmd;
    // Null stands for data too long to write out; that row is checked by its length.
    const char* data;
  } cases[] = {
      {[](auto& c) { c.checkCard(platform::Value{{"checkCardMode", 3}}); }, 0x7A, "10"},
      {[](auto& c) { c.checkCard(platform::Value{{"checkCardMode", 2}}); }, 0x7A, "1001"},
      {[](auto& c) { c.checkCard(platform::Value{{"checkCardMode", 1}}); }, 0x7A, "1002"},
      {[](auto& c) { c.checkCard(); }, 0x7A, "10"},
      {[](auto& c) { c.startEmv(34); }, 0x86, "1001"},
      {[](auto& c) { c.startEmv(35); }, 0x86, "1000"},
      {[](auto& c) { c.sendTerminalTime("231231235959"); }, 0x80, "170C1F173B3B"},
      {[](auto& c) { c.sendOnlineProcessResult(std::nullopt); }, 0x12, ""},
      {[](auto& c) { c.sendOnlineProcessResult("8A023030"); }, 0x12, "8A023030"},
      {[](auto& c) { c.sendVerifyIDResult(false); }, 0x44, "01"},
      {[](auto& c) { c.sendServerConnectivity(true); }, 0x0C, "00"},
      {[](auto& c) { c.sendFinalConfirmResult(false); }, 0x24, "01"},
      {[](auto& c) { c.sendReferProcessResult(96); }, 0x1C, "01"},
      {[](auto& c) { c.cancelReferProcess(); }, 0x1C, "02"},
      {[](auto& c) { c.bypassPinEntry(); }, 0x0A, "FF"},
      {[](auto& c) { c.cancelPinEntry(); }, 0x0A, "FE"},
      {[](auto& c) { c.startPinEntry(); }, 0x70, "10"},
      {[](auto& c) { c.cancelGetPhoneNumber(); }, 0x74, "02"},
      {[](auto& c) { c.cancelCheckCard(); }, 0x7E, "10"},
      {[](auto& c) { c.keyInjection("0011"); }, 0x90, "0011"},
      {[](auto& c) { c.readTerminalSetting("9F1A"); }, 0x48, "109F1A"},
      {[](auto& c) { c.updateTerminalSetting(std::string(240, '1')); }, 0x46, nullptr},
      {[](auto& c) { c.disableInputAmount(); }, 0x5C, "1001"},
      {[](auto& c) { c.startPrinting(2, 10, 60); }, 0x52, "1002000A003C"},
      {[](auto& c) { c.cancelSetAmount(); }, 0x04, "F4"},
      {[](auto& c) { c.startGetPhoneNumber(); }, 0x72, "10"},
      {[](auto& c) { c.getEmvCardData(); }, 0x2C, "10"},
      {[](auto& c) { c.startSwipe(); }, 0xFA, "10"},
  };
  for (const auto& c : cases) {
    c.operation(*core);
    const std::string data = lastData(c.cmd);
    if (c.data) {
      EXPECT_EQ(data, c.data) << static_cast<int>(c.cmd);
    } else {
      // One leading byte gives 2 digits, and the 240 digits passed in follow it unchanged in
      // number.
      EXPECT_EQ(data.size(), 2u + 240u) << "120 bytes after 10";
    }
    // Ends the wait for the pad's answer, so that the next row starts without a command under way.
    core->ResetTimerAndResetTempData();
  }
  settle(1);
}

// The refused calls come one after another and are each reported in order, while the number of
// commands the pad heard stays the same.
TEST_F(DireRuz0OperationsTest, RefusedArgumentsAreReportedAndNothingIsSent) {
  const std::size_t before = padCommandsAfterStartUp().size();
  // Ten digits where twelve are needed; the core must stay idle and not wait for an answer to a
  // command it did not send.
  core->sendTerminalTime("2312312359");
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
  // 242 digits are 121 bytes, one above the limit.
  core->updateTerminalSetting(std::string(242, '1'));
  // An odd number of digits is bad hex too, but the length is what gets reported, so the length
  // check comes first.
  core->updateTerminalSetting(std::string(241, '1'));
  core->readTerminalSetting("");
  // Three digits are within the length limit but do not make whole bytes.
  core->readTerminalSetting("9F1");
  core->sendOnlineProcessResult("8A0");
  // Zero is refused like a negative number.
  core->selectApplication(0);
  core->selectApplication(-1);
  // Without encSK, then without kcv, then with a kcv of three digits: a missing value and a
  // malformed one give the same message.
  core->injectSessionKey(platform::Value{{"index", 1}, {"kcv", "ABCDEF"}});
  core->injectSessionKey(platform::Value{{"index", 1}, {"encSK", "0011"}});
  core->injectSessionKey(platform::Value{{"index", 1}, {"encSK", "0011"}, {"kcv", "ABC"}});
  core->encryptData("");
  // 24 digits are 12 bytes, which is not a multiple of 8.
  core->encryptData("001122334455667788990011");
  // 255 pieces of 480 digits plus 8 more bytes. The total is still a multiple of 8, so the length
  // alone causes the refusal: a 256th piece would not fit a one-byte count.
  core->encryptData(std::string(255 * 480 + 16, '0'));
  EXPECT_EQ(settle(), (Calls{
                          "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat",
                          "error 47 ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.",
                          "error 47 ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.",
                          "error 47 ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.",
                          "error 48 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.",
                          "error 48 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.",
                          "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange 06",
                          "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange 06",
                          "error 48 ErrorType_InvalidInput_InvalidDataFormat: Invalid encSK.",
                          "error 48 ErrorType_InvalidInput_InvalidDataFormat: Invalid kcv.",
                          "error 48 ErrorType_InvalidInput_InvalidDataFormat: Invalid kcv.",
                          "error 48 ErrorType_InvalidInput_InvalidDataFormat: Data length is zero.",
                          "error 48 ErrorType_InvalidInput_InvalidDataFormat: Data must be multiple of 8.",
                          "error 48 ErrorType_InvalidInput_InvalidDataFormat: Data is too long.",
                      }));
  EXPECT_EQ(padCommandsAfterStartUp().size(), before);
}

// 496 bytes go out as 240, 240 and 16. Each piece starts with 10, the number of pieces and its own
// number counted from 1, so the last one begins 10 03 03.
TEST_F(DireRuz0OperationsTest, DataIsEncryptedInPiecesOf240Bytes) {
  std::string data;
  // The bytes count up, so a lost or swapped piece would change the joined answer.
  for (int i = 0; i < 496; ++i) data += platform::format("%02X", i % 256);
  // A space within the hex text must not matter: the sizes and the answer below are those of the
  // data without it.
  data.insert(8, " ");
  core->encryptData(data);
  const Calls calls = callsAfter(1);
  const std::vector<Bytes> sent = pad->firmware().heardData(0x42);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].size(), 3u + 240u);
  EXPECT_EQ(sent[1].size(), 3u + 240u);
  EXPECT_EQ(sent[2].size(), 3u + 16u);
  EXPECT_EQ(text(Bytes(sent[0].begin(), sent[0].begin() + 3)), "100301");
  EXPECT_EQ(text(Bytes(sent[2].begin(), sent[2].begin() + 3)), "100303");
  // The pad's answer: its key serial number, and each byte XOR 5A.
  std::string expected;
  for (int i = 0; i < 496; ++i) expected += platform::format("%02X", (i % 256) ^ 0x5A);
  // The answers to the three pieces are joined and reported in a single callback.
  EXPECT_EQ(calls, (Calls{"encrypted " + expected + " FFFF9876543210E00001"}));
}

// An amount given before the pad asks is stored in the record, and only its base part is kept
// there. When the pad asks, the layout it names decides whether the currency characters are added.
TEST_F(DireRuz0OperationsTest, AmountEnteredWithoutTheRequestIsKeptAndSentWhenThePadAsks) {
  // Amount entry activated on the pad; the amount is kept until the pad
  // asks for it.
  pad->firmware().replyTo(0x7C, {});
  ASSERT_TRUE(core->setAmount("10.00", std::nullopt, "156", 88, platform::Value{126}));
  EXPECT_EQ(lastData(0x7C), "10");
  // 10.00 with two decimals becomes twelve digits, 000000001000. Twelve digits of cashback, the
  // currency as four digits and the byte 04 for type 88 follow.
  EXPECT_EQ(text(record->get(&F::presetAmountCmdData)), "000000001000" "000000000000" "0156" "04");
  EXPECT_EQ(heardCount(0x04), 0u);
  // The pad asks, with layout 1, and gets the amount with its currency
  // characters.
  pad->firmware().raise(0x05, {0x01});
  callsAfter(2);
  EXPECT_EQ(lastData(0x04), "000000001000" "000000000000" "0156" "04" "02" "01" "0000E03F1002080204020402FC3F0000");

  // The pad asked for the amount with layout 0 through the amount it
  // returned: the base only.
  delegate->clear();
  // Puts the record in the state it has after the pad returned an amount with layout 0, so
  // setAmount answers at once and does not keep the amount.
  record->update([](F& f) {
    f.currReceivedCmdName = "kCmdSet_DeviceReturnAmount_0x57";
    f.setAmountCommandFormatVersion = 0;
  });
  ASSERT_TRUE(core->setAmount("10.00", std::nullopt, "156", 88, platform::Value{126}));
  EXPECT_EQ(lastData(0x04), "000000001000" "000000000000" "0156" "04");
  // The amount was sent straight away, so nothing may be left over that a later request would pick
  // up.
  EXPECT_TRUE(record->get(&F::presetAmountCmdData).empty());
}

// Each row breaks one rule, and setAmount must return false, report the matching error and send
// nothing.
TEST_F(DireRuz0OperationsTest, AmountChecks) {
  const struct {
    const char* amount;
    // Null means that no cashback was given, which is not the same as an empty text.
    const char* cashback;
    const char* currency;
    int type;
    platform::Value characters;
    const char* error;
    // 29 is waiting for a response and 28 is idle. In these rows the core goes on waiting when the
    // amount or cashback is zero or their sum is too large: 9999999999.99 plus 0.01 needs thirteen
    // digits where there is room for twelve. The other refusals here end the wait.
    int state;
  } cases[] = {
      {"1.234", nullptr, "156", 88, {126},
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. Maximum decimal places "
       "of currency code 156 is 2.", 28},
      {"1.2.3", nullptr, "156", 88, {126},
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Only accept one '.' or ','.", 28},
      {"12a", nullptr, "156", 88, {126}, "error 46 GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric", 28},
      {"0", nullptr, "156", 88, {126},
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Amount must be larger than zero.", 29},
      {"5", nullptr, "156", 89, {126}, "error 49 GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType",
       28},
      {"5", "1", "156", 88, {126},
       "error 50 GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", 28},
      {"5", nullptr, "156", 90, {126},
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Cashback must be larger than zero.", 29},
      {"9999999999.99", "0.01", "156", 90, {126},
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid amount and cashback.", 29},
      {"5", nullptr, "AB1", 88, {126},
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 2", 28},
      {"5", nullptr, "10000", 88, {126},
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 1", 28},
      {"5", nullptr, "12", 88, {126},
       "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3", 28},
      {"5", nullptr, "999", 88, {126}, "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '999'.",
       28},
      {"5", nullptr, "156", 88, {126, 127, 128, 129},
       "error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 "
       "and 3.", 28},
      {"5", nullptr, "156", 88, {125}, "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Invalid CurrencyCharacter.", 28},
      {"5", nullptr, "156", 88, {"A"},
       "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Objects inside currencyCharacters must be class of NSNumber.", 28},
  };
  const std::size_t before = padCommandsAfterStartUp().size();
  // The amount answers the pad's request in a transaction that waits for
  // the pad: a refused one leaves the core waiting or idle.
  record->set(&F::currReceivedCmdName, std::string("kCmdSet_SetAmount_0x05"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    delegate->clear();
    // Set again for each row, since many refusals leave the core idle.
    core->updateControllerState(DireRuz0Controller::kStateWaitingForResponse);
    const auto optional = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    EXPECT_FALSE(core->setAmount(optional(c.amount), optional(c.cashback), c.currency, c.type, c.characters));
    EXPECT_TRUE(delegate->calls().empty()) << "reported 0.03 s later";
    // Just past the delay of 0.03 s, so the report has come and hardly anything else has had time
    // to.
    EXPECT_EQ(settle(0.05), (Calls{c.error}));
    EXPECT_EQ(core->getDireRuzControllerState(), c.state);
  }
  EXPECT_EQ(padCommandsAfterStartUp().size(), before);
}

// The currency decides the number of decimals: two for 156 and 978, none for 392 and three for 48,
// so 1.0 becomes 1000 there.
TEST_F(DireRuz0OperationsTest, AmountDigits) {
  EXPECT_EQ(DireRuz0Controller::appendLeadingZeroForSetAmount(12.5, 156), "000000001250");
  EXPECT_EQ(DireRuz0Controller::appendLeadingZeroForSetAmount(100, 392), "000000000100");
  EXPECT_EQ(DireRuz0Controller::appendLeadingZeroForSetAmount(1.0, 48), "000000001000");
  // 0.29 times 100 falls just below 29 in binary floating point, so cutting off the fraction would
  // give 28.
  EXPECT_EQ(DireRuz0Controller::appendLeadingZeroForSetAmount(0.29, 978), "000000000029");
  // Type 89 takes no amount: twelve zero digits for amount and cashback.
  // Kept until the pad asks, then sent (with the characters).
  ASSERT_TRUE(core->setAmount("0", std::nullopt, "978", 89, platform::Value{155}));
  // The first 30 digits are amount and cashback with 12 each, the currency with 4 and the type
  // with 2.
  EXPECT_EQ(lastData(0x04).substr(0, 30), std::string(24, '0') + "0978" + "08");
  // A comma is taken as the decimal separator.
  ASSERT_TRUE(core->setAmount("12,50", std::nullopt, "978", 88, platform::Value{155}));
  EXPECT_EQ(lastData(0x04).substr(0, 12), "000000001250");
}

// Enabling has two results: first the acknowledgement, then the amount typed on the pad, which the
// core turns back from digits into decimal text.
TEST_F(DireRuz0OperationsTest, AmountEntryOnThePad) {
  const std::string yen = "00001C056005803F803F60051C050000";
  core->enableInputAmount("156", platform::Value{161});
  // Acknowledged, then the pad sends the amount typed on it.
  EXPECT_EQ(callsAfter(2), (Calls{"enableInput YES",
                                  "amountDict {\"amount\":\"25.80\",\"cashback\":\"0.00\",\"currencyCode\":\"156\"}"}));
  // 10 00, the currency as 0156, then the character part ending in the 16 bytes for character 161.
  EXPECT_EQ(lastData(0x5C), "10000156" "02" "01" + yen);

  // The input type goes from firmware 3.34 on.
  for (const char* version : {"3.34", "3.33"}) {
    // The core goes by the version in its record, so changing it there is enough to play an older
    // or newer firmware.
    record->update([&](F& f) { f.unifiedDeviceInfoDict["firmwareVersion"] = version; });
    core->enableInputAmount(platform::Value{{"currencyCode", "156"}, {"currencyCharacters", {161}}, {"amountInputType", 7}});
    // Input type 7 adds the byte 02 at the end for 3.34; for 3.33 the data ends with the
    // character.
    EXPECT_EQ(lastData(0x5C), std::string("10000156" "02" "01") + yen + (version == std::string("3.34") ? "02" : ""))
        << version;
    settle(0.5);
  }
  core->disableInputAmount();
  // Earlier calls were not cleared, so the count is reached at once. The quiet time that follows
  // is what lets the answer arrive, and it is then the last call.
  EXPECT_EQ(callsAfter(1).back(), "disableInput YES");
}

// Refusals are reported with a delay and share one pending report, so three in a row show the last
// one only. The second currency is therefore tried again on its own to see its message.
TEST_F(DireRuz0OperationsTest, RefusedCurrenciesOrCharactersSwitchNothingOn) {
  const std::size_t before = heardCount(0x5C);
  core->enableInputAmount("156", platform::Value{125});
  core->enableInputAmount("999", platform::Value{126});
  core->enableInputAmount("156", platform::Value{126, 127, 128, 129});
  EXPECT_EQ(settle(), (Calls{"error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Invalid currencyCharacters."}))
      << "a later refusal within 0.03 s replaces an earlier one";
  delegate->clear();
  core->enableInputAmount("999", platform::Value{126});
  EXPECT_EQ(settle(), (Calls{"error 45 GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '999'."}));
  EXPECT_EQ(heardCount(0x5C), before);
  // An empty list leaves out the whole character part.
  core->enableInputAmount("156", platform::Value::array());
  EXPECT_EQ(lastData(0x5C), "1000015602");
}

// A silent pad must still lead to an answer: once the tries are used up, the core reports NO.
TEST_F(DireRuz0OperationsTest, AmountEntryOnThePadUnansweredReportsNo) {
  Firmware::Faults faults;
  faults.silent = true;
  pad->firmware().setFaults(faults);
  core->disableInputAmount();
  EXPECT_EQ(callsAfter(1, 0.1), (Calls{"disableInput NO"}));
  // The first command and seven resends, all within the 10 virtual seconds that callsAfter waits.
  EXPECT_EQ(heardCount(0x5C), 8u);
}

// For two receipts the core asks for the data of the first, sends it in chunks, reports the result
// and then asks for the second. The end of the job is reported after the last result.
TEST_F(DireRuz0OperationsTest, AReceiptGoesInChunksOf240BytesAndTheJobEnds) {
  core->startPrinting(2, 10, 60);
  EXPECT_EQ(callsAfter(1), (Calls{"printerData 1 NO"}));
  core->sendPrinterData(Bytes(241, 0x41));
  // The three calls are the first request, the result of the first receipt and the request for the
  // second.
  EXPECT_EQ(callsAfter(3).back(), "printerData 2 NO");
  const std::vector<Bytes> chunks = pad->firmware().heardData(0x5E);
  ASSERT_EQ(chunks.size(), 2u);
  // 241 bytes need two chunks, so the first starts with 10, the count 02 and the number 01,
  // followed by 240 bytes.
  EXPECT_EQ(text(Bytes(chunks[0].begin(), chunks[0].begin() + 3)), "100201");
  EXPECT_EQ(chunks[0].size(), 243u);
  // The second chunk carries the one byte left over, 41, after its three leading bytes.
  EXPECT_EQ(text(chunks[1]), "10020241");
  core->sendPrinterData(Bytes(240, 0x42));
  EXPECT_EQ(callsAfter(5), (Calls{"printerData 1 NO", "printer 172", "printerData 2 NO", "printer 172", "printerEnd"}));
  // Exactly 240 bytes make one chunk of one, with no empty chunk after it.
  EXPECT_EQ(lastData(0x5E).substr(0, 6), "100101");
}

TEST_F(DireRuz0OperationsTest, ReceiptsTooLongOrEmptyAreRefused) {
  // One byte more than 255 full chunks would need a 256th, and the count has a single byte.
  core->sendPrinterData(Bytes(255 * 240 + 1, 0x41));
  core->sendPrinterData({});
  EXPECT_EQ(settle(),
            (Calls{"error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.",
                   "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Receipt data length is zero."}));
  EXPECT_EQ(heardCount(0x5E), 0u);
  // The longest receipt is taken.
  core->sendPrinterData(Bytes(255 * 240, 0x41));
  // Kept short so that the job is still under way and the record still holds the chunks.
  settle(0.2);
  EXPECT_EQ(record->get(&F::tempSplittedReceiptDataArray).size(), 255u);
  // The count of 255 appears as FF, the largest value its byte can hold.
  EXPECT_EQ(text(pad->firmware().heardData(0x5E).front()).substr(0, 6), "10FF01");
}

// Runs three operations on one connection, each started after the answer to the one before, and
// clears the calls in between so that each answer is seen alone.
TEST_F(DireRuz0OperationsTest, SwipeThenPinOnThePadAndPhoneNumber) {
  core->checkCard();
  // Gives the pad time to take the command and wait for a card before one is swiped.
  settle(0.5);
  pad->firmware().swipe({});
  const Calls card = callsAfter(1);
  // Has to hold before the first call is read, as an empty list has no first element.
  ASSERT_EQ(card.size(), 1u);
  // Cuts off the recorder's prefix, so that what remains is the card data as JSON.
  const platform::Value data = *platform::parseJson(card[0].substr(std::string("checkCard 39 ").size()));
  EXPECT_EQ(data["maskedPAN"], "622202XXXXXXXXX0123");
  EXPECT_EQ(data["serviceCode"], "201");
  EXPECT_TRUE(data.contains("finalMessage"));
  delegate->clear();
  core->startPinEntry();
  EXPECT_EQ(callsAfter(1), (Calls{"pin 164 1A2B3C4D5E6F7081 FFFF9876543210E00001"}));
  delegate->clear();
  core->startGetPhoneNumber();
  EXPECT_EQ(callsAfter(1), (Calls{"phone 180 13800138000"}));
}

}  // namespace
