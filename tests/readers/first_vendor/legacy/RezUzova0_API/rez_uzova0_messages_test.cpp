// Card reading and the EMV transaction as the reader reports them: the
// check-card result, the application list, the reader's requests, display
// texts, the transaction result, referral, FID 61 data and EMV card data.
#include <gtest/gtest.h>

#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_card_flow.h"

namespace {

using Bytes = platform::bytes::Bytes;
using Calls = std::vector<std::string>;
using RezMessagesTest = RezCoreTest;

// The card check taken by the reader, then its result with this data.
class RezCheckCardTest : public RezCoreTest {
 protected:
  // The card is presented once the host waits for it.
  void checkCardThenResult(const Bytes& result) {
    // The result is raised only after `waitingForCard`, because a 0x7B that belongs to no card
    // check is dropped. A failed ASSERT in here leaves just this helper, and the calling test goes
    // on.
    core->checkCard();
    ASSERT_TRUE(waitFor([&] { return !delegate->calls.empty(); }));
    ASSERT_EQ(delegate->calls, (Calls{"waitingForCard"}));
    firmware().raise({{0x7B, result}});
  }
};

// The status is the first byte of the reader's 0x7B, and the result is the number the delegate is
// given for it.
struct StatusCase {
  std::uint8_t status;
  int result;
};

// The parameter interface is added to the existing fixture, so the parameterised cases share
// `checkCardThenResult` with the plain tests below.
class RezCheckCardStatusTest : public RezCheckCardTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(RezCheckCardStatusTest, StatusGivesItsResult) {
  checkCardThenResult({GetParam().status});
  EXPECT_EQ(callsAfter(2), (Calls{"waitingForCard", "checkCard " + std::to_string(GetParam().result)}));
  // These statuses bring no card data, so the dictionary handed over must be empty.
  EXPECT_EQ(delegate->lastDict, platform::Value::object());
}

// The result is the status plus 35, as in 2 giving 37 and 9 giving 44, except for the exchanged
// pair: 5 gives 41 and 6 gives 40. Statuses 1, 4, 10 and 11 have tests of their own.
INSTANTIATE_TEST_SUITE_P(Statuses, RezCheckCardStatusTest,
                         testing::Values(StatusCase{0, 35}, StatusCase{2, 37}, StatusCase{3, 38},
                                         // 5 and 6 give the global values the other way round.
                                         StatusCase{5, 41}, StatusCase{6, 40}, StatusCase{9, 44}));

// After an inserted card the check stays on record, unlike after the result "no card" in the next
// test, which clears both the command name and the history.
TEST_F(RezCheckCardTest, InsertedCardKeepsTheCommandAndTheHistory) {
  checkCardThenResult({0x01});
  EXPECT_EQ(callsAfter(2), (Calls{"waitingForCard", "checkCard 36"}));
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName), "kCmdSet_CheckCardStatus_0x7A");
  EXPECT_TRUE(inHistory(0x7B, true));
}

TEST_F(RezCheckCardTest, NoCardForgetsTheCommandAndTheHistory) {
  checkCardThenResult({0x00});
  // Waiting for the result first matters: read any earlier, the record would still show the
  // running check.
  ASSERT_EQ(callsAfter(2).size(), 2u);
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName), "");
  EXPECT_FALSE(inHistory(0x7A, false));
}

// The unknown status appears in the error text as two hexadecimal digits, 0x0B as "0B".
TEST_F(RezCheckCardTest, UnknownStatusIsAnError) {
  checkCardThenResult({0x0B});
  EXPECT_EQ(callsAfter(2), (Calls{"waitingForCard",
                                  "error 55 GlobalEmvEnum_ErrorType_CommandNotAvailable - Unknown command status 2-0B"}));
}

TEST_F(RezCheckCardTest, StatusTenIsInvalidInput) {
  checkCardThenResult({0x0A});
  EXPECT_EQ(callsAfter(2), (Calls{"waitingForCard", "error 45 GlobalEmvEnum_ErrorType_InvalidInput"}));
}

