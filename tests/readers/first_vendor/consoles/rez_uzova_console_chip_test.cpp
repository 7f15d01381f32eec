// The audio EMV reader console's chip and contactless functions against a
// scripted controller: chip power and APDUs, the Vovod exchanges and the
// batch (its data are the shared test data's), the contactless field by card type with the FeliCa IDm and
// amount, and the FeliCa command sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "readers/first_vendor/consoles/console_test_data.h"
#include "tests/readers/first_vendor/consoles/rez_uzova_console_fixture.h"

namespace {

using Calls = RezUzovaConsoleTest::Calls;

// The FeliCa commands as the reader takes them.
const std::string kRezUzovaRead10Blocks = "2206010107019511310E010F090A8000800180028003800480058006800780088009";
// The first byte of each command counts the whole command, itself included: 0x0a is 10 and the
// string is 20 hex characters, so 10 bytes. A changed command needs that byte changed with it.
const std::string kRezUzovaRequestResponse = "0a04010107019511310E";
// Block commands grow by two bytes per block. Here 2 leading bytes, 8 of IDm, 3 of service, 1 of
// count and 3 x 2 of block list make 20, the leading 0x14; the ten-block command comes to 34, its
// 0x22.
const std::string kRezUzovaRead3Blocks = "1406010107019511310E010F0903800080018002";
// Builds the line the scripted controller records for an exchange. The length after the bar is in
// bytes, half the hex characters: the 20 characters of the request-response command end in "|10".
std::string rezUzovaExchangeCall(const std::string& command) {
  return "nfcDataExchange " + command + "|" + std::to_string(command.size() / 2);
}

// Opens the console for every test and throws away the calls that opening records, so the first
// newCalls() of a test holds only what the test itself caused.
class RezUzovaChipTest : public RezUzovaConsoleTest {
 protected:
  void SetUp() override {
    open();
    newCalls();
  }
  // Segment 0 is FeliCa and 1 is EMV; -1 selects neither, which the tests use to see what goes out
  // without a card type.
  void selectNfcType(int segment) { console->segNfcType->setSelectedSegmentIndex(segment); }
  // A FeliCa data answer of `length` characters whose amount field (from
  // character 28) holds `amountField`.
  static std::string felicaAnswer(const std::string& amountField, std::size_t length) {
    // Zeros fill the 28 characters before the amount, so an eight-character amount ends exactly at
    // character 36.
    std::string data = std::string(28, '0') + amountField;
    // Cuts as well as pads: length 35 drops the last digit of the amount, while 40 adds four zeros
    // behind it.
    data.resize(length, '0');
    return data;
  }
};

// The KSN of a power-on answer is kept in apduKsn, and the later answer with an empty KSN replaces
// it, so no old serial number stays behind after a failure.
TEST_F(RezUzovaChipTest, ChipPowerShowsTheAnswerAndKeepsTheKsn) {
  driver.tap("Power On ICC");
  EXPECT_EQ(status(), "Power on ICC ...");
  driver.tap("Power Off ICC");
  EXPECT_EQ(status(), "Power off ICC ...");
  EXPECT_EQ(newCalls(), (Calls{"powerOnIcc", "powerOffIcc"}));

  // The last argument is the ATR length in bytes, 4 for eight hex characters; the status text does
  // not show it.
  console->onReturnPowerOnIccResult(true, "FFFF9876543210E00006", "3B6A00FF", 4);
  EXPECT_EQ(status(), "PowerOnIcc success.\nATR: 3B6A00FF");
  EXPECT_EQ(console->apduKsn, "FFFF9876543210E00006");
  console->onReturnPowerOnIccResult(false, "", "", 0);
  EXPECT_EQ(status(), "PowerOnIcc failed.\nATR: ");
  EXPECT_EQ(console->apduKsn, "");
  console->onReturnPowerOffIccResult(true);
  EXPECT_EQ(status(), "PowerOffIcc success.");
  console->onReturnPowerOffIccResult(false);
  EXPECT_EQ(status(), "PowerOffIcc failed.");
}

TEST_F(RezUzovaChipTest, SendApduStoresTheReadRecordAndSends240BytesWithLength120) {
  // Counter, array and TLV label start with leftovers, since only values that differ from the
  // reset state can prove that the button resets them.
  console->apduCmdCounter = 5;
  console->apduArray = {"older"};
  console->lblTLVData->setText("older TLV");
  driver.tap("Send APDU");
  EXPECT_EQ(status(), "Sending APDU ...");
  EXPECT_EQ(console->apduCmdCounter, 0);
  EXPECT_EQ(console->apduArray, (std::vector<std::string>{"00B2011400000000"}));
  EXPECT_EQ(console->lblTLVData->text(), "");
  EXPECT_TRUE(logged("[apduArray objectAtIndex:0]: 00B2011400000000"));
  EXPECT_EQ(newCalls(), (Calls{"sendApdu " + std::string(480, '5') + "|120"}));

  // The length shown is the number passed in, two bytes for the four characters of 6A82. A failed
  // answer keeps the same layout with empty data.
  console->onReturnApduResult(true, "6A82", 2);
  EXPECT_EQ(status(), "ReturnApduResult success.\nAPDU: 6A82\nLength: 2");
  console->onReturnApduResult(false, "", 0);
  EXPECT_EQ(status(), "ReturnApduResult failed.\nAPDU: \nLength: 0");
}

TEST_F(RezUzovaChipTest, ThePaddedApduButtonAndAnswerDoNothing) {
  // A known text is put in place first, so that finding it again shows that neither the button nor
  // the callback wrote a status.
  console->setGeneralText("before");
  driver.tap("Send APDU PKCS7");
  console->onReturnApduResultWithPkcs7Padding(true, "9000");
  EXPECT_TRUE(newCalls().empty());
  EXPECT_EQ(status(), "before");
}

TEST_F(RezUzovaChipTest, VovodExchangesTheBatchAndTheirAnswers) {
  struct Case {
    const char* button;
    const char* status;
    std::string apdu;
  } cases[] = {
      {"Exchange APDU", "Exchange APDU ...", "101BFF0000000D801A1301082014080611191380"},
      {"Exchange APDU 2", "Exchange APDU 2 ...", "101BFF0000001580FA00001036323134343431303030303130313239"},
  };
  // newCalls() is read once per button and must equal a single call, so a button that sent twice,
  // or sent the other button's data, would fail in its own round.
  for (const auto& c : cases) {
    driver.tap(c.button);
    EXPECT_EQ(status(), c.status);
    EXPECT_TRUE(logged("[[RezUzovaController sharedController] vovodExchangeApdu: " + c.apdu + "]"));
    EXPECT_EQ(newCalls(), (Calls{"vovodExchangeApdu " + c.apdu})) << c.button;
  }
  driver.tap("Batch APDU");
  EXPECT_EQ(status(), "btnAction_batchExchangeApdu ...");
  // The expected text is dumped from the same shared dictionary the console data come from, so a
  // change to the batch needs no change here.
  EXPECT_EQ(newCalls(), (Calls{"vovodBatchExchangeApdu " + consoles::rezUzovaBatchDictionary().dump()}));

  console->onReturnVovodExchangeApduResult("9F2608A1B2C3D4E5F60718");
  EXPECT_EQ(status(), "9F2608A1B2C3D4E5F60718");
  // Only the callback's name reaches the status for a batch, whereas the single exchange above
  // shows the answer itself.
  console->onReturnVovodBatchExchangeApduResult({{"1", "9000"}});
  EXPECT_EQ(status(), "onReturnVovodBatchExchangeApduResult");
}

// The data sent with the power-on depend only on the selected segment. With none selected the call
// still goes out, with empty data, which leaves the recorded line ending in a space.
TEST_F(RezUzovaChipTest, TheFieldPowersOnWithTheDataOfTheCardType) {
  struct Case {
    int segment;
    const char* data;
  } cases[] = {{0, "010100FFFF0100"}, {1, "0100"}, {-1, ""}};
  for (const auto& c : cases) {
    selectNfcType(c.segment);
    driver.tap("Power On NFC");
    EXPECT_EQ(status(), "Power on NFC ...");
    EXPECT_EQ(newCalls(), (Calls{std::string("powerOnNfc ") + c.data})) << c.segment;
  }
  driver.tap("Power Off NFC");
  EXPECT_EQ(status(), "Power off NFC ...");
  EXPECT_EQ(newCalls(), (Calls{"powerOffNfc"}));
  // Power-off answers are put above the text already shown instead of replacing it. The seeded
  // line therefore moves down by one line with each of the two answers.
  console->setGeneralText("PowerOnNfc success.");
  console->onReturnPowerOffNfcResult(true);
  EXPECT_EQ(status(), "PowerOffNfc success.\nPowerOnNfc success.");
  console->onReturnPowerOffNfcResult(false);
  EXPECT_EQ(status(), "PowerOffNfc failed.\nPowerOffNfc success.\nPowerOnNfc success.");
}

// Follows tempNfcData from the power-on answer that fills it to the FeliCa read that inserts it.
// The IDm is the 16 characters after the first four of the response, so at least 20 characters are
// needed to replace the stored one.
TEST_F(RezUzovaChipTest, TheIdmOfAPowerOnGoesIntoTheNextFelicaRead) {
  selectNfcType(0);
  driver.tap("NFC Exchange");
  // Without an IDm the command is just its fixed parts, 16 characters, and the recorded length is
  // 8.
  EXPECT_EQ(newCalls(), (Calls{rezUzovaExchangeCall("1006011701018000")})) << "no IDm yet";
  EXPECT_EQ(status(), "NFC Data Exchange ...");

  const std::string idm = "012E4CD38F1A2B3C";
  // The response is 4 + 16 + 2 = 22 characters, matching the length of 11 bytes passed along.
  console->onReturnPowerOnNfcResult(true, "1201" + idm + "0F", 11);
  EXPECT_EQ(status(), "PowerOnNfc success.\nResponse: 1201" + idm + "0F");
  EXPECT_EQ(console->tempNfcData, idm);
  EXPECT_TRUE(logged("IDm: " + idm));
  // 19 characters hold no whole IDm: the last one stays.
  console->onReturnPowerOnNfcResult(false, "1201AAAAAAAAAAAAAAA", 9);
  EXPECT_EQ(status(), "PowerOnNfc failed.\nResponse: 1201AAAAAAAAAAAAAAA");
  EXPECT_EQ(console->tempNfcData, idm);

  driver.tap("NFC Exchange");
  // The IDm goes in after the first two bytes: 2 + 8 + 6 = 16 bytes, which is the value of the
  // leading 0x10 and the length in the log.
  const std::string read = "1006" + idm + "011701018000";
  EXPECT_EQ(newCalls(), (Calls{rezUzovaExchangeCall(read)}));
  EXPECT_TRUE(logged("dataInput: " + read + ", Length: 16"));
}

// Checks the shape of the select command rather than the identifier in it: the five header bytes,
// the total size and the length suffix.
TEST_F(RezUzovaChipTest, TheEmvCardTypeSendsTheContactlessSelect) {
  selectNfcType(1);
  driver.tap("NFC Exchange");
  const Calls calls = newCalls();
  // Has to be an ASSERT, because the lines below index calls[0] and would read past an empty list.
  ASSERT_EQ(calls.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
  // last header byte, 07, announces the seven identifier bytes: 5 + 7 = 12 bytes, or 24
  // characters.
  EXPECT_EQ(calls[0].rfind("nfcDataExchange 00a4040007", 0), 0u) << calls[0];
  EXPECT_EQ(calls[0].size(), std::string("nfcDataExchange ").size() + 24 + 3) << "7 bytes of identifier, |12";
  EXPECT_EQ(calls[0].substr(calls[0].size() - 3), "|12");
  EXPECT_TRUE(logged("EMV Select Application Command"));
  selectNfcType(-1);
  driver.tap("NFC Exchange");
  // With no card type the exchange is still sent, with an empty command and length 0.
  EXPECT_EQ(newCalls(), (Calls{"nfcDataExchange |0"}));
}

// Only status 0 keeps the earlier text and adds the data below it. The other statuses replace the
// text and ignore the data, and a status above 2 gets the catch-all text.
TEST_F(RezUzovaChipTest, NfcDataAnswersByStatus) {
  struct Case {
    int status;
    std::string shown;
  } cases[] = {{0, "before\nSuccess - Data: 9000\nLength: 2"},
               {1, "NotYetPowerOn"},
               {2, "NoResponse"},
               {3, "Unhandled status"}};
  for (const auto& c : cases) {
    // Seeded again in each round, because the previous status may have overwritten it.
    console->setGeneralText("before");
    console->onReturnNfcDataResult(c.status, "9000", 2);
    EXPECT_EQ(status(), c.shown) << c.status;
  }
}

// The eight hex digits from character 28 give the amount as (value - 350) / 10: 0x15E is 350 and
// gives 0.00, 0 gives -35.00, and 0x3E8 is 1000 and gives 65.00. An entry is written only for the
// FeliCa segment and at least 36 characters, and it goes above the older log text.
TEST_F(RezUzovaChipTest, AFelicaAnswerOf36CharactersShowsItsAmountOnTop) {
  struct Case {
    int segment;
    std::string data;
    std::string top;  // "" : the log stays as it was
  } cases[] = {
      {0, felicaAnswer("0000015E", 36), "Amount: $0.00\nAmountHexVal: 0000015E\nolder entry\n"},
      {0, felicaAnswer("00000000", 40), "Amount: $-35.00\nAmountHexVal: 00000000\nolder entry\n"},
      {0, felicaAnswer("000003E8", 36), "Amount: $65.00\nAmountHexVal: 000003E8\nolder entry\n"},
      {0, felicaAnswer("0000015E", 35), ""},
      {1, felicaAnswer("0000015E", 36), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    selectNfcType(c.segment);
    console->txtDebugMessage->setText("older entry\n");
    console->onReturnNfcDataResult(0, c.data, static_cast<int>(c.data.size() / 2));
    EXPECT_EQ(debugLog(), c.top.empty() ? "older entry\n" : c.top);
  }
}

// The sequence holds nine commands, and each is sent only when an answer to the previous step
// arrives. The power-on answer releases the first, the eight data answers in the loop the rest.
// The commands carry their own fixed IDm, so tempNfcData plays no part.
TEST_F(RezUzovaChipTest, TheFelicaSequenceSendsFromTheEndOfItsListOnePerAnswer) {
  // FeliCa is selected so that the 36-character answers below would show an amount if the sequence
  // did not suppress it.
  selectNfcType(0);
  driver.tap("FeliCa Sequence");
  EXPECT_TRUE(console->isRunningFelicaCommandSequence);
  EXPECT_EQ(newCalls(), (Calls{"readFelicaCardData FFFF00010F09010F090280008001"}));
  EXPECT_EQ(debugLog().rfind("****** Start date: ", 0), 0u) << "the timer started";

  // A power-on answer is not shown: the timer and the first command follow it.
  console->setGeneralText("before");
  // Outside a sequence this response is long enough to store an IDm and would be shown; here both
  // must stay away.
  console->onReturnPowerOnNfcResult(true, "1201012E4CD38F1A2B3C0F", 11);
  EXPECT_TRUE(newCalls().empty()) << "after the callback has returned";
  // The first command is put off until the callback has returned, so it appears only once the
  // pending work has run.
  env.runUntilIdle();
  EXPECT_EQ(status(), "before");
  EXPECT_EQ(console->tempNfcData, "");
  EXPECT_EQ(newCalls(), (Calls{rezUzovaExchangeCall(kRezUzovaRead3Blocks)}));
  // The logged count still includes the command being sent, so the first of nine reads 9.
  EXPECT_TRUE(logged("---------- Remain command: 9 ----------"));

  const std::string later[] = {kRezUzovaRead3Blocks,  kRezUzovaRead10Blocks,    kRezUzovaRead10Blocks,
                               kRezUzovaRead10Blocks, kRezUzovaRead10Blocks,    kRezUzovaRequestResponse,
                               kRezUzovaRead10Blocks, kRezUzovaRead10Blocks};
  for (const auto& command : later) {
    console->onReturnNfcDataResult(0, felicaAnswer("0000015E", 36), 18);
    // Unlike the power-on answer, a data answer sends the next command before its callback
    // returns, so nothing has to be run in between.
    EXPECT_EQ(newCalls(), (Calls{rezUzovaExchangeCall(command)}));
  }
  EXPECT_EQ(debugLog().find("Amount:"), std::string::npos) << "no amount while it runs";

  // The list is empty; the flag stays on until the single read.
  for (int answer = 1; answer <= 2; ++answer) {
    // An answer's status and data do not matter to the sequence: even "no response" with empty
    // data moves it on. With the list empty, each further answer logs the finishing line once more
    // and sends nothing.
    console->onReturnNfcDataResult(2, "", 0);
    EXPECT_TRUE(newCalls().empty());
    EXPECT_EQ(std::count(consoleLines.begin(), consoleLines.end(), "Finished all Felica Command Sequence"), answer);
  }
  EXPECT_TRUE(console->isRunningFelicaCommandSequence);

  driver.tap("Read FeliCa Data");
  // This flag decides how later answers are treated, so the single read has to turn it off for
  // them to be handled as ordinary data again.
  EXPECT_FALSE(console->isRunningFelicaCommandSequence);
  const std::string single = "FFFF000512081608500856089008010F090580008001800280038004";
  EXPECT_EQ(newCalls(), (Calls{"readFelicaCardData " + single}));
  EXPECT_TRUE(logged("dataInput: " + single));
  console->onReturnNfcDataResult(0, "9000", 2);
  EXPECT_TRUE(newCalls().empty());
}

// The same callback has two roles: while the sequence runs it sends the next command at once, and
// after a single read it prints the elapsed time instead.
TEST_F(RezUzovaChipTest, TheFelicaCardDataAnswerFeedsTheSequenceOrPrintsTheTimer) {
  driver.tap("FeliCa Sequence");
  // Drops the card read the button itself sent, so that the next check sees only the command
  // caused by the answer.
  newCalls();
  console->onReturnFelicaCardDataResult(0, "");
  EXPECT_EQ(newCalls(), (Calls{rezUzovaExchangeCall(kRezUzovaRead3Blocks)}));

  driver.tap("Read FeliCa Data");
  newCalls();
  // Virtual time moves only here, which makes the printed duration exactly 2.000s.
  env.advance(2);
  console->onReturnFelicaCardDataResult(0, "0102");
  EXPECT_TRUE(newCalls().empty());
  EXPECT_NE(debugLog().find("****** Duration: 2.000s ******"), std::string::npos) << debugLog();
}

// Two answers take two of the nine commands, leaving seven. The second press must start from a
// fresh list: appending would give 16 and would send old commands again.
TEST_F(RezUzovaChipTest, PressingTheSequenceAgainRefillsTheList) {
  driver.tap("FeliCa Sequence");
  console->onReturnNfcDataResult(0, "", 0);
  console->onReturnNfcDataResult(0, "", 0);
  EXPECT_EQ(console->felicaCommandSequence.size(), 7u);
  driver.tap("FeliCa Sequence");
  EXPECT_EQ(console->felicaCommandSequence.size(), 9u);
}

}  // namespace
