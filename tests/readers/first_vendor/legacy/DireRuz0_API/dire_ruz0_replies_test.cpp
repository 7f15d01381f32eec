// The pad's replies and requests as the core reports them: cards, the
// application list, transaction results, display texts, PIN results, the
// amount dialogue, device information, amounts typed on the pad, keys,
// phone numbers, the printer and the firmware answer.
#include <gtest/gtest.h>

#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"

namespace {

using F = DireRuz0CmdFields;
using Firmware = sim::OldPadFirmware;

// Each test here starts with a connected pad. The tests then either raise frames as if the pad had
// sent them, or call the core and let the simulated pad answer, and compare the delegate's calls,
// written out as text, in order.
class DireRuz0RepliesTest : public DireRuz0Test {
 protected:
  void SetUp() override {
    DireRuz0Test::SetUp();
    connectPad();
  }
};

TEST_F(DireRuz0RepliesTest, ASwipedCardLosesTheHolderNameAndTrackLengthsAndKeepsThreeServiceDigits) {
  core->checkCard();
  settle(0.5);
  Firmware::Card card;
  card.serviceCode = "201";
  pad->firmware().swipe(card, Firmware::CardFormat::Enciphered60);
  const Calls calls = callsAfter(1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].rfind("checkCard 39 ", 0), 0u) << calls[0];
  // The prefix "checkCard 39 " is 13 characters long, so the JSON starts at index 13. The
  // assertion on the prefix comes first because the parse result is dereferenced without a check.
  const platform::Value data = *platform::parseJson(calls[0].substr(13));
  for (const char* gone : {"cardHolderName", "track1length", "track2length", "track3length"}) {
    EXPECT_FALSE(data.contains(gone)) << gone;
  }
  EXPECT_EQ(data["serviceCode"], "201") << "the card's 0201";
  // A 19-digit number keeps its first six and last four digits, and the nine between them become
  // X.
  EXPECT_EQ(data["maskedPAN"], "622202XXXXXXXXX0123");
  EXPECT_EQ(data["expiryDate"], "4912");
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
}

