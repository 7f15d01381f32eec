/*
 * Checks the text records built from the card fields of several reader types, comparing whole
 * records and then the rules for byte counts, letter case and rejected fields. The sample
 * functions return valid fields, and a test that needs a bad or missing one changes a single field
 * of a copy. Several builders return an optional that is empty when the fields cannot make a
 * record, so a result is tested before it is read where failure is in question.
 */
#include "readers/facade/card_data_string.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// 64 hex digits are 32 bytes, which is more than the 24 that the swipe records count separately.
// The letters are lower case so that a change of case shows in the result.
const std::string kTracks = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TavroAudioSwipe tavroSwipe() {
  return {kTracks, "a1b2c3d4", "0123456789abcdef", "6222020200112233", "2512", "deadbeef"};
}

// Here the card number is already hex text and is copied as it is, whereas the audio swipe takes
// plain digits and writes their character codes. The values are given by position, so they have to
// keep the order of the struct's fields.
TavroBTSwipe tavroBTSwipe() {
  return {kTracks, "a0a1a2a3",        "b0b1b2b3", "36323232", "0102030405060708",
          "2512",  "c0c1c2c3c4c5c6c7"};
}

TavroBTChip tavroBTChip() {
  return {"9f26080102030405", "a0a1a2a3", "b0b1b2b3",        "e0e1e2e3e4e5e6e7e8e9eaeb", "01",
          "0102030405060708", "2512",     "c0c1c2c3c4c5c6c7"};
}

TEST(CharacterHexTest, WritesEachCharacterCodeInUpperCaseHex) {
  EXPECT_EQ(characterHex("6"), "36");
  EXPECT_EQ(characterHex("2512"), "32353132");
  EXPECT_EQ(characterHex(""), "");
}

TEST(CardDataStringTest, ATavroSwipeOfASixteenDigitCardHolds0412Then10) {
  auto data = cardDataTavroAudioSwipe(tavroSwipe());
  ASSERT_TRUE(data);
  // The body: "0018", the track bytes beyond 24, "0412", the 16 digits.
  EXPECT_EQ(data->substr(8, 12),
            "0018"
            "08"
            "0412"
            "10");
}

// The builder is kept as a callable so that it runs inside the test body, where an empty result
// fails that row alone. The name becomes part of the test's name, so it has to be unique and hold
// just letters, digits and underscores.
struct Row {
  const char* name;
  std::function<std::optional<std::string>()> build;
  std::string expected;
};

class CardDataRows : public ::testing::TestWithParam<Row> {};

TEST_P(CardDataRows, BuildsTheRecordOfItsPrefix) {
  auto built = GetParam().build();
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, GetParam().expected);
}