// The packet follows the status byte 0x04 directly. The dropped fields are looked up by key, so a
// field that is present but empty would fail as well.
TEST_F(RezCheckCardTest, SwipedCardIsReportedWithoutNameAndLengthsAndWithAThreeDigitServiceCode) {
  Bytes result{0x04};
  const Bytes packet = sim::OldAudioSwipedCard{}.packet();
  result.insert(result.end(), packet.begin(), packet.end());
  checkCardThenResult(result);
  EXPECT_EQ(callsAfter(2), (Calls{"waitingForCard", "checkCard 39"}));
  const platform::Value& card = delegate->lastDict;
  EXPECT_EQ(platform::stringOf(card, "maskedPAN"), "622202XXXXXX0123");
  EXPECT_EQ(platform::stringOf(card, "serviceCode"), "201");
  EXPECT_EQ(platform::stringOf(card, "finalMessage"), "A1B2C3D4");
  for (const char* dropped : {"cardHolderName", "track1length", "track2length", "track3length"}) {
    EXPECT_FALSE(card.contains(dropped)) << dropped;
  }
}

TEST_F(RezCheckCardTest, UndecodableSwipeIsACommunicationError) {
  Bytes result{0x04};
  Bytes packet = sim::OldAudioSwipedCard{}.packet();
  // Flipping the last byte is enough to break the check over the packet. The application then gets
  // the error in place of a card result, not in addition to it.
  packet.back() ^= 0xFF;
  result.insert(result.end(), packet.begin(), packet.end());
  checkCardThenResult(result);
  EXPECT_EQ(callsAfter(2), (Calls{"waitingForCard", "error 54 GlobalEmvEnum_ErrorType_CommError - CRCError"}));
}

// A transaction is running, so the core is not waiting for a card check. The frame is still
// acknowledged to the reader; only the application hears nothing of it.
TEST_F(RezCheckCardTest, ResultOfNoCardCheckIsDropped) {
  startTransaction();
  firmware().raise({{0x7B, {0x00}}});
  runFor(1);
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_EQ(firmware().heardAcks(), (std::vector<std::string>{"F1 7B 00"}));
}

// An application list as the reader sends it: a first piece, then one name
// a piece.
std::vector<sim::OldAudioFirmware::Message> rezApplicationList(const std::vector<std::string>& names) {
  // The total counts the first piece too, so two names make three pieces. Total and piece number
  // are one byte each, which limits a list to 254 names.
  const auto total = static_cast<std::uint8_t>(names.size() + 1);
  std::vector<sim::OldAudioFirmware::Message> pieces{{0x07, {total, 0x01, 0x00}}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Pieces are numbered from 1 and the first one carries no name, so the name at index 0 travels
    // in piece 2.
    Bytes data{total, static_cast<std::uint8_t>(i + 2)};
    data.insert(data.end(), names[i].begin(), names[i].end());
    data.push_back(0x00);
    data.push_back('X');  // nothing after the zero byte is read
    pieces.push_back({0x07, data});
  }
  return pieces;
}

TEST_F(RezMessagesTest, ApplicationListIsReportedAfterItsLastPiece) {
  startTransaction();
  firmware().raise(rezApplicationList({"VISA CREDIT", "UNIONPAY DEBIT"}));
  // The list may only be reported once all three pieces are in, so the time is taken here and the
  // delay measured from it. The tolerance below allows for the wait noticing the last piece a
  // little late.
  ASSERT_TRUE(waitFor([&] { return countInHistory(0x07, true) == 3; }));
  const double last = platform::now();
  ASSERT_EQ(callsAfter(1), (Calls{"selectApplication [\"VISA CREDIT\",\"UNIONPAY DEBIT\"]"}));
  EXPECT_NEAR(delegate->at[0] - last, 0.18, 0.06);
  // The stored number is the reader's count of pieces: 3 for two names.
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::numOfApplicationList), 3);
  EXPECT_TRUE(record()->get(&RezUzova0CmdFields::selectApplicationArray).empty()) << "emptied once delivered";
  // The application counts from 0 and the reader from 1, so choosing index 1, "UNIONPAY DEBIT",
  // sends 0x02.
  core->selectApplication(1);
  ASSERT_TRUE(waitForCommand(0x06));
  EXPECT_EQ(lastHeard(0x06), Bytes{0x02});
}