TEST_F(DireRuz0RepliesTest, CheckCardStatusesOtherThanASwipe) {
  // The replies share their leading 01 01, and the third byte picks the outcome: 01 gives 36, 06
  // gives 40, 0A cancels, and 08 is unknown. Status 04 brings one more byte, the card format, and
  // 77 is not a supported one.
  const struct {
    Bytes reply;
    const char* call;
  } cases[] = {
      {{0x01, 0x01, 0x01}, "checkCard 36 null"},
      {{0x01, 0x01, 0x06}, "checkCard 40 null"},
      {{0x01, 0x01, 0x0A}, "cancelCheckCard YES"},
      {{0x01, 0x01, 0x08}, "error 56 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 2"},
      {{0x01, 0x01, 0x04, 0x77}, "error 54 GlobalEmvEnum_ErrorType_CommError - Card format is not support, please update API."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    delegate->clear();
    // The replies carry the same leading pair, so the recorded piece number is put back before
    // each one. No case then depends on what the one before left in the record.
    record->set(&F::currCmdPieceNum, -10000);
    pad->firmware().raise(0x7B, c.reply);
    EXPECT_EQ(settle(0.2), (Calls{c.call}));
  }
}

TEST_F(DireRuz0RepliesTest, TheApplicationListOpensWithAnEntryWithoutNameAndNamesAreCutAtForty) {
  // The second name has 45 letters, five over the limit, so the cut shows in the reported list.
  pad->firmware().setApplications({"VISA CREDIT", std::string(45, 'A')});
  pad->firmware().insertCard();
  core->startEmv(33);
  const Calls calls = callsAfter(1);
  EXPECT_EQ(calls, (Calls{"selectApplication [\"VISA CREDIT\",\"" + std::string(40, 'A') + "\"]"}));
  // Three entries for two names: the nameless opening entry is counted here but left out of the
  // list the delegate gets.
  EXPECT_EQ(record->get(&F::numOfApplicationList), 3);
  delegate->clear();
  core->selectApplication(1);
  // The pad takes the PIN itself and asks to go online.
  EXPECT_EQ(callsAfter(2)[0], "pin 164  ");
  // The caller's index 1 goes out as 02. The delegate's list leaves out the nameless first entry,
  // so the pad's numbering runs one ahead of it.
  EXPECT_EQ(pad->firmware().heardData(0x06), (std::vector<Bytes>{{0x02}}));
  delegate->clear();
  // Index 0 was valid a moment ago. A choice uses up the list, so a second choice is refused as
  // out of range, and the error names command 06.
  core->selectApplication(0);
  EXPECT_EQ(settle(0.2), (Calls{"error 47 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange 06"}))
      << "the list is spent";
}

TEST_F(DireRuz0RepliesTest, AnApplicationListWithAMissingEntryWaitsTwoSecondsForIt) {
  // No request was made by the core, so the record is told by hand which command is running. The
  // time-out error takes the name Start EMV from it.
  record->set(&F::currCmdName, std::string("kCmdSet_StartEMV_0x86"));
  // The third byte is the number of entries and the fourth the entry's own number: entries 1 and 3
  // of 3 arrive, and entry 2 never does.
  pad->firmware().raise(0x07, {0x01, 0x01, 0x03, 0x01});
  pad->firmware().raise(0x07, {0x01, 0x01, 0x03, 0x03, 'X', 0x00});
  // The clock is read after the last entry has been raised, so the two seconds are measured from
  // there, in the environment's own time.
  const double start = env.now();
  waitFor([&] { return !delegate->calls().empty(); }, 5);
  EXPECT_NEAR(env.now() - start, 2.0, 0.1);
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond: Start EMV fails: the pad did not answer"}));
}

TEST_F(DireRuz0RepliesTest, TransactionResultsArriveLaterWithAnEmptyDictionary) {
  pad->firmware().raise(0x11, {0x08, 0x00});
  // An empty list after 0.1 s shows that the result is held back; the next 0.2 s take the clock
  // past its delay. Without this first look, a result reported at once would pass too.
  EXPECT_TRUE(settle(0.1).empty()) << "0.2 s later";
  EXPECT_EQ(settle(0.2), (Calls{"transaction 72 {}"}));
  delegate->clear();
  pad->firmware().raise(0x11, {0x09, 0x00});
  EXPECT_EQ(settle(0.5), (Calls{"error 56 GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result (09)"}));
}

TEST_F(DireRuz0RepliesTest, DisplayCodesByTheirTable) {
  // Eleven codes lead to nine calls, so two of them, 30 included, show nothing. The calls are
  // compared in the order the codes were raised.
  for (std::uint8_t code : {2, 9, 23, 24, 25, 27, 31, 33, 200, 1, 30}) pad->firmware().raise(0x21, {code});
  EXPECT_EQ(settle(), (Calls{"display 98", "display 105", "display 119", "display 120", "display 121", "display 124",
                             "display 123", "display 125", "display 120"}));
  // Code 30 changes nothing, not even the state.
  core->updateControllerState(DireRuz0Controller::kStateWaitingForResponse);
  // The state is set to waiting beforehand so that a change made by code 30 would show; from idle,
  // a fall back to idle would go unseen.
  pad->firmware().raise(0x21, {30});
  settle(0.2);
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateWaitingForResponse);
}

TEST_F(DireRuz0RepliesTest, PinResultsAndTheirUnknownStatuses) {
  // Nineteen bytes: status 00 for a PIN entered, eight bytes of PIN block, then ten bytes of key
  // serial number. The delegate gets the last two as separate hex strings.
  const Bytes block = hex("001A2B3C4D5E6F7081FFFF9876543210E00001");
  pad->firmware().raise(0x33, {0xF8});
  pad->firmware().raise(0x33, {0x10});
  pad->firmware().raise(0x71, block);
  pad->firmware().raise(0x71, {0xE4});
  pad->firmware().raise(0x71, {0x7F});
  // Five frames give seven calls, because an unknown status is reported twice: as an error naming
  // command and status, such as 33-10, and then as PIN result 165, so that the entry ends for the
  // caller as well.
  EXPECT_EQ(settle(), (Calls{"pin 164  ", "error 56 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 33-10",
                             "pin 165  ", "pin 164 1A2B3C4D5E6F7081 FFFF9876543210E00001", "pin 169  ",
                             "error 56 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 71-7F", "pin 165  "}));
}

TEST_F(DireRuz0RepliesTest, APinEnteredWithoutRoomForItsBlockIsALengthErrorAndACancelledEntry) {
  // Status 00 says a PIN was entered, but 11 bytes follow it where the block and its key serial
  // number take 8 + 10 = 18.
  pad->firmware().raise(0x71, Bytes(12, 0x00));
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 71", "pin 165  "}));
}

