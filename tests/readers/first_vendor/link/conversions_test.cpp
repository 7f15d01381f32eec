/*
 * Pins the static conversion helpers of the audio controller class by fixed inputs and expected
 * results. The first group covers hex, text, bit strings, substring ranges, currency codes and
 * padding, mostly at the edges: odd digit counts, empty text, foreign characters and overflow. The
 * TLV group parses bytes to a tag-to-value dictionary through the local parse helper, builds hex
 * text back from such a dictionary, and then checks the filter and the naming step that rest on
 * the same format. The last group checks the check bytes and the CBC cipher against computations
 * made outside the class. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/foundation/value.h"
#include "readers/first_vendor/link/des.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "tests/readers/first_vendor/link/link_test_support.h"

namespace {

using link_test::Bytes;
using link_test::hx;
using Hub = GA_GenericAudioController;
using TlvDict = GA_GenericAudioController::TlvDict;

// ---- Hex and text ----

TEST(HubConversionsTest, HexTextToBytesAndNumbers) {
  // An odd count of digits gains a zero in front, so "ABC" is read as 0A BC and not as AB C0.
  EXPECT_EQ(Hub::hexStringToBytes("ABC"), hx("0ABC"));
  EXPECT_EQ(Hub::hexStringToBytes("a1"), hx("A1"));
  EXPECT_EQ(Hub::hexStringToBytes(""), Bytes{});
  // A pair is read from its leading hex digits.
  EXPECT_EQ(Hub::hexStringToBytes("1ZZZ"), hx("0100"));
  // The result is the first byte of the same left-padded reading: 0A of 0A BC. Empty text gives 0,
  // which cannot be told from the text "00".
  EXPECT_EQ(Hub::hexStringToUnsignedChar("ABC"), 0x0A);
  EXPECT_EQ(Hub::hexStringToUnsignedChar(""), 0x00);

  // Digits are read up to the first one that is not hex: 1F4 is 256 + 240 + 4 = 500, "03E8xyz"
  // stops after 03E8, and "G1" stops at once and gives 0.
  EXPECT_EQ(Hub::hexStringToInt("1F4"), 500);
  EXPECT_EQ(Hub::hexStringToInt("03E8xyz"), 1000);
  EXPECT_EQ(Hub::hexStringToInt("G1"), 0);
  EXPECT_EQ(Hub::hexStringToInt("7FFFFFFF"), INT_MAX);
  // The text is too long for 32 bits, so the value stops at FFFFFFFF, which is -1 as a signed int.
  // A negative answer can therefore come from plain digits.
  EXPECT_EQ(Hub::hexStringToInt("123456789ABC"), -1) << "saturates at FFFFFFFF";
}

TEST(HubConversionsTest, BytesToHexText) {
  EXPECT_EQ(Hub::nsDataToHexString(hx("0A1B")), "0A1B");
  EXPECT_EQ(Hub::nsDataToHexString({}), "");
  const Bytes data = hx("0A1BFF");
  // The count is in bytes and not in digits, so the third byte FF stays out of the text.
  EXPECT_EQ(Hub::convertUnsignedCharArrayToString(data.data(), 2), "0A1B");
  EXPECT_EQ(Hub::convertUnsignedCharArrayToString(data.data(), 0), "");
  EXPECT_EQ(Hub::asciiStringToHexString("AB1"), "414231");
  EXPECT_EQ(Hub::asciiStringToHexString(""), "");
  // Here the odd last digit is dropped: 41 42 43 give ABC and the lone 3 is lost. This is the
  // opposite of hexStringToBytes, which pads in front.
  EXPECT_EQ(Hub::hexStringToAscii("4142433"), "ABC");
  // A byte above 0x7F is the character of that code.
  EXPECT_EQ(Hub::hexStringToAscii("41C3"), "A\u00C3");
}

TEST(HubConversionsTest, TextSearches) {
  // The text sought comes first and the text searched second. The first match counts, and an empty
  // search text is reported as not found.
  EXPECT_EQ(Hub::indexOf("B", "ABAB"), 1);
  EXPECT_EQ(Hub::indexOf("Z", "ABAB"), -1);
  EXPECT_EQ(Hub::indexOf("", "ABAB"), -1);
  // The first character takes three bytes in UTF-8 but one UTF-16 unit, so a byte search would
  // answer 3 here.
  EXPECT_EQ(Hub::indexOf("B", "中B"), 1) << "positions count UTF-16 units";
  EXPECT_TRUE(Hub::isContainString("kFormatID_0x31", "FormatID"));
  EXPECT_FALSE(Hub::isContainString("kFormatID_0x31", ""));
  // Matches do not overlap: AA would fit at positions 0, 1 and 2, but after a match the search
  // goes on behind it, which gives 2.
  EXPECT_EQ(Hub::countOccurencesOfString("AAAA", "AA"), 2);
  EXPECT_EQ(Hub::countOccurencesOfString("中x中", "中"), 2);
  EXPECT_EQ(Hub::countOccurencesOfString("AAAA", ""), 0);
  // Empty text passes as numeric, so a caller that needs at least one digit must test for
  // emptiness itself. A sign is not a digit, so "-1" fails.
  EXPECT_TRUE(Hub::isNumeric(""));
  EXPECT_TRUE(Hub::isNumeric("0123"));
  EXPECT_FALSE(Hub::isNumeric("12a"));
  EXPECT_FALSE(Hub::isNumeric("-1"));
}

TEST(HubConversionsTest, SubstringRanges) {
  // One call with its expected answer; the three numbers are also printed when a row fails,
  // because the loop would otherwise not tell which row it was.
  struct Row {
    int length, from, count;
    bool valid;
  };
  // The range must start inside the text and end no later than its length: 3 + 3 = 6 is past 5,
  // and a start at 5 is refused even for a count of 0. In the last row the sum of start and count
  // does not fit an int, so a check that adds them directly could wrap to a negative number and
  // accept the range.
  for (const Row& r :
       {Row{5, 0, 5, true}, Row{5, 4, 1, true}, Row{5, 5, 0, false}, Row{5, 3, 3, false},
        Row{5, -1, 1, false}, Row{5, 0, -1, false}, Row{INT_MAX, INT_MAX - 1, INT_MAX, false}})
    EXPECT_EQ(Hub::isValidSubstringRange(r.length, r.from, r.count), r.valid)
        << r.length << " " << r.from << " " << r.count;
}

TEST(HubConversionsTest, BitTextsAndSmallNumbers) {
  EXPECT_EQ(Hub::convertBitStringToUnsignedChar("10000001"), 0x81);
  // Bits fill the byte from the top, a character other than 1 counts as 0, and places not given
  // stay 0: 1, 0, 1 give 0x80 + 0x20 = 0xA0.
  EXPECT_EQ(Hub::convertBitStringToUnsignedChar("1x1"), 0xA0);
  // Both two-byte forms put the high byte first: 1000 is 0x03E8.
  EXPECT_EQ(Hub::convertIntTo2ByteData(1000), hx("03E8"));
  EXPECT_EQ(Hub::convertIntTo2ByteString(1000), "03E8");
  // Each decimal digit becomes a byte of its own, so "12" is 01 02 and neither 0C nor 12.
  EXPECT_EQ(Hub::convertIntToByteString_OneDigitToOneByte("12"), "0102");
  EXPECT_EQ(Hub::convertIntToByteString_OneDigitToOneByte(""), "");
}

TEST(HubConversionsTest, CurrencyMinorUnits) {
  EXPECT_EQ(Hub::getCurrencyMinorUnitByCurrencyCode(156), 2);
  // 0 is a real answer, an amount without decimals, while -1 marks a code that is not in the
  // table. Callers must test for a negative result and not for zero.
  EXPECT_EQ(Hub::getCurrencyMinorUnitByCurrencyCode(392), 0);
  EXPECT_EQ(Hub::getCurrencyMinorUnitByCurrencyCode(48), 3);
  EXPECT_EQ(Hub::getCurrencyMinorUnitByCurrencyCode(990), 0);
  EXPECT_EQ(Hub::getCurrencyMinorUnitByCurrencyCode(999), -1);
  EXPECT_EQ(Hub::getCurrencyMinorUnitByCurrencyCode(0), -1);
  int listed = 0;
  // The sweep runs past both ends of the three-digit codes and counts the answers that are not
  // negative. A row lost or added in the table changes the total even if no line above names its
  // code.
  for (int code = -1; code <= 1000; ++code)
    if (Hub::getCurrencyMinorUnitByCurrencyCode(code) >= 0) ++listed;
  EXPECT_EQ(listed, 168);
}

TEST(HubConversionsTest, Padding) {
  // Zeros fill up to the next multiple of 8 bytes, and input that is already whole still gains a
  // full block: 3 bytes get 5 zeros, 8 bytes get 8, and empty text becomes one block of zeros.
  EXPECT_EQ(Hub::appendZeroPadding("AABBCC"), "AABBCC0000000000");
  EXPECT_EQ(Hub::appendZeroPadding(""), "0000000000000000");
  EXPECT_EQ(Hub::appendZeroPadding("0102030405060708"), "01020304050607080000000000000000");
  EXPECT_EQ(Hub::appendZeroPadding("010203040506070809"), "01020304050607080900000000000000");
  // Each added byte holds the number of bytes added: 5 bytes get three times 03, and a whole block
  // gets eight times 08, so the padding can be taken off without doubt.
  EXPECT_EQ(Hub::appendPKCS7Padding("0102030405"), "0102030405030303");
  EXPECT_EQ(Hub::appendPKCS7Padding("0102030405060708"), "01020304050607080808080808080808");
  // The answer is the zeros to put in front and not the padded text. A width of 2 bytes is 4
  // digits, so "123" lacks one and "1234" lacks none.
  EXPECT_EQ(Hub::addLeadingZero("123", 2), "0");
  EXPECT_EQ(Hub::addLeadingZero("1234", 2), "");
  EXPECT_EQ(Hub::addLeadingZero("12345", 0), "00000");
}

// ---- TLV ----

TlvDict parse(const Bytes& bytes, int form = 0) {
  return Hub::convertTlvUnsignedCharDataToDict(bytes.data(), static_cast<int>(bytes.size()), form);
}

// One item list and the dictionary it must give. The name becomes part of the test's name, so it
// has to be unique among the rows and made of letters and digits.
struct TlvRow {
  const char* name;
  Bytes bytes;
  TlvDict expected;
};

class TlvRows : public ::testing::TestWithParam<TlvRow> {};

TEST_P(TlvRows, ParsesTagToValue) { EXPECT_EQ(parse(GetParam().bytes), GetParam().expected); }

// A first tag byte with its low five bits set goes on into further bytes, as 9F 02 and 1F 81 05
// show, and a zero tag ends the list. The low bits of a length byte do not count the bytes after
// it as they would in BER: after 83 two are read and after 85 one. An item cut short in its tag,
// length or value is dropped, while the items before it stay.
INSTANTIATE_TEST_SUITE_P(
    Items, TlvRows,
    ::testing::Values(TlvRow{"TwoByteTag", hx("9F02 06 000000000100"), {{"9F02", "000000000100"}}},
                      TlvRow{"ThreeByteTag", hx("1F8105 01 AA"), {{"1F8105", "AA"}}},
                      TlvRow{"ZeroTagEnds", hx("5A 01 11 00 5B 01 22"), {{"5A", "11"}}},
                      TlvRow{"LaterItemReplaces", hx("5A 01 11 5A 01 22"), {{"5A", "22"}}},
                      TlvRow{"EmptyValue", hx("5A 00 5B 01 22"), {{"5A", ""}, {"5B", "22"}}},
                      TlvRow{"Length83TwoBytesFollow", hx("C1 83 0002 AABB"), {{"C1", "AABB"}}},
                      TlvRow{"Length85OneByteFollows", hx("C1 85 02 AABB"), {{"C1", "AABB"}}},
                      TlvRow{"Length82", hx("C1 82 0001 AA"), {{"C1", "AA"}}},
                      TlvRow{"ValuePastTheEnd", hx("5A 01 11 C1 05 AA"), {{"5A", "11"}}},
                      TlvRow{"LengthBytesPastTheEnd", hx("C1 82 00"), {}},
                      TlvRow{"TagPastTheEnd", hx("5A 01 11 1F 81"), {{"5A", "11"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A first length byte of 80 or 84 is itself the length, 128 or 132. The values are hex text with
// two digits to a byte, hence 256 and 264.
TEST(HubTlvTest, Length80Is128AndOtherFirstBytesAreThemselves) {
  const Bytes value(128, 0xAB);
  EXPECT_EQ(parse(link_test::cat({hx("C1 80"), value})).at("C1").size(), 256u);
  const Bytes longer(132, 0xCD);
  EXPECT_EQ(parse(link_test::cat({hx("C1 84"), longer})).at("C1").size(), 264u);
}

TEST(HubTlvTest, FormsOfTheResult) {
  const Bytes bytes = hx("9F02 02 0100 5A 00");
  // Form 1 gives the whole item, tag and length included, where form 0 gives the value alone. Form
  // 2 yields an empty dictionary, and leaving the form out means 0.
  EXPECT_EQ(parse(bytes, 1), (TlvDict{{"9F02", "9F02020100"}, {"5A", "5A00"}}));
  EXPECT_EQ(parse(bytes, 2), TlvDict{});
  EXPECT_EQ(Hub::convertTlvUnsignedCharDataToDict(bytes.data(), static_cast<int>(bytes.size())),
            parse(bytes));
  EXPECT_EQ(Hub::convertTlvHexStringToDict("9F02020100"), (TlvDict{{"9F02", "0100"}}));
  EXPECT_EQ(Hub::convertTlvHexStringToDict(""), TlvDict{});
  EXPECT_EQ(Hub::convertTlvDataToDict(bytes), parse(bytes));
  EXPECT_EQ(Hub::convertTlvToDict(platform::Value{{"tlvData", platform::makeData(bytes)}}),
            parse(bytes));
  // The wrapper reads tlvData as bytes; hex text under the same key is not converted and gives no
  // items.
  EXPECT_EQ(Hub::convertTlvToDict(platform::Value{{"tlvData", "9F02020100"}}), TlvDict{});
}

TEST(HubTlvTest, BuilderWritesTheShortestLengthForm) {
  // Two digits make a byte, so these are values of 127, 128 and 256 bytes, the points where the
  // length grows from one byte to 81 and one byte, and then to 82 and two bytes.
  const std::string v127(254, 'A');
  const std::string v128(256, 'B');
  const std::string v256(512, 'C');
  EXPECT_EQ(Hub::convertTlvDictToHexString({{"C1", v127}}), "C17F" + v127);
  EXPECT_EQ(Hub::convertTlvDictToHexString({{"C1", v128}}), "C18180" + v128);
  EXPECT_EQ(Hub::convertTlvDictToHexString({{"C1", v256}}), "C1820100" + v256);
  EXPECT_EQ(Hub::convertTlvDictToHexString({}), "");

  // The round trip ties the builder to the parser: a change to the length form or tag reading of
  // just one of them breaks it. DF21 takes it through the 81 form.
  const TlvDict items = {{"9F02", "000000000100"}, {"5F2A", "0156"}, {"DF21", v128}};
  EXPECT_EQ(Hub::convertTlvHexStringToDict(Hub::convertTlvDictToHexString(items)), items);
}

TEST(HubTlvTest, BuilderRefusesWhatItCannotWrite) {
  // 131072 digits are 65536 bytes, one more than two length bytes can hold. One item that cannot
  // be written empties the whole result, as C1 does below although C2 is sound.
  EXPECT_EQ(Hub::convertTlvDictToHexString({{"C1", std::string(131072, 'A')}}), "");
  // A value or tag that is not whole hex bytes would corrupt the items after it.
  EXPECT_EQ(Hub::convertTlvDictToHexString({{"C1", "ABC"}, {"C2", "01"}}), "");
  EXPECT_EQ(Hub::convertTlvDictToHexString({{"C1", "XY"}}), "");
  EXPECT_EQ(Hub::convertTlvDictToHexString({{"", "01"}}), "");
}

TEST(HubTlvTest, FilterKeepsTheListedItemsAsReceived) {
  const std::string tlv = "9F020201005F2A020156C10100";
  const std::string filtered = Hub::filterTlv(tlv, {"9F02", "C1"});
  EXPECT_EQ(Hub::convertTlvHexStringToDict(filtered), (TlvDict{{"9F02", "0100"}, {"C1", "00"}}));
  // The kept items are 9F02020100 and C10100, 10 + 6 = 16 digits. The size is checked as well
  // because the parser would not show surplus text behind the items, such as a zero tag.
  EXPECT_EQ(filtered.size(), std::string("9F020201000C10100").size() - 1);
  EXPECT_EQ(Hub::filterTlv("", {"9F02"}), "");
}

TEST(HubTlvTest, DecodeNamesTheCardDataTags) {
  // C3 is named by its company: together with C5 it is batchKsn. C4 stays under its own tag and
  // also yields maskedPAN without its last F, and 2010 is cut to the three digits 201.
  const TlvDict batch = Hub::decodeTlv(
      "C3020102"
      "C4031234FF"
      "C501AA"
      "CB01BB"
      "CC022010"
      "DF820301CC");
  EXPECT_EQ(batch.at("batchKsn"), "0102");
  EXPECT_EQ(batch.at("encBatchMessage"), "AA");
  EXPECT_EQ(batch.at("C4"), "1234FF");
  EXPECT_EQ(batch.at("maskedPAN"), "1234F") << "only the last F goes";
  EXPECT_EQ(batch.at("finalMessage"), "BB");
  EXPECT_EQ(batch.at("serviceCode"), "201");
  EXPECT_EQ(batch.at("encWorkingKey"), "CC");
  EXPECT_EQ(batch.count("reversalKsn"), 0u);

  // The same C3 beside C6 becomes reversalKsn. With neither C5 nor C6, as in the last case, it
  // does not appear under its raw tag.
  const TlvDict reversal = Hub::decodeTlv("C30101C60122");
  EXPECT_EQ(reversal.at("reversalKsn"), "01");
  EXPECT_EQ(reversal.at("encReversalMessage"), "22");

  const TlvDict neither = Hub::decodeTlv("C30101C10102");
  EXPECT_EQ(neither.count("C3"), 0u);
  EXPECT_EQ(neither.at("onlinePinKsn"), "02");
}

TEST(HubTlvTest, CustomTagNames) {
  const auto tags = Hub::getCustomTagDict();
  EXPECT_EQ(tags.size(), 113u);
  EXPECT_EQ(tags.at(""), "DF4B");
  EXPECT_EQ(tags.at("batchKsn"), "C3");
  // Two names share the tag C3, so the map cannot be turned round without losing one of them;
  // decodeTlv has to look at the other tags instead.
  EXPECT_EQ(tags.at("reversalKsn"), "C3");
  EXPECT_EQ(tags.at("Coprocessor Application version"), "DF11");
  EXPECT_EQ(tags.at("c-apdu"), "DF14");
  EXPECT_EQ(tags.at("transactionType"), "9C");
}

// ---- Check bytes and cipher ----

TEST(HubConversionsTest, CheckBytes) {
  const Bytes payload = hx("0102030405");
  Bytes withCheck = payload;
  // The check byte goes last and comes from the bitwise computation of the test support, so the
  // validation is not measured against its own table.
  withCheck.push_back(link_test::specialCheckByteBitwise(payload));
  EXPECT_TRUE(Hub::validateSpCrc(withCheck));
  withCheck.back() ^= 0x01;
  EXPECT_FALSE(Hub::validateSpCrc(withCheck));
  // Empty input passes, so a true answer does not tell the caller that any bytes arrived.
  EXPECT_TRUE(Hub::validateSpCrc({}));

  // The digits 1 to 9 are the customary check input for CRCs, and F4 is the result of the CRC-8
  // with polynomial 07.
  const Bytes check = platform::bytes::fromString("123456789");
  EXPECT_EQ(Hub::CalculateCrc8(check), 0xF4);
  EXPECT_TRUE(Hub::isChecksumValid_Crc8(check, 0xF4));
  EXPECT_FALSE(Hub::isChecksumValid_Crc8(check, 0xF5));
}

TEST(HubConversionsTest, CbcIsTripleDesWithAZeroVector) {
  const Bytes key = hx("0123456789ABCDEFFEDCBA9876543210");
  // Two blocks are needed to see the chaining: with a zero vector the first block comes out as in
  // ECB, and the second depends on the first.
  const Bytes data = hx("00112233445566778899AABBCCDDEEFF");
  const Bytes enciphered = Hub::encrypt_CBC(data, key);
  EXPECT_EQ(enciphered, link_test::desIndependent(key, data, true, false, true));
  EXPECT_EQ(Hub::decrypt_CBC(enciphered, key), data);
}

}  // namespace
