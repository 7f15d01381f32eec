// Swiped cards as the simulated swiper sends them: table layouts cut into
// their fields and checked, the track-data formats, the PIN-pad swipe that
// goes on to PIN entry on the reader.
#include <gtest/gtest.h>

#include "tests/readers/first_vendor/link/swiper/swiper_fixture.h"

namespace {

using link_test::hx;
using sim::SwiperReader;
using swiper_test::Bytes;
using SwipedCardTest = swiper_test::SwiperOnTheJackTest;

// A card of 16 digits whose first six are 622202 and last four 0123.
SwiperReader::Card cardOf16Digits() {
  SwiperReader::Card card;
  card.pan = "6222020000000123";
  // The Table packets report this as 1225, the halves swapped.
  card.expiry = "2512";
  return card;
}

// The packet with its CRC-8 (the last byte) made right again.
Bytes withFreshCrc(Bytes packet) {
  // Takes the old CRC out first, so the length stays the same and the new one covers the same
  // bytes as before. The packet must not be empty; the caller's own copy is untouched.
  packet.pop_back();
  return link_test::withCrc8(packet);
}

TEST_F(SwipedCardTest, TablePacketsAreCutIntoTheirFieldsAndChecked) {
  const Bytes p34 = reader->cardPacket(cardOf16Digits(), SwiperReader::CardFormat::Table, 0x34);
  ASSERT_EQ(p34.size(), 174u);
  // Works on a copy of p34 and renews the CRC, so the changed byte reaches the field decoding
  // instead of ending as decode error 1. Byte 20 is the length of track 3, and 0xFF there comes
  // out as 0.
  const auto mutated = [&p34](std::size_t at, std::uint8_t value) {
    Bytes p = p34;
    p[at] = value;
    return withFreshCrc(p);
  };
  Bytes shortOne(p34.begin(), p34.end() - 1);
  Bytes wrongLast = p34;
  wrongLast.back() ^= 0x5A;
  Bytes zeros(174, 0x00);
  // Apart from the FormatID the packet is zero, its last byte included. It ends as decode error 0,
  // distinct from the 1 of a wrong last byte.
  zeros[0] = 0x34;
  const struct {
    const char* name;
    Bytes packet;
    std::vector<std::string> heard;
    platform::Value fields;  // what the decoded card holds
  } cases[] = {
      {"0x34", p34, {"card", "decoding", "decoded"},
       {{"formatID", "34"},
        {"maskedPAN", "622202XXXXXX0123"},
        {"expiryDate", "1225"},
        {"track2Length", 37},
        {"track3Length", 0},
        {"ksn", "ffff9876543210e00001"}}},
      {"one byte short", shortOne, {"card", "decoding", "decode error 2"}, {}},
      {"wrong last byte", wrongLast, {"card", "decoding", "decode error 1"}, {}},
      {"zeros", zeros, {"card", "decoding", "decode error 0"}, {}},
      {"track 3 of 255", mutated(20, 0xFF), {"card", "decoding", "decoded"}, {{"track3Length", 0}}},
      {"0x58", reader->cardPacket(cardOf16Digits(), SwiperReader::CardFormat::Table, 0x58),
       {"card", "decoding", "decoded"}, {{"formatID", "58"}, {"maskedPAN", "622202XXXXXX0123"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startAcknowledgedSwipe();
    reader->answer(c.packet);
    exchange();
    // take() also empties the list, which startAcknowledgedSwipe() needs: it compares the events
    // of the next swipe exactly.
    EXPECT_EQ(recorder->take(), c.heard);
    const auto decoded = recorder->decoded();
    if (c.heard.back() == "decoded") {
      ASSERT_EQ(decoded.size(), 1u);
      for (const auto& [key, value] : c.fields.items()) EXPECT_EQ(decoded[0][key], value) << key;
      // 304 hex digits are 152 bytes, the same for 0x34 and 0x58.
      EXPECT_EQ(decoded[0]["encTracks"].get<std::string>().size(), 304u);
    }
    // A decode error has to leave state 0 as well, not just a decoded card.
    EXPECT_EQ(controller->getDOzuzuzControllerState(), 0);
  }
  // Both expiry bytes zero: no expiry.
  startAcknowledgedSwipe();
  Bytes noExpiry = p34;
  noExpiry[7] = 0x00;
  noExpiry[8] = 0x00;
  reader->answer(withFreshCrc(noExpiry));
  exchange();
  recorder->take();
  EXPECT_EQ(recorder->decoded().at(0)["expiryDate"], "");
}

// The reader keeps a card format until the next setCardFormat(), so the order of the swipes
// matters; the first one uses the format the reader starts with.
TEST_F(SwipedCardTest, TrackDataFormatsOfTheSwiper) {
  startAcknowledgedSwipe();
  reader->swipe("6222021234567890123", "2512");
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"card", "decoding", "decoded"}));
  auto decoded = recorder->decoded().at(0);
  EXPECT_EQ(decoded["formatID"], "61");
  EXPECT_EQ(decoded["finalMessage"], reader->lastFinalMessage());
  EXPECT_EQ(decoded["maskedPAN"], "622202XXXXXXXXX0123");
  EXPECT_EQ(decoded["expiryDate"], "2512");
  EXPECT_EQ(decoded["track2Length"], 40);  // track 2 under the swiper's key, zero-filled blocks
  EXPECT_EQ(decoded["ksn"], "FFFF9876543210E00001");
  EXPECT_EQ(decoded["randomNumber"], "12345678");

  reader->setCardFormat(SwiperReader::CardFormat::Format60);
  startAcknowledgedSwipe();
  reader->swipe("6222021234567890123", "2512");
  exchange();
  recorder->take();
  decoded = recorder->decoded().at(0);
  EXPECT_EQ(decoded["formatID"], "60");
  // The hub's own decoding of this format gives 0201 and a cardholderName, as TrackDataTest shows;
  // the card the delegate gets has the shortened code and no name.
  EXPECT_EQ(decoded["serviceCode"], "020") << "four digits cut to three";
  EXPECT_FALSE(decoded.contains("cardholderName"));
  EXPECT_FALSE(decoded.contains("track2length"));
  EXPECT_EQ(decoded["track2Length"], "37");

  reader->setCardFormat(SwiperReader::CardFormat::Format65);
  startAcknowledgedSwipe();
  reader->swipe("6222021234567890123", "2512");
  exchange();
  recorder->take();
  EXPECT_EQ(recorder->decoded().at(0)["expiryDate"], "1225");

  // A final message of 8 bytes.
  startAcknowledgedSwipe();
  // 2 + 8 + 135 bytes and the CRC make 146, the size of a whole format 61 packet, so the packet's
  // size is right and only the message is short.
  Bytes short61 = link_test::cat({hx("61 08 0102030405060708"), Bytes(135, 0x00)});
  reader->answer(link_test::withCrc8(short61));
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"card", "decoding", "decode error 2"}));
}

