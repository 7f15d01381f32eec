// The magnetic-stripe read and the chip slot: what the record makes of the
// terminal's answers, and the simulated terminal's reader and slot.
#include <gtest/gtest.h>

#include <string>

#include "tests/readers/terminal/arq/group_fixture.h"

using platform::bytes::Bytes;

namespace {

// The fixed fields of a read answer: status, account number, expiry and
// service code.
const std::string kStripeFixed =
    "07 6222021234567890123F " + platform::bytes::hexEncode(std::string("2812220"), true);

// The track is returned as hex text, so it can be joined to the other parts of an answer: 37 and
// '6' give "3636..." of 74 characters, which hexBytes turns into 37 bytes.
std::string stripeTrack(int length, char digit) {
  return platform::bytes::hexEncode(std::string(static_cast<std::size_t>(length), digit), true);
}

// Absent and empty are different results: an absent track gives -1, a track that is present with
// no bytes would give 0.
int trackSize(const MagcCard::Track& track) { return track ? static_cast<int>(track->size()) : -1; }

// Each row forces one raw answer, so the result depends on how the record reads the bytes and not
// on the simulated reader.
TEST_F(TerminalGroupTest, AMagneticAnswerFillsTheRecordOrLeavesNoTracks) {
  struct Case {
    const char* name;
    std::string answer;  // hex, after the response code
    int result;
    int track2, track3;  // sizes; -1 absent
  };
  // Each track is one length byte and its data. The fixed fields take 1 + 10 + 7 = 18 bytes, so
  // the length of track 1 is byte 18 and that of track 2 byte 19; 0x25 = 37 bytes follow at 20 to
  // 56, which puts the length of track 3 at 57.
  const std::string tracks = " 00 25 " + stripeTrack(37, '6') + " 02 3939";
  // One record across the rows: a refused answer takes the tracks of the
  // answer before it away.
  const Case cases[] = {
      {"track 1 empty, 37 bytes of track 2, track 3 behind them at 57", kStripeFixed + tracks, 0,
       37, 2},
      {"all three tracks empty", kStripeFixed + " 00 00 00", 0, -1, -1},
      {"the tracks again", kStripeFixed + tracks, 0, 37, 2},
      {"track 2 longer than the bytes left", kStripeFixed + " 00 25 " + stripeTrack(36, '6'), -1,
       -1, -1},
      {"the tracks again", kStripeFixed + tracks, 0, 37, 2},
      {"no track 3 length", kStripeFixed + " 00 02 3636", -1, -1, -1},
      {"ends inside the fixed fields", "07 6222021234567890", -1, -1, -1},
      {"no track 1 length", kStripeFixed, -1, -1, -1},
  };
  MagcCard card;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Response code 0 reports success, so a -1 in the table comes from the contents of the answer
    // alone.
    terminal->forceNextResponse(0, hexBytes(c.answer));
    EXPECT_EQ(run([&] { return groups.magc.magcRead(&card); }), c.result);
    EXPECT_EQ(trackSize(card.getTrack2Data()), c.track2);
    EXPECT_EQ(trackSize(card.getTrack3Data()), c.track3);
  }
  // The account number stays packed, two digits to a byte, with F filling the odd nineteenth
  // digit. The seven characters 2812220 behind it split into four of expiry and three of service
  // code.
  EXPECT_EQ(platform::bytes::hexEncode(card.getMainAccount(), true), "6222021234567890123F");
  EXPECT_EQ(std::string(card.getExpireDate().begin(), card.getExpireDate().end()), "2812");
  EXPECT_EQ(std::string(card.getSvr().begin(), card.getSvr().end()), "220");
}

// Zero and negative values fall back to the default of 5000 ms; they neither fail nor keep an
// earlier setting.
TEST_F(TerminalGroupTest, TheTimeOutOfARecordIsNeverZero) {
  MagcCard card;
  EXPECT_EQ(card.getTimeout(), 5000);
  card.setTimeout(0);
  EXPECT_EQ(card.getTimeout(), 5000);
  card.setTimeout(-1);
  EXPECT_EQ(card.getTimeout(), 5000);
  card.setTimeout(15000);
  EXPECT_EQ(card.getTimeout(), 15000);
  // Only the low byte of the flag survives: 0x107 is stored as 0x07.
  card.setReadFlag(0x107);
  EXPECT_EQ(card.readFlag, 0x07);
  EXPECT_EQ(card.buildTransceiver(nullptr), 0);
  EXPECT_EQ(card.analyseTransceiver(nullptr), -2);
}