TEST_F(DireRuz0RepliesTest, ThePadAsksForTheAmountOnceAndAPresetAmountAnswersAtOnceWithItsCharacters) {
  // The pad repeats its question before any amount is given; the delegate must hear it once, or
  // the user would be asked twice.
  pad->firmware().raise(0x05, {0x01});
  pad->firmware().raise(0x05, {0x01});
  EXPECT_EQ(settle(), (Calls{"requestSetAmount"}));

  // The amount given first: kept, then sent when the pad asks (format 1:
  // with the currency characters), and confirmed 0.3 s later.
  delegate->clear();
  // The first half left a question open and its command noted as the last received. Both are
  // cleared so that the preset amount starts from a fresh exchange.
  core->resetDireRuz0Controller();
  record->set(&F::currReceivedCmdName, std::string());
  ASSERT_TRUE(core->setAmount("10.00", std::nullopt, "156", 88, platform::Value{126}));
  const Calls calls = callsAfter(2);
  // No requestSetAmount is among the calls: the preset answers the pad in the application's place.
  EXPECT_EQ(calls, (Calls{"amountConfirmed YES", "confirmAmount"}));
  // The amount 10.00 travels as 1000 minor units in twelve digits, the absent cashback as twelve
  // zeros, and currency 156 padded to the four digits 0156.
  const Bytes base = hex("000000001000" "000000000000" "0156" "04");
  Bytes withCharacters = base;
  for (std::uint8_t b : hex("02" "01" "0000E03F1002080204020402FC3F0000")) withCharacters.push_back(b);
  EXPECT_EQ(pad->firmware().heardData(0x7C), (std::vector<Bytes>{{0x10}}));
  EXPECT_EQ(pad->firmware().heardData(0x04), (std::vector<Bytes>{withCharacters}));
  EXPECT_TRUE(record->get(&F::presetAmountCmdData).empty()) << "the preset is spent";
}

TEST_F(DireRuz0RepliesTest, RequestsOfTheTransactionFlow) {
  // Eight frames, eight calls in the same order: 0B asks for the PIN, 23 clears the display, 32
  // waits for a card, 35 asks to insert it, 25 is the final confirmation and 0D asks about
  // connectivity. Then 87 is a device error, and 30 with 01 an amount not confirmed.
  for (std::uint8_t cmd : {0x0B, 0x23, 0x32, 0x35, 0x25, 0x0D}) pad->firmware().raise(cmd, {});
  pad->firmware().raise(0x87, {});
  pad->firmware().raise(0x30, {0x01});
  EXPECT_EQ(settle(), (Calls{"requestPin", "clearDisplay", "waitingForCard", "insertCard", "finalConfirm",
                             "requestConnectivity", "error 56 GlobalEmvEnum_ErrorType_DeviceError 87",
                             "amountConfirmed NO"}));
}

TEST_F(DireRuz0RepliesTest, AVerifyIdRequestCarriesItsDataAndLeavesNothingBehind) {
  pad->firmware().raise(0x45, {0x9F, 0x34, 0x01, 0x42});
  pad->firmware().raise(0x1D, {});
  EXPECT_EQ(settle(), (Calls{"verifyID 9F340142"}));
  // The data of command 45 must be gone from the record once handed on, or they could turn up in a
  // later exchange.
  EXPECT_EQ(record->get(&F::tlvHexString), "");
}

TEST_F(DireRuz0RepliesTest, DeviceInformationOfTwelveBytes) {
  // Versions are pairs of bytes, the second written with two digits: 1, 0 is hardware 1.00; 2, 3
  // is boot loader 2.03; 4, 5 is firmware 4.05. Twelve bytes is the shortest answer taken.
  pad->firmware().raise(0x09, {0x00, 0x17, 1, 0, 2, 3, 4, 5, 0, 0, 0x3D, 0x09});
  EXPECT_EQ(callsAfter(1), (Calls{"deviceInfo"}));
  const platform::Value expected{{"firmwareVersion", "4.05"},
                                 {"bootLoaderVersion", "2.03"},
                                 {"isUsbConnected", false},
                                 {"isCharging", false},
                                 {"batteryLevel", "3.696"},
                                 {"batteryPercentage", "30"},
                                 {"hardwareVersion", "1.00"},
                                 {"isSupportedTrack1", false},
                                 {"isSupportedTrack2", true},
                                 {"isSupportedTrack3", true},
                                 {"productID", ""},
                                 {"pinKsn", ""},
                                 {"emvKsn", ""},
                                 {"trackKsn", ""}};
  // The whole dictionary is compared: fields that a twelve-byte answer has no room for, such as
  // the product ID and key serial numbers, are present as empty strings, not left out.
  EXPECT_EQ(delegate->deviceInfo, expected);
}

