// The EMV records on the wire: what EmvParam and EmvConfig write and what
// EmvReturn reads.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bytes.h"
#include "readers/terminal/arq/emv_records.h"

using platform::bytes::Bytes;

namespace {

// Counts bytes, not digits: zeros(7) is fourteen characters.
std::string zeros(int count) { return std::string(2 * static_cast<std::size_t>(count), '0'); }

// Hex written with spaces between its fields, without them.
std::string fields(const std::string& hex) {
  // The spaces only mark the field borders for the reader; they have to go before the text is
  // compared with hexEncode's output or decoded.
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  return digits;
}

// Takes the same spaced text as `fields`, so the wire layouts in the tables can be written field
// by field.
Bytes recordBytes(const std::string& hex) {
  return platform::bytes::hexDecode(fields(hex)).value();
}

// Also checks that the returned count equals the bytes written. It has to be EXPECT, since ASSERT
// cannot be used in a function that returns a value.
std::string paramHex(const EmvParam& param) {
  Bytes out;
  const int written = param.outEmvParam(out, 0);
  EXPECT_EQ(written, static_cast<int>(out.size()));
  return platform::bytes::hexEncode(out, true);
}

// The counterpart of paramHex for the configuration, with the same check of the returned count.
std::string configHex(const EmvConfig& config) {
  Bytes out;
  const int written = config.outEmvConfig(out, 0);
  EXPECT_EQ(written, static_cast<int>(out.size()));
  return platform::bytes::hexEncode(out, true);
}

TEST(EmvParamTest, ANewRecordIsItsDefaultsIn34Bytes) {
  const EmvParam param;
  EXPECT_EQ(paramHex(param), "000108" + zeros(31));
  // Written behind what the buffer holds.
  Bytes buffer = {0xEE, 0xEE};
  // Writing starts at offset 1, so the second EE is overwritten: the buffer ends at 1 + 34 = 35
  // bytes, while the result counts the record alone.
  EXPECT_EQ(param.outEmvParam(buffer, 1), 34);
  EXPECT_EQ(buffer.size(), 35u);
  EXPECT_EQ(platform::bytes::hexEncode(buffer, true), "EE000108" + zeros(31));
}

// The amount is six bytes of packed decimal counted in fen. A negative amount becomes zero, and
// 1234567890.12 fills all twelve digits.
TEST(EmvParamTest, AmountsGoToTheNearestFen) {
  const struct {
    double yuan;
    const char* bcd;
  } cases[] = {
      {12.34, "000000001234"}, {0.29, "000000000029"}, {20.50, "000000002050"},
      {0.0, "000000000000"},   {-5.0, "000000000000"}, {1234567890.12, "123456789012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yuan);
    EmvParam param;
    param.setCash(c.yuan);
    EXPECT_EQ(paramHex(param).substr(14, 12), c.bcd);
  }
}

// The byte sent is looked up and not calculated: 31 gives 0x38 but 32 gives 0x27. Types 0, 33 and
// -1 lie outside the table; they return -1 and leave the default 0x01 in byte 1.
TEST(EmvParamTest, TransactionTypesGoThroughTheirTable) {
  const struct {
    int type;
    int result;
    std::uint8_t sent;
  } cases[] = {
      {4, 0, 0x05},  {10, 0, 0x0C}, {13, 0, 0x21},  {31, 0, 0x38},
      {32, 0, 0x27}, {0, -1, 0x01}, {33, -1, 0x01}, {-1, -1, 0x01},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EmvParam param;
    EXPECT_EQ(param.setTransType(c.type), c.result);
    Bytes out;
    param.outEmvParam(out, 0);
    EXPECT_EQ(out[1], c.sent);
  }
  EmvParam param;
  // Each of these setters refuses 0 and leaves the defaults in place, as the unchanged record
  // shows.
  EXPECT_EQ(param.setTransMode(0), -1);
  EXPECT_EQ(param.setTransEmvSeq(0), -1);
  EXPECT_EQ(param.setTransOnlineResult(0), -1);
  EXPECT_EQ(paramHex(param), "000108" + zeros(31));
}

TEST(EmvParamTest, ThePaymentRecordCarriesACopyOfItsPinParameter) {
  std::uint8_t pinParameter[8] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0x00, 0x00, 0x01};
  EmvParam param;
  EXPECT_EQ(param.setTransMode(0), -1);
  // Type 2 goes through the table and appears as 03 in the second byte of the record.
  EXPECT_EQ(param.setTransType(2), 0);
  param.setCash(20.50);
  EXPECT_EQ(param.setTransReqAmt(4), 0);
  param.setForceOnline(true);
  param.setAccounSel(false);
  EXPECT_EQ(param.setTransEmvSeq(8), 0);
  param.setPinAlgorithm(1);
  EXPECT_EQ(param.setPinParam(pinParameter, 8), 0);
  // The caller's bytes may change or go once they are set.
  std::fill(std::begin(pinParameter), std::end(pinParameter), 0xAA);
  // The PIN algorithm 01, the length 0008 and the eight bytes close the record, so a PIN parameter
  // lengthens it from 34 to 42 bytes.
  EXPECT_EQ(paramHex(param), fields("00 03 08 04 00 01 00 000000002050 000000000000") + zeros(7) +
                                 fields("0000 00 0000 01 0008 12345678FF000001"));
  EXPECT_EQ(param.setPinParam(nullptr, 8), -1);
}

TEST(EmvParamTest, Field55IsCopiedByItsCountAndHoldsAtMost512Bytes) {
  EmvParam param;
  ASSERT_EQ(param.setAuthRespCode(platform::bytes::view("00"), 0), 0);
  ASSERT_EQ(param.setTransOnlineResult(1), 0);
  // Issuer data full of zero bytes, taken from the middle of a buffer.
  const Bytes held = recordBytes("FFFF 910A 00000000000000003030 7100 FFFF");
  EXPECT_EQ(param.setRecvField55(held, 2, 14), 0);
  // The count is sent in decimal digits, so 14 bytes are announced as 0014 and not as 000E.
  EXPECT_EQ(paramHex(param),
            "000108" + zeros(23) + fields("3030 01 0014 910A000000000000000030307100 00 0000"));

  const Bytes large(600, 0x91);
  // One byte over the limit of 512, although the source has 600 bytes to give.
  EXPECT_EQ(param.setRecvField55(large, 0, 513), -1);
  // The source has 18 bytes and 10 + 9 = 19, so the range would run one byte past its end.
  EXPECT_EQ(param.setRecvField55(held, 10, 9), -1);  // past the end
  EXPECT_EQ(param.setRecvField55(held, -1, 2), -1);
  EXPECT_EQ(param.setRecvField55({}, 0, 0), -1);
  // Digits 58 to 61 are bytes 29 and 30, the count of the data; the four refused calls have left
  // the earlier 14 bytes set.
  EXPECT_EQ(paramHex(param).substr(58, 4), "0014");  // unchanged
  // 88 + 512 = 600, so the range ends exactly at the end of the source and the count is exactly at
  // the limit.
  EXPECT_EQ(param.setRecvField55(large, 88, 512), 0);
  Bytes out;
  EXPECT_EQ(param.outEmvParam(out, 0), 34 + 512);
  EXPECT_EQ(param.setAuthRespCode(platform::bytes::view("0"), 0), -1);
}

// Behind the response code come the return and the result, each as eight decimal digits with 10000
// added, three flags, the PIN mark and a data length. 00010003 is therefore 3, and 00009986 is
// 9986 - 10000 = -14. Without a PIN or data this is 2 + 4 + 4 + 3 + 1 + 2 = 16 bytes.
TEST(EmvReturnTest, AnAnswerIsReadWholeOrNotAtAll) {
  const struct {
    const char* name;
    std::string answer;  // hex from the two bytes of the response code
    int consumed;
    int transRet, result, pin;
  } cases[] = {
      {"no PIN, no data", "0000 00010003 00010000 000000 00 0000", 16, 3, 0, 0},
      {"a negative return", "0000 00009986 00010001 010000 00 0000", 16, -14, 1, 0},
      {"a PIN and data", "0000 00010000 00010002 000000 01 1122334455667788 0002 AABB EEEE", 26, 0,
       2, 1},
      {"a response code", "0001 00010003 00010000 000000 00 0000", 0, -1, -1, 0},
      {"512 data bytes", "0000 00010004 00010000 000000 00 0512" + zeros(512), 528, 4, 0, 0},
      {"600 data bytes", "0000 00010004 00010000 000000 00 0600" + zeros(600), -1, 0, -1, 0},
      {"data cut short", "0000 00010004 00010000 000000 00 0004 AABBCC", -1, 0, -1, 0},
      {"the PIN block cut short", "0000 00010004 00010000 000000 01 11223344", -1, 0, -1, 0},
      {"the flags cut short", "0000 00010004 00010000 00", -1, 0, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmvReturn record;
    // Read from behind two bytes of something else.
    EXPECT_EQ(record.inEmvReturn(recordBytes("CCCC" + c.answer), 2), c.consumed);
    EXPECT_EQ(record.getTransRet(), c.transRet);
    EXPECT_EQ(record.getResult(), c.result);
    EXPECT_EQ(record.isPinExist(), c.pin);
    if (c.pin) {
      EXPECT_EQ(platform::bytes::hexEncode(platform::bytes::ByteView(record.getPin(), 8), true),
                "1122334455667788");
    }
  }
}

// For 48 to 53 the bit is the status minus 48: 52 sets bit 4, 0x10. The neighbours 47 and 54 are
// accepted but set no bit, while 0 is refused and leaves the default 0x01.
TEST(EmvConfigTest, TheStatusIsOneBitOfTheFirstByte) {
  const struct {
    int status;
    int result;
    std::uint8_t sent;
  } cases[] = {{52, 0, 0x10}, {48, 0, 0x01}, {53, 0, 0x20},
               {54, 0, 0x00}, {47, 0, 0x00}, {0, -1, 0x01}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EmvConfig config;
    EXPECT_EQ(config.setStatus(c.status), c.result);
    Bytes out;
    config.outEmvConfig(out, 0);
    EXPECT_EQ(out[0], c.sent);
  }
}

TEST(EmvConfigTest, TextsLongerThanTheirFieldsAreRefused) {
  EmvConfig config;
  // Taken before the refused calls; comparing against it afterwards shows that none of them
  // changed a field, not even in part.
  const std::string fresh = configHex(config);
  EXPECT_EQ(config.setTerminalId("12345678901234567890"), -1);
  EXPECT_EQ(config.setTerminalId(""), -1);
  EXPECT_EQ(config.setMerchantId("1234567890123456"), -1);
  EXPECT_EQ(config.setMerchantName(std::string(21, 'm')), -1);
  EXPECT_EQ(config.setMerchantName(""), -1);
  EXPECT_EQ(config.setIfdSerialNum("123456789"), -1);
  // The texts for these lists are hex digits: an odd number of them, none, or a character such as
  // g is refused.
  EXPECT_EQ(config.setDefaultDdol("9f370"), -1);
  EXPECT_EQ(config.setDefaultDdol(""), -1);
  EXPECT_EQ(config.setDefaultDdol("9g3704"), -1);
  // 258 digits are 129 bytes, one more than the 128 accepted further down.
  EXPECT_EQ(config.setDefaultTdol(std::string(258, 'A')), -1);
  EXPECT_EQ(configHex(config), fresh);

  EXPECT_EQ(config.setTerminalId("ABCDEFGH"), 0);
  EXPECT_EQ(config.setTerminalId("12345678901234567890"), -1);
  // The terminal id is eight bytes at offset 25 as long as both lists are empty. The refused long
  // text has left ABCDEFGH there.
  EXPECT_EQ(configHex(config).substr(2 * 25, 16),
            platform::bytes::hexEncode(std::string("ABCDEFGH"), true));
  EXPECT_EQ(config.setTerminalId("T1"), 0);
  // A shorter text is filled with zero bytes, so nothing of ABCDEFGH remains behind T1.
  EXPECT_EQ(configHex(config).substr(2 * 25, 16), "5431" + zeros(6));
  EXPECT_EQ(config.setDefaultDdol("9f3704"), 0);
  // The list is stored as bytes behind a length byte: six digits become 03 and 9F3704.
  EXPECT_EQ(configHex(config).substr(2 * 17, 8), "039F3704");
  EXPECT_EQ(config.setDefaultTdol(std::string(256, 'A')), 0);
  EXPECT_EQ(config.setMerchantName(std::string(20, 'm')), 0);
  Bytes out;
  // 80 bytes are the record with both lists and the name empty; each of them adds its own length.
  EXPECT_EQ(config.outEmvConfig(out, 0), 80 + 3 + 128 + 20);
}

TEST(EmvConfigTest, DolsAndTheMerchantNameLengthenTheRecord) {
  EmvConfig config;
  ASSERT_EQ(config.setDefaultDdol("9f94952abcde"), 0);
  ASSERT_EQ(config.setDefaultTdol("11223344556677889912"), 0);
  ASSERT_EQ(config.setMerchantName("welcome"), 0);
  ASSERT_EQ(config.setIfdSerialNum("aaffbbcc"), 0);
  config.setAcqId(1232321);
  config.setTransRefConv(1234567);
  const std::string hex = configHex(config);
  // 80 + 6 + 10 + 7 = 103 bytes. The two lists move every field behind them by 16, which is why
  // the offsets below differ from those of an otherwise empty record.
  EXPECT_EQ(hex.size(), 2u * 103);
  EXPECT_EQ(hex.substr(0, 2 * 17), fields("01 01 01 01234567 22 0156 02 0156 02 0156 01"));
  EXPECT_EQ(hex.substr(2 * 17, 2 * 18), fields("06 9F94952ABCDE 0A 11223344556677889912"));
  // The number is sent as twelve decimal digits with leading zeros, at 17 + 1 + 6 + 1 + 10 = 35.
  EXPECT_EQ(hex.substr(2 * 35, 2 * 6), "000001232321");
  EXPECT_EQ(hex.substr(2 * 66, 2 * 8),
            "07" + platform::bytes::hexEncode(std::string("welcome"), true));
  // The serial number looks like hex but is sent as its eight characters.
  EXPECT_EQ(hex.substr(2 * 74),
            platform::bytes::hexEncode(std::string("aaffbbcc"), true) + zeros(19) + "0580");
}

}  // namespace