// In the records with a byte count, the four digits after the prefix count the bytes that follow
// them. The type 1 swipe has 6 + 32 + 4 + 8 + 16 + 4 + 4 = 74 bytes, hence "004a"; the type 24
// swipe has 69, "0045", and the type 24 chip card 56, "0038". The audio replies have no count:
// they lose their first seven bytes and the last one, and the rest is put in upper case. Type 23
// records keep the case of their content.
INSTANTIATE_TEST_SUITE_P(
    EveryPrefix, CardDataRows,
    ::testing::Values(
        Row{"FF00_type1", [] { return cardDataTavroAudioSwipe(tavroSwipe()); },
            "FF00004a"
            "0018"
            "08"
            "0412"
            "10" +
                kTracks +
                "a1b2c3d4"
                "0123456789abcdef"
                "36323232303230323030313132323333"
                "32353132"
                "deadbeef"},
        Row{"FE00_type2", [] { return cardDataTavroAudioReply("02930011223344abcdef0123ff"); },
            "FE00ABCDEF0123"},
        Row{"FD00_type3",
            [] { return cardDataTavroAudioPrinterReply("02930011223344abcdef0123ff"); },
            "FD00ABCDEF0123"},
        Row{"FF_type4and6", [] { return std::optional(cardDataZezudSwipe("0a1B2c")); }, "FF0a1B2c"},
        Row{"FC_type6", [] { return std::optional(cardDataZezudChip("9f2608")); }, "FC9f2608"},
        Row{"FB_type21", [] { return std::optional(cardDataDireRuzSwipe("abcd")); }, "FBabcd"},
        Row{"FA_type21", [] { return std::optional(cardDataDireRuzChip("df41")); }, "FAdf41"},
        Row{"FB00_type23", [] { return cardDataTerminalSwipe("0a0b0c"); }, "FB0000030a0b0c"},
        Row{"FA00_type23", [] { return cardDataTerminalChip(std::string(600, 'e')); },
            "FA00012C" + std::string(600, 'e')},
        Row{"FB00_type24", [] { return cardDataTavroBTSwipe(tavroBTSwipe()); },
            "FB000045"
            "0018"
            "04"
            "0412"
            "04"
            "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF"
            "A0A1A2A3"
            "B0B1B2B3"
            "36323232"
            "08"
            "0102030405060708"
            "2512"
            "C0C1C2C3C4C5C6C7"},
        Row{"FA00_type24", [] { return cardDataTavroBTChip(tavroBTChip()); },
            "FA000038"
            "0004"
            "040412"
            "08"
            "9F26080102030405"
            "A0A1A2A3"
            "B0B1B2B3"
            "E0E1E2E3E4E5E6E7E8E9EAEB"
            "303031"
            "08"
            "0102030405060708"
            "2512"
            "C0C1C2C3C4C5C6C7"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(CardDataStringTest, TavroBluetoothRecordsAreEntirelyUpperCase) {
  // The samples hold lower-case letters in their fields, so the check would fail if a field were
  // copied without conversion.
  for (const auto& built :
       {cardDataTavroBTSwipe(tavroBTSwipe()), cardDataTavroBTChip(tavroBTChip())}) {
    ASSERT_TRUE(built);
    for (char c : *built) EXPECT_FALSE(c >= 'a' && c <= 'z') << *built;
  }
}

TEST(CardDataStringTest, AChipCardWithoutSequenceNumberHasNoSequenceText) {
  auto chip = tavroBTChip();
  chip.cardSequenceNumber = "";
  auto data = cardDataTavroBTChip(chip);
  ASSERT_TRUE(data);
  EXPECT_NE(data->find("E0E1E2E3E4E5E6E7E8E9EAEB080102030405060708"), std::string::npos) << *data;
  // Sequence number "01" is written as the codes of "001", the three bytes 303031. Without it the
  // count falls from 0x38 to 0x35, and the "08" follows the preceding field directly.
  EXPECT_EQ(data->substr(4, 4), "0035");
}

TEST(CardDataStringTest, TerminalRecordsCarryAFourDigitUpperCaseByteCount) {
  struct Case {
    std::size_t bytes;
    std::string count;
  };
  for (const Case& c : {Case{0, "0000"}, Case{10, "000A"}, Case{171, "00AB"}, Case{4095, "0FFF"}}) {
    // Two hex digits make a byte, so 171 bytes are 342 characters and count as "00AB". An empty
    // record is still valid and gets the count "0000".
    std::string record(c.bytes * 2, '1');
    EXPECT_EQ(cardDataTerminalSwipe(record)->substr(0, 8), "FB00" + c.count);
    EXPECT_EQ(cardDataTerminalChip(record)->substr(0, 8), "FA00" + c.count);
  }
}

// The fields fail for different reasons: two track bytes where 24 are needed, a character that is
// not hex, a length of 256 that two hex digits cannot hold, and an odd number of digits. The short
// audio reply has five bytes, fewer than the eight that are cut from a reply. 65536 bytes would
// need the five digits 10000.
TEST(CardDataStringTest, FieldsThatCannotMakeARecordGiveNone) {
  auto shortTracks = tavroSwipe();
  shortTracks.encryptedTracks = "0011";
  auto notHex = tavroSwipe();
  notHex.mac = "xyz1";
  auto longNumber = tavroBTSwipe();
  longNumber.cardNumber = std::string(512, '3');  // 256 bytes: more than two hex digits
  auto oddPin = tavroBTChip();
  oddPin.pinBlock = "012";
  auto shortIcc = tavroBTChip();
  shortIcc.iccData = "9f26";
  EXPECT_FALSE(cardDataTavroAudioSwipe(shortTracks));
  EXPECT_FALSE(cardDataTavroAudioSwipe(notHex));
  EXPECT_FALSE(cardDataTavroBTSwipe(longNumber));
  EXPECT_FALSE(cardDataTavroBTChip(oddPin));
  EXPECT_FALSE(cardDataTavroBTChip(shortIcc));
  EXPECT_FALSE(cardDataTavroAudioReply("0293001122"));
  EXPECT_FALSE(cardDataTerminalSwipe("0a0"));
  EXPECT_FALSE(cardDataTerminalSwipe(std::string(65536 * 2, '0'))) << "longer than 4 digits count";
}

}  // namespace