TEST_F(DireRuz0RepliesTest, KeySerialNumbersOfDeviceInformationFollowTheirAnnouncedLengths) {
  // The first length byte (17) announces 10 bytes but the data end at byte
  // 20: no PIN key serial number, and the next length would be at 28.
  Bytes info = {0x00, 0x0C, 1, 0, 2, 3, 4, 5, 0, 1, 0x3D, 0x09, 0x03, 0x02, 0x0A, 0x0B, 0x0C, 10, 0xAA, 0xBB, 0xCC};
  pad->firmware().raise(0x09, info);
  callsAfter(1);
  EXPECT_EQ(delegate->deviceInfo["pinKsn"], "");
  EXPECT_EQ(delegate->deviceInfo["emvKsn"], "");
  EXPECT_EQ(delegate->deviceInfo["firmwareVersion"], "4.05.0A0B0C");
  EXPECT_EQ(delegate->deviceInfo["productID"], "0302");
  EXPECT_EQ(delegate->deviceInfo["batteryPercentage"], "") << "charging";
  EXPECT_EQ(delegate->deviceInfo["isSupportedTrack3"], false);

  // The pad's own answer, with its three key serial numbers.
  delegate->clear();
  core->getDeviceInfo();
  callsAfter(1);
  EXPECT_EQ(delegate->deviceInfo["pinKsn"], "FFFF9876543210E00001");
  EXPECT_EQ(delegate->deviceInfo["trackKsn"], "FFFF9876543210E00003");
  EXPECT_EQ(delegate->deviceInfo["firmwareVersion"], "3.34.0A0B0C");
}

TEST_F(DireRuz0RepliesTest, TwoDeviceInformationRepliesCloseTogetherGiveOneReportOfTheSecond) {
  pad->firmware().raise(0x09, {0x00, 0x17, 1, 0, 2, 3, 4, 5, 0, 0, 0x3D, 0x09});
  // The report must still be pending after 0.3 s. The second reply then takes the place of the
  // first, which is why one call is expected and it carries 6.07.
  settle(0.3);
  pad->firmware().raise(0x09, {0x00, 0x17, 1, 0, 2, 3, 6, 7, 0, 0, 0x3D, 0x09});
  EXPECT_EQ(settle(1), (Calls{"deviceInfo"}));
  EXPECT_EQ(delegate->deviceInfo["firmwareVersion"], "6.07");
  delegate->clear();
  // Eleven bytes are one short of the minimum, so the reply is refused as a length error and no
  // device information is reported.
  pad->firmware().raise(0x09, Bytes(11, 0x00));
  EXPECT_EQ(settle(1), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 09-1"}));
}

TEST_F(DireRuz0RepliesTest, AnErrorBeforeTheDeviceInformationIsReportedDropsIt) {
  pad->firmware().raise(0x09, {0x00, 0x17, 1, 0, 2, 3, 4, 5, 0, 0, 0x3D, 0x09});
  // This unknown result arrives while the report is still pending. The error is all the delegate
  // hears, even after a full second.
  pad->firmware().raise(0x11, {0x0F});
  EXPECT_EQ(settle(1), (Calls{"error 56 GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result (0F)"}));
}

TEST_F(DireRuz0RepliesTest, AChipTransactionWithThePinOnThePadToTheOnlineResult) {
  pad->firmware().insertCard();
  core->startEmv(33);
  // The pad asks for the PIN, then has the phone show that it goes online.
  const Calls asked = callsAfter(3);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], "pin 164  ");
  EXPECT_EQ(asked[1], "display 120");
  // Tag 5A with length 0A: the 19 digits of the card number are filled up with an F to make ten
  // bytes. More data follow, so the prefix alone is compared.
  EXPECT_EQ(asked[2].rfind("online 5A0A6222021234567890123F", 0), 0u) << asked[2];
  delegate->clear();
  core->sendOnlineProcessResult("8A023030");
  // The batch data end with the server's answer as it was sent, 8A with its two bytes 3030, after
  // the pad's own 9F34 entry.
  EXPECT_EQ(callsAfter(3), (Calls{"batchData 9F34034203008A023030", "clearDisplay", "transaction 71 {}"}));
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
}