// Of the fifty letters sent, the first forty are reported and the rest are cut off without an
// error.
TEST_F(RezMessagesTest, ApplicationNameStopsAtFortyCharacters) {
  startTransaction();
  const std::string longName(50, 'A');
  firmware().raise(rezApplicationList({longName}));
  EXPECT_EQ(callsAfter(1), (Calls{"selectApplication [\"" + std::string(40, 'A') + "\"]"}));
}

class RezHighRateMessagesTest : public RezCoreTest {
 protected:
  // The simulated reader answers at this rate, which is what makes the core choose the shorter
  // delay.
  double replyBitRate() const override { return 7350; }
};

// The steps are those of the test at the lower rate, but the list is due 0.15 seconds after the
// last piece instead of 0.18.
TEST_F(RezHighRateMessagesTest, ApplicationListComesSoonerAtTheHighRate) {
  startTransaction();
  firmware().raise(rezApplicationList({"A1", "B2"}));
  ASSERT_TRUE(waitFor([&] { return countInHistory(0x07, true) == 3; }));
  const double last = platform::now();
  ASSERT_EQ(callsAfter(1), (Calls{"selectApplication [\"A1\",\"B2\"]"}));
  EXPECT_NEAR(delegate->at[0] - last, 0.15, 0.06);
}

TEST_F(RezMessagesTest, AmountGivenBeforeAnswersTheReaderAtOnce) {
  const platform::Value amount{{"amount", "12.34"}, {"currencyCode", "156"}, {"transactionType", 88}};
  ASSERT_TRUE(core->setAmount(amount));
  startTransaction();
  firmware().raise({{0x05, {}}});
  ASSERT_TRUE(waitForCommand(0x04));
  // The block is twelve digits of amount in the smallest unit (12.34 gives 1234), twelve of
  // cashback, the currency code padded to 0156, and the type 88 turned into 04.
  EXPECT_EQ(hex(lastHeard(0x04)), "000000001234000000000000015604");
  // Half a second more gives a mistaken `setAmount` request the time to show up.
  runFor(0.5);
  EXPECT_TRUE(delegate->calls.empty()) << "the application is not asked";
}

// With no amount kept, the reader's 0x05 is passed to the application, and the amount given then
// goes straight out. The comma counts as a decimal point and the missing digit is filled up: "1,5"
// becomes 150.
TEST_F(RezMessagesTest, AmountAskedOfTheApplicationIsSentWhenGiven) {
  startTransaction();
  firmware().raise({{0x05, {}}});
  ASSERT_EQ(callsAfter(1), (Calls{"setAmount"}));
  ASSERT_TRUE(core->setAmount(platform::Value{{"amount", "1,5"}, {"currencyCode", "156"}, {"transactionType", 88}}));
  ASSERT_TRUE(waitForCommand(0x04));
  EXPECT_EQ(hex(lastHeard(0x04)), "000000000150000000000000015604");
  EXPECT_EQ(core->presetAmount(), platform::Value::object()) << "sent, not kept";
}

// The five requests are raised together and must arrive in that order. The data of 0x45 is handed
// over as hexadecimal text.
TEST_F(RezMessagesTest, RequestsOfTheReaderReachTheApplication) {
  startTransaction();
  firmware().raise({{0x0B, {}}, {0x81, {}}, {0x0D, {}}, {0x25, {}}, {0x45, {0x01, 0x02}}});
  EXPECT_EQ(callsAfter(5), (Calls{"pinEntry", "terminalTime", "connectivity", "finalConfirm", "verifyID 0102"}));
}

