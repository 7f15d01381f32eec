// Command strings, request frames and the conversions under them.
#include "readers/second_vendor/audio/tavro_commands.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

#include "platform/foundation/bytes.h"
#include "readers/second_vendor/audio/tavro_ca_keys.h"
#include "readers/second_vendor/audio/tavro_modem.h"
#include "readers/second_vendor/audio/transactioninfo.h"
#include "tests/readers/second_vendor/audio/tavro_test_support.h"
#include "tests/support/device_time_zone.h"

namespace {

using tavro::Bytes;
using tavro::TavroCommandStrings;

using tavro_test::hx;

// Lets the expected strings below be written with gaps between their fields; the commands compared
// with them have none.
std::string compact(std::string_view spaced) { return tavro_test::compactHex(spaced); }

// For "1g2h" the first byte takes 1 as its high nibble and keeps 0 as its low one, giving 10. The
// second takes 2, and its low nibble keeps that same 0, giving 20. Bad digits therefore never
// shorten the result or make the conversion fail.
TEST(TavroHexTest, KeepsThePreviousNibbleForAnythingButAHexDigit) {
  struct Case {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"00020003ABcd", "00020003abcd"},
      {"12zz", "1212"},   // both nibbles as in the byte before
      {"zz34", "0034"},   // the first byte's nibbles start at zero
      {"1g2h", "1020"},   // a low nibble kept from the byte before
      {"abc", "ab"},      // an odd last character is left out
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tavro::bytesToHex(tavro::hexToBytes(c.text)), c.bytes) << c.text;
  // The second argument caps the result in bytes, not digits: five bytes of text give three.
  EXPECT_EQ(tavro::hexToBytes("0102030405", 3).size(), 3u);
}

// Each string is a two-byte command, a sub-command byte, a time-out byte and a two-byte length of
// the data that follows. Request_GetCardNo(30) shows the time-out as 1e, and Request_GetRandom(8)
// shows a length of 0001 for its single data byte 08.
TEST(TavroCommandStringTest, FixedCommandsAndTheirTimeOuts) {
  struct Case {
    std::optional<std::string> command;
    const char* text;
  } cases[] = {
      {TavroCommandStrings::Request_GetKsn(), "000200030000"},
      {TavroCommandStrings::f2f_getksn(), "000200000000"},
      {TavroCommandStrings::Request_GetExtKsn(), "000280040000"},
      {TavroCommandStrings::Request_VT(), "000212040000"},
      {TavroCommandStrings::Request_Exit(), "000907040000"},
      {TavroCommandStrings::Request_BatLevel(), "000908040000"},
      {TavroCommandStrings::Request_ReTrans(), "000909040000"},
      {TavroCommandStrings::getTerminalType(), "00091b030000"},
      {TavroCommandStrings::Request_PrtState(), "000b00040000"},
      // A one-byte field is always two digits.
      {TavroCommandStrings::Request_GetCardNo(5), "000300050000"},
      {TavroCommandStrings::Request_GetCardNo(30), "0003001e0000"},
      {TavroCommandStrings::Request_GetTrackPlaintext(20), "000301140000"},
      {TavroCommandStrings::cashboxControl(7), "000b02070000"},
      {TavroCommandStrings::Request_GetRandom(8), "000202040001 08"},
  };
  for (const auto& c : cases) {
    // The builders may return no command, so this has to stop the test before the value is read.
    ASSERT_TRUE(c.command) << c.text;
    EXPECT_EQ(*c.command, compact(c.text));
  }
}