TEST_F(DireRuz0RepliesTest, AmountsTypedOnThePad) {
  // A guard for the 999 case below: the code has to be missing from the currency table, which -1
  // stands for, or the refusal would not be tested.
  ASSERT_EQ(GA_GenericAudioController::getCurrencyMinorUnitByCurrencyCode(999), -1);
  // Two bytes of currency and six of amount; with two decimals 2580 becomes 25.80. No cashback is
  // sent, and it is reported as 0.00.
  pad->firmware().raise(0x57, hex("0156000000002580"));
  pad->firmware().raise(0x57, hex("0392000000005080"));
  // Currency 048 has three decimals, so 12345 becomes 12.345. Six further bytes hold the cashback,
  // and 100 becomes 0.100.
  pad->firmware().raise(0x57, hex("0048000000012345000000000100"));
  pad->firmware().raise(0x57, hex("0999000000005080"));
  pad->firmware().raise(0x57, hex("01560000"));
  EXPECT_EQ(settle(),
            (Calls{"amountDict {\"amount\":\"25.80\",\"cashback\":\"0.00\",\"currencyCode\":\"156\"}",
                   "amountDict {\"amount\":\"000000005080.\",\"cashback\":\"0\",\"currencyCode\":\"392\"}",
                   "amountDict {\"amount\":\"12.345\",\"cashback\":\"0.100\",\"currencyCode\":\"048\"}",
                   "error 45 GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '999'.",
                   "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 57"}));
}

