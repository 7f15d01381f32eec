// Track-data packets by FormatID, from packets laid out byte by byte here
// and from the ones the simulated swiper builds with its own cipher.
#include <gtest/gtest.h>

#include "readers/first_vendor/link/generic_audio_controller.h"
#include "tests/readers/first_vendor/link/link_test_support.h"
#include "tests/sim/first_vendor/swiper_reader.h"
#include "tests/support/orin_test.h"

namespace {

using link_test::Bytes;
using link_test::cat;
using link_test::hx;
using link_test::zeros;
using platform::Value;

class TrackDataTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    hub = GA_GenericAudioController::sharedController();
  }

  // An empty result fails the test but does not stop it; a null Value is then returned. An error
  // dictionary counts as a result and passes through.
  Value decode(const Bytes& packet) {
    auto decoded = hub->decodeTrackDataPacketFormat(packet);
    EXPECT_TRUE(decoded.has_value());
    return decoded.value_or(Value());
  }

  std::shared_ptr<GA_GenericAudioController> hub;
};

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST_F(TrackDataTest, FormatIDsAndMaskedCardNumbersOfTheCommonLayouts) {
  // 0x16: masked block of 5 bytes (four digits shown first), expiry,
  // partial track, KSN, tracks 1 and 2.
  const Bytes partial = ascii("B6222021234^ZHANG/SAN^2512");
  // FormatID 1, masked block 5, expiry 2, partial track 26, KSN 10 and tracks 40 + 24: 108 bytes.
  const Bytes p16 = cat({hx("16 10 6222 0123 2512"), partial, hx("FFFF9876543210E00001"), Bytes(40, 0x11),
                         Bytes(24, 0x22)});
  Value v = decode(p16);
  // 0x16 in decimal, whereas 0x54 below comes out as its hex digits.
  EXPECT_EQ(v["formatID"], "22");
  EXPECT_EQ(v["maskedPAN"], "6222XXXXXXXX0123");
  EXPECT_EQ(v["partialTrack"], "B6222021234^ZHANG/SAN^2512");
  // The caret is at index 11, so the first 10 characters remain.
  EXPECT_EQ(v["cardholderName"], "B622202123") << "cut before the character that precedes the caret";
  EXPECT_EQ(v["ksn"], "FFFF9876543210E00001");
  // Both tracks in one text, two hex digits a byte: 40 bytes give 80, 24 give 48.
  EXPECT_EQ(v["encTracks"], std::string(80, '1') + std::string(48, '2'));

  // 0x54 with masked PAN, expiry and service code: 16 and 19 digits.
  for (const auto& [length, masked] : {std::pair{0x10, "622202XXXXXX0123"}, std::pair{0x13, "622202XXXXXXXXX0123"}}) {
    Bytes p54 = hx("54 00 C8 00 622202 0123 2512 0201");
    // Byte 3 is the count of digits, which sets how many are masked: 0x10 gives 16 - 6 - 4 = 6,
    // 0x13 gives 9.
    p54[3] = static_cast<std::uint8_t>(length);
    v = decode(p54);
    EXPECT_EQ(v["formatID"], "54");
    EXPECT_EQ(v["maskedPAN"], masked);
    EXPECT_EQ(v["expiryDate"], "2512");
    EXPECT_EQ(v["serviceCode"], "201") << "0x54 keeps the last three of four digits";
  }

  // 0x02 with flag byte 0: nothing present.
  v = decode(hx("02 00 00"));
  // Absent items come as empty text, not as null.
  for (const char* key : {"maskedPAN", "expiryDate", "cardholderName", "ksn", "encTrack1", "encTrack2", "encTrack3"}) {
    EXPECT_EQ(v[key], "") << key;
  }
  EXPECT_EQ(v["timeStamp"], "");

  // 0x36: the caret at index 10 leaves the first 9 characters as the name.
  const Bytes p36 = cat({hx("36 10 622202 0123 2512"), ascii("0123456789^NAME^2512000000"), zeros(10),
                         hx("25 13"), Bytes(120, 0xAB)});
  v = decode(p36);
  EXPECT_EQ(v["cardholderName"], "012345678");
  // The byte 0x25 as hex digits here; the layouts of the next test give it as decimal 37.
  EXPECT_EQ(v["track1length"], "25");
  EXPECT_EQ(v["track3Length"], "0");
  EXPECT_EQ(v["encTracks"].get<std::string>().size(), 240u);

  EXPECT_FALSE(hub->decodeTrackDataPacketFormat(hx("99 00 00")).has_value()) << "an unknown FormatID";
  // A known FormatID with too few bytes gives an error dictionary, not the empty result of an
  // unknown one.
  EXPECT_EQ(decode(hx("16 10 6222")), (Value{{"Error", "CardDataLengthNotMatch 2"}}));
}