// The length field counts all bytes after itself. The first case has 1 for the number, 1 + 3 for
// the first block and 1 + 8 for the second: 14, or 000e. Most variable blocks carry their own
// length byte, but the last one of Request_GetPin is a bare 8-byte field, and a block of 3 bytes
// leaves it zero. Request_ReNewKey leaves an empty block out and marks the others 01 and 03 by
// position. Text for display is sent as GBK, so 中 becomes d6d0 and counts as 2.
TEST(TavroCommandStringTest, DataLayouts) {
  // The blocks differ in size and content, so a swapped argument or a wrong length byte shows up
  // in the expected string.
  const Bytes r3 = hx("12 34 56");
  const Bytes d8 = hx("12 34 56 78 90 12 34 56");
  const Bytes order = hx("30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35");
  const Bytes cash = {'2', '5', '0', '0'};
  struct Case {
    std::optional<std::string> command;
    const char* text;
  } cases[] = {
      {TavroCommandStrings::startDetector(11, r3, 3, d8, 8, 15),
       "0002 03 0f 000e  0b  03 123456  08 1234567890123456"},
      // A negative length counts as 0, one beyond the block as the block.
      {TavroCommandStrings::startDetector(1, r3, -1, d8, 99, 5), "0002 03 05 000b  01  00  08 1234567890123456"},
      {TavroCommandStrings::Request_ExtCtrlConOper(1, 1, 1, 1, 31, r3, 3, cash, 4, order, 16, 60),
       "0002 93 3c 001f  01 1f 01 01 01  03 123456  04 32353030  10 30313233343536373839303132333435"},
      {TavroCommandStrings::Request_GetPin(1, 2, cash, 4, r3, 3, d8, 8, 30),
       "0002 05 1e 0013  01 02  04 32353030  03 123456  1234567890123456"},
      {TavroCommandStrings::Request_GetPin(1, 2, {}, 0, {}, 0, r3, 3, 30),
       "0002 05 1e 000c  01 02  00  00  0000000000000000"},
      {TavroCommandStrings::Request_DataEnc(3, 10, 1, r3, 3, d8, 8), "0002 04 0a 000e  01 03  03 123456  1234567890123456"},
      {TavroCommandStrings::Request_GetDes(1, 4, r3, 3, 9), "0002 07 09 0006  01 04  03 123456"},
      {TavroCommandStrings::Request_ConOper(2, r3, 3, cash, 4, {}, 0, 20), "0002 08 14 000b  02  03 123456  04 32353030  00"},
      {TavroCommandStrings::Request_ExtConOper(2, r3, 3, cash, 4, {}, 0, 20), "0002 88 14 000b  02  03 123456  04 32353030  00"},
      {TavroCommandStrings::Request_ReNewKey(1, r3, 3, {}, 0, d8, 8), "0002 10 04 0011  01 02  01 03 123456  03 08 1234567890123456"},
      {TavroCommandStrings::Request_ReNewVT(r3, 3, {}, 0), "0002 11 04 0005  03 123456  00"},
      {TavroCommandStrings::Get_Userinput(1, 30, 4, 6, 2, r3, 3, cash, 4), "0002 87 1e 000d  01 04 06 02  03 123456  04 32353030"},
      {TavroCommandStrings::Request_ThroughOrders(5, 6, d8, 2, 9), "0002 ff 09 0004  05 06 1234"},
      {TavroCommandStrings::UpdateTerminalParameters(0, 1, r3, 3, 10), "0009 22 0a 0005  00 01 123456"},
      // The data-length field counts the 2 bytes in front and the data.
      {TavroCommandStrings::secondIssuance(0x0102, r3, 3, 10), "0009 23 0a 0005  01 02 123456"},
      {TavroCommandStrings::Request_PrtData(1, 2, 2, r3, 3), "000b 01 19 0005  12 02 123456"},
      {TavroCommandStrings::display("中", 3), "000d 00 03 0002  d6d0"},
      // The MAC commands fold their data into 8 bytes.
      {TavroCommandStrings::Request_GetMac(1, 2, r3, 3, hx("01 02 03 04 05 06 07 08 F0"), 9),
       "0002 06 04 000f  01 00 02  03 123456  f102030405060708"},
      {TavroCommandStrings::Request_GetMac(1, 2, {}, 0, {}, 0), "0002 06 04 0004  01 00 02  00"},
      {TavroCommandStrings::Request_CheckMac2(1, 2, {}, 0, hx("01 02"), 2, hx("AA BB"), 2),
       "0002 06 04 0014  01 01 02  00  0102000000000000  aabb000000000000"},
      {TavroCommandStrings::Request_CheckMacEx(1, 2, {}, 0, hx("01 02"), 2, hx("AA BB CC"), 3),
       "0002 06 04 000f  01 01 02  00  0102000000000000  aabbcc"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.command) << c.text;
    EXPECT_EQ(*c.command, compact(c.text));
  }
}

TEST(TavroCommandStringTest, CheckMacTakesTheExpectedMacFromTheLastEightBytes) {
  // 4 bytes of data, then 8 bytes whose first 4 are the MAC to expect.
  const Bytes data = hx("11 22 33 44  A1 A2 A3 A4 00 00 00 00");
  // Of the 12 bytes, the last 8 are held back and only the first 4 go into the command, filled up
  // with zeros to 8. The length is 000c: 3 leading bytes, the 00 of the empty block and the 8 data
  // bytes.
  auto command = TavroCommandStrings::Request_CheckMac(1, 2, {}, 0, data, 12);
  ASSERT_TRUE(command);
  ASSERT_TRUE(command->expectedMac);
  EXPECT_EQ(tavro::bytesToHex(*command->expectedMac), "a1a2a3a4");
  EXPECT_EQ(command->command, compact("0002 06 04 000c  01 00 02  00  1122334400000000"));
  // One byte less is enough to switch the split off. The command is still built, so a caller has
  // to look at expectedMac separately.
  auto shorter = TavroCommandStrings::Request_CheckMac(1, 2, {}, 0, data, 11);
  ASSERT_TRUE(shorter);
  EXPECT_FALSE(shorter->expectedMac) << "under 12 bytes nothing is expected";
}