TEST_F(DireRuz0RepliesTest, SessionKeyResults) {
  const struct {
    Bytes reply;
    const char* call;
  } cases[] = {
      {hex("A80000000000"), "sessionKey YES"},
      {hex("A80000000001"), "sessionKey NO"},
      {hex("A800000000"), "sessionKey NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    delegate->clear();
    // The pad's answer to command 90 is scripted before the request goes out, so each case gets
    // its own frame 91.
    pad->firmware().replyTo(0x90, {Firmware::frame(0x91, c.reply)});
    core->injectSessionKey(platform::Value{{"index", 1}, {"encSK", "00112233445566778899AABBCCDDEEFF"}, {"kcv", "ABCDEF"}});
    EXPECT_EQ(settle(), (Calls{c.call}));
  }
  // The 14 before the index is 20 in decimal, which matches what follows it: one byte of index,
  // sixteen of key and three of check value.
  EXPECT_EQ(pad->firmware().heardData(0x90).front(),
            hex("10A800010114" "01" "00112233445566778899AABBCCDDEEFF" "ABCDEF"));
}

TEST_F(DireRuz0RepliesTest, PhoneNumbersTypedOnThePad) {
  // After status 00 the digits come as ASCII, so 31 33 38 reads 138. E3 and E1 are statuses
  // without a number, and a frame without even a status is a length error.
  pad->firmware().raise(0x73, {0x00, 0x31, 0x33, 0x38});
  pad->firmware().raise(0x73, {0xE3});
  pad->firmware().raise(0x73, {0xE1});
  pad->firmware().raise(0x73, {});
  EXPECT_EQ(settle(), (Calls{"phone 180 138", "phone 183 ", "phone 181 ",
                             "error 54 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 73-1"}));
}

TEST_F(DireRuz0RepliesTest, APrinterOutOfPaperAtTheLastChunkIsReportedOnce) {
  pad->firmware().setPrinterStatus(0x01);
  // 600 bytes make three chunks, so an index still at 1 afterwards shows that nothing went out
  // after the refused first chunk.
  core->sendPrinterData(Bytes(600, 0x41));
  settle(2);
  // Chunk 1 was answered with status 1: printing stops there.
  const Calls calls = delegate->calls();
  EXPECT_EQ(calls, (Calls{"printer 173"}));
  EXPECT_EQ(record->get(&F::currSendPrinterSplittedDataIndex), 1);

  // Status 1 for piece 3 of 3, the piece last sent.
  delegate->clear();
  // The index is set by hand because the print above stopped at chunk 1 and never reached the last
  // one.
  record->set(&F::currSendPrinterSplittedDataIndex, 3);
  pad->firmware().raise(0x5F, {0x03, 0x03, 0x01});
  EXPECT_EQ(settle(), (Calls{"printer 173"}));
}

// Out of paper counts for the chunk being printed or for the receipt's
// last chunk; a late status of any other chunk changes nothing.
TEST_F(DireRuz0RepliesTest, OutOfPaperOnlyForTheChunkBeingPrintedOrTheLast) {
  const struct {
    const char* what;
    int index;  // the chunk being printed
    // The number of chunks, the chunk the status is about, and the status, where 01 is out of
    // paper.
    Bytes reply;
    Calls calls;
    // A report for the current chunk takes the index from 2 back to 1, while one for the last
    // chunk, ahead of the current one, leaves it at 2.
    int indexAfter;
  } cases[] = {
      {"an earlier chunk", 2, {0x03, 0x01, 0x01}, {}, 2},
      {"a later chunk, not the last", 1, {0x03, 0x02, 0x01}, {}, 1},
      {"the chunk being printed", 2, {0x03, 0x02, 0x01}, {"printer 173"}, 1},
      {"the last chunk", 2, {0x03, 0x03, 0x01}, {"printer 173"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    delegate->clear();
    record->set(&F::currSendPrinterSplittedDataIndex, c.index);
    pad->firmware().raise(0x5F, c.reply);
    EXPECT_EQ(settle(0.2), c.calls);
    EXPECT_EQ(record->get(&F::currSendPrinterSplittedDataIndex), c.indexAfter);
  }
}

TEST_F(DireRuz0RepliesTest, ALateOutOfPaperOfAPrintedChunkLeavesTheReceiptPrinting) {
  pad->firmware().replyTo(0x5E, {});  // the pad's statuses come from the test
  core->sendPrinterData(Bytes(600, 0x41));  // three chunks
  settle(0.2);
  pad->firmware().raise(0x5F, {0x03, 0x01, 0x00});  // chunk 1 printed: chunk 2 goes out
  settle(0.2);
  // If this late status moved the index, the one for chunk 2 that follows would no longer match
  // the chunk being printed, and chunk 3 would stay unsent.
  pad->firmware().raise(0x5F, {0x03, 0x01, 0x01});  // chunk 1 again, out of paper
  settle(0.2);
  pad->firmware().raise(0x5F, {0x03, 0x02, 0x00});  // chunk 2 printed: chunk 3 goes out
  EXPECT_TRUE(settle(0.2).empty());
  std::vector<int> chunks;
  // The third byte of each print frame is the chunk's number, so the list shows each chunk sent
  // once and in order.
  for (const Bytes& data : pad->firmware().heardData(0x5E)) chunks.push_back(data.at(2));
  EXPECT_EQ(chunks, (std::vector<int>{1, 2, 3}));
}

TEST_F(DireRuz0RepliesTest, TerminalSettingsStatusesByTheirTables) {
  // The same status means different things for the two commands: 02 is 176 for a read (49) but 178
  // for an update (47), and 03 is 179 against 176. A successful read hands on the bytes after its
  // status as hex.
  const struct {
    std::uint8_t cmd;
    Bytes reply;
    const char* call;
  } cases[] = {
      {0x49, {0x00, 0x9F, 0x1A}, "readSetting 175 9F1A"}, {0x49, {0x02}, "readSetting 176 "},
      {0x49, {0x03}, "readSetting 179 "},                 {0x47, {0x02}, "updateSetting 178"},
      {0x47, {0x03}, "updateSetting 176"},                {0x47, {0x90}, "updateSetting 176"},
  };
  for (const auto& c : cases) pad->firmware().raise(c.cmd, c.reply);
  Calls expected;
  for (const auto& c : cases) expected.push_back(c.call);
  EXPECT_EQ(settle(), expected);
}

TEST_F(DireRuz0RepliesTest, TheFirmwareAnswerCarriesItsVersionInBytesSixAndSeven) {
  pad->firmware().raise(0x51, {0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02});
  EXPECT_EQ(settle(), (Calls{"connected", "connectedWith peripheral"}));
  // Bytes 6 and 7, counted from 0, are 01 and 02. Both parts keep two digits here, unlike the
  // device information, which would write 1.02.
  EXPECT_EQ(core->unifiedDeviceInfoDict()["firmwareVersion"], "01.02");
  delegate->clear();
  // An answer too short to hold a version still counts as a connection. Version and command format
  // become "0", so the 01.02 from the earlier answer does not linger.
  pad->firmware().raise(0x51, {0x01, 0x80, 0x00});
  EXPECT_EQ(settle(), (Calls{"connected", "connectedWith peripheral"}));
  EXPECT_EQ(core->unifiedDeviceInfoDict()["firmwareVersion"], "0");
  EXPECT_EQ(core->unifiedDeviceInfoDict()["commandFormat"], "0");
}

}  // namespace