TEST_F(RezMessagesTest, StartWithATimeAnswersTimeAndConnectivityItself) {
  core->startEmv(GlobalEmvEnum_EmvOption_Start, "240506100000");
  // The reader's acknowledgement of the start is awaited, so that the requests raised below do not
  // cross with it.
  ASSERT_TRUE(waitFor([&] { return inHistory(0xF1, true); }));
  // Date and time are sent as plain binary bytes, not as packed digits: year 24 is 0x18 and hour
  // 10 is 0x0A.
  EXPECT_EQ(hex(lastHeard(0x87)), "1000" "180506" "0A0000" "00");
  // The reader asks, one request at a time.
  firmware().raise({{0x81, {}}});
  ASSERT_TRUE(waitForCommand(0x80));
  EXPECT_EQ(hex(lastHeard(0x80)), "180506" "0A0000");
  firmware().raise({{0x0D, {}}});
  ASSERT_TRUE(waitForCommand(0x0C));
  // The connectivity request is answered with 0x00 without asking the application, as the only
  // call seen at the end is the one for the second time request.
  EXPECT_EQ(lastHeard(0x0C), Bytes{0x00});
  // The kept time is used up: a second request is put to the application.
  firmware().raise({{0x81, {}}});
  EXPECT_EQ(callsAfter(1), (Calls{"terminalTime"}));
  EXPECT_EQ(firmware().timesHeard(0x80), 1);
}

// Six codes give only four calls, so two of them are passed over silently. Different codes can
// also share a text, as the repeated 120 shows.
TEST_F(RezMessagesTest, DisplayCodesGiveTheirTexts) {
  startTransaction();
  firmware().raise({{0x21, {31}}, {0x21, {27}}, {0x21, {0}}, {0x21, {30}}, {0x21, {1}}, {0x21, {24}}});
  EXPECT_EQ(callsAfter(4), (Calls{"display 123", "display 124", "display 120", "display 120"}));
}

TEST_F(RezMessagesTest, TransactionResultCodes) {
  startTransaction();
  firmware().raise({{0x11, {20}}});
  // Code 20 is reported as 87 and the same number is kept in the record.
  EXPECT_EQ(callsAfter(1), (Calls{"transaction 87 {}"}));
  EXPECT_EQ(platform::intOf(record()->get(&RezUzova0CmdFields::tempTransactionResultData), "TransactionResult"), 87);
  delegate->clear();
  // The first result ended the transaction, so the unknown code needs a new one. The error text
  // gives the code in hexadecimal, 17 as 11.
  startTransaction();
  firmware().raise({{0x11, {17}}});
  EXPECT_EQ(callsAfter(1), (Calls{"error 56 GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result (11)"}));
}

TEST_F(RezMessagesTest, TransactionResultCarriesTheReceipt) {
  const platform::Value amount{{"amount", "1"}, {"currencyCode", "156"}};
  ASSERT_TRUE(core->setAmount(amount));
  startTransaction();
  // Code 0x00 is reported as 71. The 0x03 after it is the length of the receipt, the three bytes
  // ABCDEF, and the presence of this longer form is what sets `IsNewEmvKernel`.
  firmware().raise({{0x11, {0x00, 0x03, 0xAB, 0xCD, 0xEF}}});
  EXPECT_EQ(callsAfter(1), (Calls{"transaction 71 {}"}));
  const platform::Value stored = record()->get(&RezUzova0CmdFields::tempTransactionResultData);
  EXPECT_TRUE(platform::boolOf(stored, "IsNewEmvKernel"));
  EXPECT_EQ(platform::stringOf(stored, "ReceiptData"), "ABCDEF");
  EXPECT_EQ(core->presetAmount(), platform::Value::object()) << "the transaction is over";
  EXPECT_EQ(core->getRezUzova0ControllerState(), RezUzova0Controller::kStateIdle);
  // A result of one byte: the old kernel, no receipt.
  startTransaction();
  firmware().raise({{0x11, {0x02}}});
  // The calls were not cleared after the first result, so the second one is looked for at the end
  // of the list.
  ASSERT_EQ(callsAfter(2).back(), "transaction 73 {}");
  EXPECT_FALSE(platform::boolOf(record()->get(&RezUzova0CmdFields::tempTransactionResultData), "IsNewEmvKernel"));
}