// A refused command comes back as an empty optional, not as a shortened string.
TEST(TavroCommandStringTest, WhatDoesNotFitIsNotBuilt) {
  const Bytes big(256, 0x11);
  EXPECT_FALSE(TavroCommandStrings::startDetector(1, big, 256, {}, 0, 5)) << "a length byte holds 255";
  EXPECT_TRUE(TavroCommandStrings::startDetector(1, big, 255, {}, 0, 5));
  // Two bytes more than the largest count used, so that 501 is not cut down to the size of the
  // block. The total is 6 header bytes, 2 order bytes and the data: 500 gives 508, and 501 is one
  // too many.
  const Bytes area(502, 0x22);
  EXPECT_TRUE(TavroCommandStrings::Request_ThroughOrders(1, 2, area, 500, 5)) << "508 bytes in all";
  EXPECT_FALSE(TavroCommandStrings::Request_ThroughOrders(1, 2, area, 501, 5));
  EXPECT_FALSE(TavroCommandStrings::display("\xff\xfe", 3)) << "no UTF-8";
}

// The expected dates and times are local ones. Without a fixed zone they would change with the
// machine that runs the tests.
class TavroEmvCommandTest : public OrinTest {
  DeviceTimeZone zone_{"Asia/Shanghai"};  // the phone's, which dates the transactions
};

TEST_F(TavroEmvCommandTest, TheEmvCommandCarriesTheDateTimeAndTheTransactionTlvs) {
  // At the test's start: 2024-05-06 10:00:00 in Shanghai.
  Transactioninfo info;
  // Each getter returns a whole TLV in hex: here tag 9A, length 03 and the date as two digits each
  // for year, month and day.
  EXPECT_EQ(info.date(), "9A03240506");
  EXPECT_EQ(info.time(), "9F2103100000");
  EXPECT_EQ(info.type(), "9C0100");
  EXPECT_EQ(info.currencyCode(), "5F2A020156");
  EXPECT_EQ(info.transactionNum(), "");
  // The leading 13 is the length of the TLVs in hex: 5 + 6 + 3 + 5 = 19 bytes.
  EXPECT_EQ(info.getString(), "139A032405069F21031000009C01005F2A020156");
  info.setTransactionNum("00000123");
  EXPECT_EQ(info.transactionNum(), "9F410400000123");
  EXPECT_EQ(info.getString(), "139A032405069F21031000009C01005F2A020156") << "the number stays out";
  // A number that is not eight digits long gives an empty TLV, and the valid one set before does
  // not linger.
  info.setTransactionNum("1");
  EXPECT_EQ(info.transactionNum(), "");
  info.setDate("150209");
  info.setTime("081530");
  info.setType("31");
  info.setCurrencyCode("0840");
  // All four setters replace values of the same width, so the length byte stays 13.
  EXPECT_EQ(info.getString(), "139A031502099F21030815309C01315F2A020840");

  const std::array<std::uint8_t, 4> control = {0x01, 0x02, 0x03, 0x04};
  // The command puts the control bytes and the full date and time ahead of the three numbers 1, 2,
  // 3. It takes the TLVs without the length byte that getString puts first. The data adds up to 1
  // + 4 + 7 + 3 + 2 + 2 + 19 + 1 = 39 bytes, or 0027. The fresh Transactioninfo keeps the values
  // set on info above out of it.
  auto command = TavroCommandStrings::stat_RezUzovar(2, 1, 2, 3, control, hx("AB"), 1, hx("39"), 1, {}, 0, 60,
                                                     Transactioninfo(), env.now());
  ASSERT_TRUE(command);
  EXPECT_EQ(*command, compact("0002 a0 3c 0027  02 01020304 20240506100000 01 02 03  01 ab  01 39"
                              "  9a03240506 9f2103100000 9c0100 5f2a020156  00"));
}

// ---- Request frames ----