TEST_F(SwipedCardTest, APinPadSwipeGoesOnToPinEntryWhenTheCardAsksForIt) {
  const Bytes p51 = reader->cardPacket(cardOf16Digits(), SwiperReader::CardFormat::Table, 0x51);
  ASSERT_EQ(p51.size(), 112u) << "the sum of its components";
  // The byte before the CRC decides the path: 01 holds the card back for PIN entry, 00 completes
  // it at once.
  ASSERT_EQ(p51[p51.size() - 2], 0x01);

  controller->startDOzuzuzWithPinEntry();
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", "waiting for swipe"}));
  reader->answer(p51);
  exchange();
  // No "decoded" yet: the card is kept until the PIN entry ends.
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"card", "decoding", "waiting for PIN"}));
  EXPECT_EQ(GA_GenericAudioController::sharedController()->getDebugHexString_SendByte(), "1000 + 7000")
      << "the PIN-entry tones";
  EXPECT_NEAR(reader->heardTones().back().frequency, 1000, 20);

  // Key 16: the PIN was entered; the card of the swipe comes with it.
  reader->answer(reader->c04(0x98, hx("10")));
  exchange();
  // The reader's key 0x10 reaches the delegate as result 5, and only then comes the kept card.
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"PIN key 5", "decoded"}));
  const auto card = recorder->decoded().at(0);
  // The 0x51 layout shows four leading digits, not six: 4 shown, 8 masked, 4 shown make 16.
  EXPECT_EQ(card["maskedPAN"], "6222XXXXXXXX0123");
  EXPECT_EQ(card["epb"], "");
  EXPECT_EQ(card["cardHolderName"], "B6222020000000123");

  // The flag 00: the card is complete at once.
  Bytes noPin = p51;
  // Second from the end, because the last byte is the CRC, which withFreshCrc() renews below.
  noPin[noPin.size() - 2] = 0x00;
  controller->startDOzuzuzWithPinEntry();
  exchange();
  recorder->take();
  reader->answer(withFreshCrc(noPin));
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"card", "decoding", "decoded"}));
  recorder->decoded();
}

TEST_F(SwipedCardTest, APinBlockNeverCarriesTheCardOfAnEarlierSwipe) {
  // A PIN-pad swipe reads a card, then its PIN entry is cancelled.
  controller->startDOzuzuzWithPinEntry();
  exchange();
  reader->answer(reader->cardPacket(cardOf16Digits(), SwiperReader::CardFormat::Table, 0x51));
  exchange();
  // The flag in this packet is 01, so the card is being held for its PIN when the stop comes.
  controller->stopDOzuzuz();
  // The next swipe fails; a PIN entry of its own follows.
  controller->startDOzuzuzWithPinEntry();
  exchange();
  reader->swipeError(0xFF);
  exchange();
  recorder->take();
  controller->startPINEntry();
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"waiting for device", "waiting for PIN"}));
  reader->answer(reader->c04(0x99, hx("FFFF9876543210E00001 0102030405060708")));
  exchange();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"EPB", "decoded"}));
  // The recorder's cards were not emptied since the start, so at(0) is the PIN result only if
  // neither swipe delivered a card.
  const auto result = recorder->decoded().at(0);
  EXPECT_EQ(result["epb"], "0102030405060708");
  EXPECT_EQ(result["ksnForEPB"], "ffff9876543210e00001");
  // A maskedPAN here would be the card of the cancelled swipe.
  EXPECT_FALSE(result.contains("maskedPAN")) << result.dump();
}

}  // namespace