// FF is removed from the hexadecimal text, not from the bytes. That is why 0F F0, which holds no
// byte FF, still shrinks to 00: the two F in the middle of "0FF0" go.
TEST_F(RezMessagesTest, ReferralLosesEveryFF) {
  startTransaction();
  firmware().raise({{0x1D, {0x0F, 0xF0}}, {0x1D, {0x12, 0xFF, 0x34}}});
  EXPECT_EQ(callsAfter(2), (Calls{"referral 00", "referral 1234"}));
}

TEST_F(RezMessagesTest, CardDataRecordsOfFid61AreUnwrapped) {
  startTransaction();
  const Bytes record61 = sim::OldAudioFirmware::fid61({0xDE, 0xAD, 0xBE, 0xEF});
  // Pieces of five bytes force the core to join the record before unwrapping it. Reversal and
  // batch are unwrapped, while the short data of 0x17 and 0x1B, which is no such record, comes
  // through unchanged.
  firmware().raise(sim::OldAudioFirmware::inPieces(0x19, record61, 5));
  firmware().raise(sim::OldAudioFirmware::inPieces(0x15, record61, 5));
  firmware().raise(sim::OldAudioFirmware::inPieces(0x17, {0x01, 0x02}, 5));
  firmware().raise(sim::OldAudioFirmware::inPieces(0x1B, {0x03}, 5));
  EXPECT_EQ(callsAfter(4), (Calls{"reversal DEADBEEF", "batch DEADBEEF", "transactionLog 0102", "advice 03"}));
}

TEST_F(RezMessagesTest, DamagedFid61RecordDeliversAnErrorAndNoData) {
  startTransaction();
  Bytes damaged = sim::OldAudioFirmware::fid61({0xDE, 0xAD, 0xBE, 0xEF});
  // One flipped bit in the last byte makes the checksum wrong. Each of the three messages must
  // then give exactly one error, and none of its data may reach the application.
  damaged.back() ^= 0x01;
  firmware().raise(sim::OldAudioFirmware::inPieces(0x0F, damaged, 16));
  firmware().raise(sim::OldAudioFirmware::inPieces(0x15, damaged, 16));
  firmware().raise(sim::OldAudioFirmware::inPieces(0x19, damaged, 16));
  EXPECT_EQ(callsAfter(3), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError - Invalid FID 61 checksum",
                                  "error 54 GlobalEmvEnum_ErrorType_CommError - Invalid FID 61 checksum",
                                  "error 54 GlobalEmvEnum_ErrorType_CommError - Invalid FID 61 checksum"}));
}

// The online request takes another command, 0x95, but the same unwrapping: the application gets
// only the inner 1234.
TEST_F(RezMessagesTest, OnlineRequestOfFid61IsUnwrapped) {
  startTransaction();
  firmware().raise(sim::OldAudioFirmware::inPieces(0x95, sim::OldAudioFirmware::fid61({0x12, 0x34}), 3));
  EXPECT_EQ(callsAfter(1), (Calls{"onlineProcess 1234"}));
}