TEST_F(TerminalGroupTest, TheReaderAnswersASwipeEscOrItsTimeOut) {
  const sim::SimZF200::StripeCard stripe{
      "6222021234567890123", "2812", "220", "", "6222021234567890123D28122200000000000", ""};
  MagcCard card;
  card.setTimeout(15000);

  auto swiped = start([&] { return groups.magc.magcRead(&card); });
  // The request has to reach the terminal before the swipe, because a card swiped earlier is not
  // given to the read.
  env.runUntilIdle();
  env.advance(3);
  terminal->swipe(stripe);
  env.runUntilIdle();
  ASSERT_TRUE(swiped->result);
  EXPECT_EQ(*swiped->result, 0);
  EXPECT_EQ(platform::bytes::hexEncode(card.getMainAccount(), true), "6222021234567890123F");
  EXPECT_EQ(std::string(card.getSvr().begin(), card.getSvr().end()), "220");
  ASSERT_TRUE(card.getTrack2Data());
  EXPECT_EQ(platform::bytes::toString(*card.getTrack2Data()), stripe.track2);
  EXPECT_FALSE(card.getTrack3Data());

  // The terminal gives up at the record's 15 s, before the exchange at 16 s.
  auto timedOut = start([&] { return groups.magc.magcRead(&card); });
  env.runUntilIdle();
  // Twenty seconds pass both limits, so the code -4 and the 15.0 s taken show which of the two
  // ended the read.
  env.advance(20);
  ASSERT_TRUE(timedOut->result);
  EXPECT_EQ(*timedOut->result, -4);
  EXPECT_DOUBLE_EQ(timedOut->took(), 15.0);

  auto escaped = start([&] { return groups.magc.magcRead(&card); });
  env.runUntilIdle();
  // Key 27 is ESC. It ends the read at once with -5, distinct from the -4 of a time-out.
  terminal->pressKey(27);
  env.runUntilIdle();
  ASSERT_TRUE(escaped->result);
  EXPECT_EQ(*escaped->result, -5);

  // A card swiped, or ESC pressed, before the read began belongs to no
  // read: the read waits for a card of its own.
  terminal->swipe(stripe);
  terminal->pressKey(27);
  auto waiting = start([&] { return groups.magc.magcRead(&card); });
  env.runUntilIdle();
  // Ten seconds stay below the 15 s time-out, so a read that is still pending has ignored both the
  // early card and the early key.
  env.advance(10);
  EXPECT_FALSE(waiting->result);
  terminal->swipe(stripe);
  env.runUntilIdle();
  ASSERT_TRUE(waiting->result);
  EXPECT_EQ(*waiting->result, 0);
}

// The status is five bytes. The first turns 1 while a card is in the slot; the last turns 1 for
// the card inserted with `true`.
TEST_F(TerminalGroupTest, TheSlotReportsACardAndHowItIsWorked) {
  std::optional<Bytes> status;
  EXPECT_EQ(run([&] { return groups.icc.iccPresent(status); }), 0);
  EXPECT_EQ(status, hexBytes("0000000000"));
  terminal->insertChipCard({hexBytes("5A0862220212345678905F340101"), false});
  EXPECT_EQ(run([&] { return groups.icc.iccPresent(status); }), 0);
  EXPECT_EQ(status, hexBytes("0100000000"));
  // The second card goes in without the first being removed and takes its place in the status.
  terminal->insertChipCard({{}, true});
  EXPECT_EQ(run([&] { return groups.icc.iccPresent(status); }), 0);
  EXPECT_EQ(status, hexBytes("0100000001"));
  terminal->removeChipCard();
  EXPECT_EQ(run([&] { return groups.icc.iccPresent(status); }), 0);
  EXPECT_EQ(status, hexBytes("0000000000"));
}

TEST_F(TerminalGroupTest, TheSlotStatusNeedsRoomForFiveBytes) {
  // This class takes a raw buffer and its size, so the caller can offer too little room, which the
  // wrapper in `groups` with its optional Bytes does not allow.
  ArqIccCpp icc(arqInstallGroup(link));
  std::uint8_t four[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(run([&] { return icc.iccPresent(four, 4); }), -2);
  EXPECT_EQ(run([&] { return icc.iccPresent(nullptr, 5); }), -2);
  // Both calls are refused with -2 on the phone, before anything is sent.
  EXPECT_TRUE(terminal->requests().empty());
  EXPECT_EQ(four[0], 0xAA);
}

}  // namespace