TEST_F(TrackDataTest, ServiceCodesKeepTheirFirstThreeDigitsAfterTheTracks) {
  // 0x46, 0x55 and 0x64 carry the service code 02 01 after their tracks.
  const struct {
    Bytes head;  // up to the service code
    std::string trackLengthKey;
  } cases[] = {
      {cat({hx("46 13 6222021234567890123F"), hx("2512"), zeros(10), hx("25 00"), zeros(40 + 108), zeros(8)}),
       "track2Length"},
      {cat({hx("55 13 6222021234567890123F"), hx("2512"), zeros(16 + 16), hx("25 00"), zeros(40 + 104)}),
       "track2length"},
      {cat({hx("64 13 622202 0123 2512"), zeros(8 + 8 + 4 + 4), hx("25 00"), zeros(24 + 56)}), "track2length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(link_test::hexOf(Bytes(c.head.begin(), c.head.begin() + 1)));
    const Value v = decode(cat({c.head, hx("0201")}));
    EXPECT_EQ(v["serviceCode"], "020");
    // 0x25 is 37. The key has a capital or a small l depending on the layout, so the row names it.
    EXPECT_EQ(v[c.trackLengthKey], "37") << "decimal track lengths";
  }
  const Value v46 = decode(cat({cases[0].head, hx("0201")}));
  // 0x13 says 19 digits; the F that fills up the ten bytes is dropped.
  EXPECT_EQ(v46["maskedPAN"], "6222021234567890123") << "0x46 reports its full card number";
  EXPECT_FALSE(v46.contains("track2length"));
}

TEST_F(TrackDataTest, Format61TakesTheSwipersWholeAreaUnderClientCode0) {
  const Bytes block = hx("CB 03 AABBCC");
  // 2 + 5 + 138 bytes and the CRC make 146, of which 143 lie between the header and the CRC.
  const Bytes whole = link_test::withCrc8(cat({hx("61 05"), block, zeros(138)}));
  const Bytes tight = link_test::withCrc8(cat({hx("61 05"), block}));

  hub->setClientCode(0);
  Value v = decode(whole);
  // The length 05 picks the first five bytes; the zeros behind them are left out.
  EXPECT_EQ(v["finalMessage"], "CB03AABBCC");
  EXPECT_EQ(v["encTracks"], "");
  EXPECT_EQ(v["track1Length"], "0");
  EXPECT_EQ(decode(tight), (Value{{"Error", "CardDataLengthNotMatch 2"}})) << "143 bytes whatever the length says";
  Bytes badCrc = whole;
  badCrc.back() ^= 0x01;
  EXPECT_EQ(decode(badCrc), (Value{{"Error", "CRCError"}}));

  hub->setClientCode(4);
  // The packet refused under client code 0 is accepted under 4, and its block is read as a tag, a
  // length of 3 and the value AABBCC.
  v = decode(tight);
  EXPECT_EQ(v["finalMessage"], "AABBCC") << "the tag CB of the decoded block";
  EXPECT_EQ(v["maskedPAN"], "");
}

TEST_F(TrackDataTest, EncipheredFormatsOfTheSimulatedSwiperDecode) {
  sim::SwiperReader reader;
  sim::SwiperReader::Card card;
  card.pan = "6222021234567890123";
  card.expiry = "2512";

  Value v = decode(reader.cardPacket(card, sim::SwiperReader::CardFormat::Format60));
  EXPECT_EQ(v["formatID"], "60");
  EXPECT_EQ(v["productType"], "0");
  EXPECT_EQ(v["maskedPAN"], "622202XXXXXXXXX0123");
  // This format gives the full number beside the masked one.
  EXPECT_EQ(v["PAN"], "6222021234567890123");
  EXPECT_EQ(v["expiryDate"], "2512");
  EXPECT_EQ(v["cardholderName"].get<std::string>().substr(0, 9), "ZHANG/SAN");
  EXPECT_EQ(v["serviceCode"], "0201");
  EXPECT_EQ(v["ksn"], "FFFF9876543210E00001");
  EXPECT_EQ(v["track2Length"], "37");
  // 37 rounded up to a multiple of 8 is 40 bytes, which makes 80 hex digits.
  EXPECT_EQ(v["encTrack2"].get<std::string>().size(), 80u);
  EXPECT_EQ(v["trackEncoding"], "BCD");

  const Bytes p65 = reader.cardPacket(card, sim::SwiperReader::CardFormat::Format65);
  v = hub->decodeTrackDataPacketFormat_TlvFormat(p65);
  EXPECT_EQ(v["formatID"], "65");
  EXPECT_EQ(v["maskedPAN"], "622202XXXXXXXXX0123");
  EXPECT_EQ(v["expiryDate"], "1225") << "the halves of the expiry swapped";
  EXPECT_EQ(v["ksn"], "FFFF9876543210E00001");
  Bytes badOuter = p65;
  // The size is still right, so the CRC is what fails; cutting off three bytes below gives the
  // length error instead.
  badOuter.back() ^= 0x01;
  EXPECT_EQ(hub->decodeTrackDataPacketFormat_TlvFormat(badOuter), (Value{{"Error", "CRCError"}}));
  EXPECT_EQ(hub->decodeTrackDataPacketFormat_TlvFormat(Bytes(p65.begin(), p65.end() - 3)),
            (Value{{"Error", "CardDataLengthNotMatch 1"}}));
  // A packet of another format gives only its FormatID and no error, though it has just two bytes.
  EXPECT_EQ(hub->decodeTrackDataPacketFormat_TlvFormat(hx("64 00")), (Value{{"formatID", "64"}}));
}

TEST_F(TrackDataTest, TheFixedKeyAndTheTlvItems) {
  const Bytes plain = hx("0011223344556677 8899AABBCCDDEEFF");
  // getTempData3 enciphers; getTempData2 undoes it from bytes and getTempData1 from hex text.
  const Bytes cipher = GA_GenericAudioController::getTempData3(plain);
  EXPECT_EQ(cipher, sim::SwiperReader::encipherWithFixedKey(plain)) << "the reader's key and cipher";
  EXPECT_EQ(GA_GenericAudioController::getTempData2(cipher), plain);
  EXPECT_EQ(GA_GenericAudioController::getTempData1(link_test::hexOf(cipher)), plain);

  // 01 with two bytes gives AABB and 05 with none gives an empty text; 08 claims five bytes where
  // two are left, so it is dropped and the earlier items stay.
  EXPECT_EQ(GA_GenericAudioController::decodeCardDataTlv(hx("01 02 AABB 05 00 08 05 0102")),
            (std::map<int, std::string>{{1, "AABB"}, {5, ""}}))
      << "an item running past the end stops the split";
}

}  // namespace