TEST_F(RezMessagesTest, EmvCardDataAndCardNumber) {
  // C4 holds the number with a filler F.
  const Bytes tlv{0xC4, 0x09, 0x62, 0x22, 0x02, 0x12, 0x34, 0x56, 0x78, 0x90, 0x1F};
  // One prepared answer serves both calls, as the data and the number are both asked for with
  // 0x2C; they differ only in what the core passes on. The nine bytes under C4 hold eighteen
  // digits, and without the filler F the number has seventeen.
  firmware().replyTo(0x2C, sim::OldAudioFirmware::inPieces(0x2D, tlv, 6));
  core->getEmvCardData();
  EXPECT_EQ(callsAfter(1), (Calls{"emvCardData " + hex(tlv)}));
  delegate->clear();
  core->getEmvCardNumber();
  EXPECT_EQ(callsAfter(1), (Calls{"emvCardNumber 62220212345678901"}));
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdPieceNum), -10000);
  // An empty answer: an empty number.
  delegate->clear();
  // An answer without data must still end the request: the application gets an empty number, not
  // an error or silence.
  firmware().replyTo(0x2C, {{0x2D, {}}});
  core->getEmvCardNumber();
  EXPECT_EQ(callsAfter(1), (Calls{"emvCardNumber "}));
}

}  // namespace

namespace {

// The reader leading a whole transaction by itself.
class RezCardFlowTest : public RezCoreTest {
 protected:
  // The base set-up has to run first, because it provides the reader whose card flow is borrowed
  // here.
  void SetUp() override {
    RezCoreTest::SetUp();
    flow = &reader->cards();
  }

  // Points into the reader, which owns the flow, so it must not be used once the reader is gone.
  sim::OldAudioCardFlow* flow = nullptr;
};

TEST_F(RezCardFlowTest, ChipCardToItsOnlineResult) {
  sim::OldAudioTestCard card;
  card.chip = true;
  core->checkCard(platform::Value{{"checkCardTimeout", 30}});
  ASSERT_EQ(callsAfter(1), (Calls{"waitingForCard"}));
  flow->insert(card);
  ASSERT_EQ(callsAfter(2), (Calls{"waitingForCard", "checkCard 36"}));
  // Amount and time are both given before the reader asks, so the core answers those requests
  // itself and the next call the application sees is already `pinEntry`.
  ASSERT_TRUE(core->setAmount(platform::Value{{"amount", "25.50"}, {"currencyCode", "156"}, {"transactionType", 88}}));
  core->startEmv(GlobalEmvEnum_EmvOption_Start, "240506100000");
  ASSERT_EQ(callsAfter(3).back(), "pinEntry");
  EXPECT_EQ(flow->lastAmountBlock(), "000000002550000000000000015604");
  core->sendPinEntryResult("123456");
  ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 5; }));
  EXPECT_EQ(flow->lastPin(), "123456");
  EXPECT_EQ(delegate->calls[3], "display 120") << "processing, while the reader is online";
  // The request's data: the FID 61 record unwrapped, tag 70 with the final
  // message.
  const std::string online = delegate->calls[4].substr(std::string("onlineProcess ").size());
  EXPECT_EQ(online, hex(sim::OldAudioCardFlow::chipData(card)));
  // The decoding is nested: the outer record yields tag 70, and its content is decoded again to
  // find the final message.
  const auto tags = GA_GenericAudioController::decodeTlv(GA_GenericAudioController::decodeTlv(online)["70"]);
  EXPECT_EQ(tags.at("finalMessage"), flow->lastChipFinalMessageHex());
  core->sendOnlineProcessResult("8A023030");
  // The batch record (the number masked), the display cleared, then the
  // result, which the core reports a moment later.
  const Calls ended = callsAfter(8);
  // The size is asserted before the calls are indexed, since a shorter list would be read past its
  // end.
  ASSERT_EQ(ended.size(), 8u);
  // The ten bytes under C4 keep the first six and the last four digits of the number, with F in
  // place of the nine between and one more F as filler. The online result sent above follows.
  EXPECT_EQ(ended[5], "batch C40A622202FFFFFFFFF0123F8A023030");
  EXPECT_EQ(ended[6], "clearDisplay");
  EXPECT_EQ(ended[7], "transaction 71 {}");
  EXPECT_EQ(flow->lastOnlineResult(), "8A023030");
  EXPECT_EQ(platform::stringOf(record()->get(&RezUzova0CmdFields::tempTransactionResultData), "ReceiptData"), "524354");
  EXPECT_EQ(core->presetAmount(), platform::Value::object());
}