TEST(TavroFrameTest, TheKeySerialNumberFrame) {
  // The frame is 4D, a two-byte length, the command and a check byte. The check is the XOR of
  // everything before it: 4D ^ 06 ^ 02 ^ 03 = 4A.
  EXPECT_EQ(tavro::requestFrame("000200030000", tavro::Coding::Default), hx("4D 00 06 00 02 00 03 00 00 4A"));
  EXPECT_EQ(tavro::requestFrame("000200030000", tavro::Coding::FourK), hx("4D 00 06 00 02 00 03 00 00 4A"));
}

// The size of the command alone decides on the padding, before any MAC is added. In FSK a 248-byte
// command grows to 248 + 4 + 4 = 256 in the length field, while 247 bytes get only the MAC and
// give 251.
TEST(TavroFrameTest, CommandsOf248To251BytesGetFourZeroBytesExceptIn4k) {
  struct Case {
    std::size_t bytes;
    tavro::Coding coding;
    std::size_t lengthField;
    bool padded;
  } cases[] = {
      {248, tavro::Coding::Default, 252, true},  {251, tavro::Coding::Default, 255, true},
      {247, tavro::Coding::Default, 247, false}, {252, tavro::Coding::Default, 252, false},
      {248, tavro::Coding::Fsk, 256, true},      {247, tavro::Coding::Fsk, 251, false},
      {248, tavro::Coding::FourK, 248, false},   {251, tavro::Coding::FourK, 251, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, coding " + std::to_string(static_cast<int>(c.coding)));
    const Bytes command(c.bytes, 0x5A);
    const Bytes frame = tavro::requestFrame(tavro::bytesToHex(command), c.coding);
    ASSERT_GE(frame.size(), 4u);
    EXPECT_EQ(frame[0], 0x4D);
    EXPECT_EQ(std::size_t{frame[1]} << 8 | frame[2], c.lengthField);
    const std::size_t mac = c.coding == tavro::Coding::Fsk ? 4 : 0;
    // Three bytes of marker and length stand in front and one check byte at the end; the length
    // field counts neither.
    EXPECT_EQ(frame.size(), 3 + c.bytes + (c.padded ? 4 : 0) + mac + 1);
    if (c.padded) {
      // The zeros come straight after the command, so in FSK they stand before the MAC.
      const Bytes zeros(frame.begin() + 3 + static_cast<long>(c.bytes), frame.begin() + 7 + static_cast<long>(c.bytes));
      EXPECT_EQ(zeros, Bytes(4, 0));
    }
    std::uint8_t check = 0;
    // The check covers the marker and the length bytes as well as the payload, and leaves out only
    // itself.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) check ^= frame[i];
    EXPECT_EQ(frame.back(), check);
  }
}

// The MAC computed apart from the code under test: OpenSSL's low-level DES
// over the fold of the payload.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Bytes independentMac(const Bytes& payload) {
  DES_cblock fold = {};
  // Starting from zero, a payload shorter than 8 bytes is in effect filled up with zeros.
  for (std::size_t i = 0; i < payload.size(); ++i) fold[i % 8] ^= payload[i];
  DES_cblock key = {0x6b, 0x81, 0xe3, 0xf4, 0x7a, 0x09, 0xc2, 0x5e};
  DES_key_schedule schedule;
  // The unchecked call is needed because some key bytes do not have the odd parity that the
  // checking variant insists on.
  DES_set_key_unchecked(&key, &schedule);
  DES_cblock out;
  DES_ecb_encrypt(&fold, &out, &schedule, DES_ENCRYPT);
  // Only the first half of the 8-byte cipher block is used as the MAC.
  return Bytes(out, out + 4);
}
#pragma GCC diagnostic pop

TEST(TavroFrameTest, TheFskFrameCarriesTheMacOverItsPayload) {
  const Bytes frame = tavro::requestFrame("000280040000", tavro::Coding::Fsk);
  ASSERT_EQ(frame.size(), 14u);
  EXPECT_EQ(frame[1], 0x00);
  // The length counts the 6 command bytes and the 4 MAC bytes. With 3 bytes in front and the check
  // byte behind, the frame has 14.
  EXPECT_EQ(frame[2], 10);
  const Bytes payload(frame.begin() + 3, frame.begin() + 9);
  EXPECT_EQ(Bytes(frame.begin() + 9, frame.begin() + 13), independentMac(payload));

  // A 248-byte command: the MAC covers the four zero bytes too.
  Bytes command(248, 0);
  for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes padded = tavro::requestFrame(tavro::bytesToHex(command), tavro::Coding::Fsk);
  ASSERT_EQ(padded.size(), 3u + 252 + 4 + 1);
  // 248 + 4 + 4 is 256, the case where the high length byte is needed and the low one is zero.
  EXPECT_EQ(padded[1], 0x01);
  EXPECT_EQ(padded[2], 0x00);
  Bytes covered = command;
  covered.insert(covered.end(), 4, 0);
  // The MAC starts at 3 + 252 = 255, behind the command and its zeros.
  EXPECT_EQ(Bytes(padded.begin() + 255, padded.begin() + 259), independentMac(covered));
}