TEST_F(RezCardFlowTest, ChipCardStartedWithoutTimeAsksForTimeAndAmount) {
  sim::OldAudioTestCard card;
  card.chip = true;
  card.applications = {"UNIONPAY DEBIT", "UNIONPAY CREDIT"};
  // Here the card is in before the check starts, so both calls come without a further step by the
  // test.
  flow->insert(card);
  core->checkCard();
  ASSERT_EQ(callsAfter(2), (Calls{"waitingForCard", "checkCard 36"}));
  // Without a time nothing is answered in advance. The application is asked for time, amount,
  // application and PIN one after the other, and each answer has to be given before the next
  // request can come.
  core->startEmv(GlobalEmvEnum_EmvOption_Start);
  ASSERT_EQ(callsAfter(3).back(), "terminalTime");
  core->sendTerminalTime("240506100000");
  ASSERT_EQ(callsAfter(4).back(), "setAmount");
  ASSERT_TRUE(core->setAmount(platform::Value{{"amount", "1"}, {"currencyCode", "156"}, {"transactionType", 88}}));
  ASSERT_EQ(callsAfter(5).back(), "selectApplication [\"UNIONPAY DEBIT\",\"UNIONPAY CREDIT\"]");
  core->selectApplication(1);
  ASSERT_EQ(callsAfter(6).back(), "pinEntry");
  core->bypassPinEntry();
  ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 8; }));
  // The decline must be set before the online result goes out, as the card decides when that
  // result arrives.
  flow->setDeclineOnline(true);
  core->sendOnlineProcessResult("8A023030");
  // The card undoes what the server approved: a reversal, then the decline.
  const Calls ended = callsAfter(11);
  ASSERT_EQ(ended.size(), 11u);
  EXPECT_TRUE(ended[8].starts_with("reversal C40A")) << ended[8];
  // 73 is the number that result code 0x02 also gives; it has to be the last call, after the
  // reversal.
  EXPECT_EQ(ended[10], "transaction 73 {}");
}

// No amount was given, so the card is pulled while the reader is waiting for one. The result is
// 87, the one reported for code 20, and the reader itself must have left the transaction too.
TEST_F(RezCardFlowTest, CardPulledOutEndsTheTransaction) {
  sim::OldAudioTestCard card;
  card.chip = true;
  flow->insert(card);
  core->checkCard();
  ASSERT_EQ(callsAfter(2).back(), "checkCard 36");
  core->startEmv(GlobalEmvEnum_EmvOption_Start, "240506100000");
  ASSERT_EQ(callsAfter(3).back(), "setAmount");
  flow->remove();
  EXPECT_EQ(callsAfter(4).back(), "transaction 87 {}");
  EXPECT_FALSE(flow->inTransaction());
}

TEST_F(RezCardFlowTest, SwipedCard) {
  core->checkCard();
  ASSERT_EQ(callsAfter(1), (Calls{"waitingForCard"}));
  flow->swipe(sim::OldAudioTestCard{});
  ASSERT_EQ(callsAfter(2).back(), "checkCard 39");
  // The number has nineteen digits: six stay in front and four at the end, and the nine between
  // are masked.
  EXPECT_EQ(platform::stringOf(delegate->lastDict, "maskedPAN"), "622202XXXXXXXXX0123");
  EXPECT_EQ(platform::stringOf(delegate->lastDict, "finalMessage"), flow->lastSwipeFinalMessageHex());
  // The card's track-2-equivalent data, the issuer's card verification value
  // (623) in it.
  EXPECT_EQ(flow->lastSwipeFinalMessageHex(), "6222021234567890123D491220162300000F");
}

}  // namespace