// Byte 8 lands on position 8 % 8 = 0, so 01 ^ F0 gives F1 and the other seven bytes stay as they
// are.
TEST(TavroFrameTest, TheFoldOfNineBytesIsTheNinthXoredIntoTheFirst) {
  const Bytes data = hx("01 02 03 04 05 06 07 08 F0");
  EXPECT_EQ(tavro::bytesToHex(tavro::fold8(data)), "f102030405060708");
  auto mac = tavro::frameMac(data);
  EXPECT_EQ(Bytes(mac.begin(), mac.end()), independentMac(data));
}

// Code 0x00 has an empty text, and codes without an entry, such as 0x33 and 0x81, share the text
// for an unknown error.
TEST(TavroStatusTextTest, EveryCodeHasItsText) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0x00, ""},          {0x01, "通信超时"},   {0x0A, "用户退出"},   {0x0B, "MAC校验失败"},
               {0x0E, "用户按了取消健"}, {0x42, "没有打印机"}, {0x80, "数据接收正确"}, {0xF2, "不识别的子命令码!"},
               {0xFF, "校验和错误"},      {0x81, "未知错误"},   {0x33, "未知错误"}};
  for (const auto& c : cases) EXPECT_EQ(tavro::statusText(c.code), c.text) << c.code;
}

// A page is one leading byte and eight TLVs. The test parses them by hand, then recomputes the
// SHA-1 in the last one from four others, so a wrong digit in the identifier, index, modulus or
// exponent is noticed.
TEST(TavroCaKeyTest, TheTwoKeyPagesCarryTheirCheckValues) {
  struct Case {
    int page;
    std::uint8_t index;
    std::size_t modulusBytes;
  } cases[] = {{0, 0x03, 144}, {1, 0x02, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const Bytes record = tavro::caKeyPage(c.page);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record[0], 0x31);
    // The TLVs after the leading byte, in their order.
    std::vector<std::pair<std::string, Bytes>> tlvs;
    for (std::size_t at = 1; at < record.size();) {
      // In BER a first tag byte whose low five bits are all set is followed by another: 9f has
      // one, df too.
      const std::size_t tagLength = (record[at] & 0x1F) == 0x1F ? 2 : 1;
      const std::string tag = tavro::bytesToHex(tavro::ByteView(record).subspan(at, tagLength));
      at += tagLength;
      std::size_t length = record[at++];
      // Lengths from 128 up are written as 81 and then the length, as both moduli here need: 144
      // is 81 90.
      if (length == 0x81) length = record[at++];
      // Has to come before the slice below, which would otherwise run past the end of the record.
      ASSERT_LE(at + length, record.size());
      tlvs.emplace_back(tag, Bytes(record.begin() + static_cast<long>(at), record.begin() + static_cast<long>(at + length)));
      at += length;
    }
    std::vector<std::string> tags;
    for (const auto& t : tlvs) tags.push_back(t.first);
    EXPECT_EQ(tags, (std::vector<std::string>{"9f06", "9f22", "df05", "df06", "df07", "df02", "df04", "df03"}));
    // The check of the tags above lets the test go on after a mismatch; this one stops it before
    // the fixed positions are read.
    ASSERT_EQ(tlvs.size(), 8u);
    EXPECT_EQ(tlvs[1].second, Bytes{c.index});
    EXPECT_EQ(tlvs[5].second.size(), c.modulusBytes);
    // The order matters to the hash: identifier (9f06), index, modulus (df02), exponent (df04),
    // values only, without tags or lengths.
    Bytes checked = tlvs[0].second;
    checked.push_back(c.index);
    checked.insert(checked.end(), tlvs[5].second.begin(), tlvs[5].second.end());
    checked.insert(checked.end(), tlvs[6].second.begin(), tlvs[6].second.end());
    EXPECT_EQ(tlvs[7].second, platform::bytes::sha1(checked));
  }
  // A page number past the last one gives an empty record.
  EXPECT_TRUE(tavro::caKeyPage(2).empty());
}

}  // namespace
