// The Bluetooth reader's reading of the reply frames, where it differs from
// the audio readers' and where it is the same rule.
#include "readers/second_vendor/bluetooth/tavro_ble_reply.h"

#include <gtest/gtest.h>

#include "tests/readers/second_vendor/bluetooth/tavro_ble_test_support.h"
#include "tests/sim/second_vendor/tavro_ble_reader.h"

namespace {

using tavro::Bytes;
using tavro_ble_test::fieldHex;
using tavro_ble_test::hx;

Bytes reply(unsigned cls, unsigned sub, unsigned status, const Bytes& data) {
  return sim::TavroBleReader::replyFrame(cls, sub, status, data);
}

struct Parsed {
  int code = 0;
  TavroResult res{};
  tavro::ReplyEffects effects;
  std::optional<int> keyPageError;
};

Parsed parse(const Bytes& frame, const tavro::BluetoothReplyLink& link = {}) {
  Parsed p;
  p.code = tavro::parseBluetoothReply(frame, link, p.res, p.effects, &p.keyPageError);
  return p;
}

const Bytes kSerial = hx("54 56 17 00 00 00 00 00 24 01");

TEST(TavroBleReplyTest, TerminalInformationCarriesKindSerialAndKeyFlags) {
  Bytes data = {0x15, 0x00, 0x01, 0x00, 0x0A};
  data.insert(data.end(), kSerial.begin(), kSerial.end());
  data.push_back(0x05);
  const Parsed p = parse(reply(9, 0x1B, 0x00, data));
  EXPECT_EQ(p.code, 0) << "the record is delivered";
  EXPECT_EQ(p.effects.deviceKind, 15);
  EXPECT_EQ(p.res.deviceKindLen, 1);
  EXPECT_EQ(fieldHex(p.res.hardSerialNo, p.res.hardSerialNoLen), tavro::bytesToHex(kSerial));
  EXPECT_EQ(fieldHex(p.res.ksn, p.res.ksnLen), tavro::bytesToHex(kSerial)) << "the one block is both";
  EXPECT_EQ((std::vector<int>{p.res.masterKeyLoaded, p.res.pinKeyLoaded, p.res.dataKeyLoaded, p.res.macKeyLoaded}),
            (std::vector<int>{1, 0, 1, 0}));
}

TEST(TavroBleReplyTest, TheKindByteIsItsHexTextReadAsDecimal) {
  for (auto [kind, reported] : {std::pair{0x15, 15}, std::pair{0x1A, 1}, std::pair{0xA1, 0}, std::pair{0x09, 9}}) {
    const Parsed p = parse(reply(9, 0x1B, 0x00, {static_cast<std::uint8_t>(kind), 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(p.effects.deviceKind, reported) << kind;
  }
}

TEST(TavroBleReplyTest, TerminalInformationWithEveryBlock) {
  // Flags 0x7F: serial, version, name, Bluetooth version, address, date,
  // PSAM (with its two status bytes); then the key flags.
  Bytes data = {0x21, 0x00, 0x7F, 0x00};
  auto block = [&](const Bytes& b) {
    data.push_back(static_cast<std::uint8_t>(b.size()));
    data.insert(data.end(), b.begin(), b.end());
  };
  block(kSerial);
  block(hx("56 31 2E 30"));        // V1.0
  block(hx("42 54 2D 30 30 30 31"));  // BT-0001
  block(hx("32 2E 31"));
  block(hx("41 41 3A 42 42"));
  block(hx("32 30 31 35"));
  block(hx("90 00 11 22 33 44 55 66 77 88"));
  data.push_back(0x0A);
  Parsed p = parse(reply(9, 0x1B, 0x00, data));
  EXPECT_EQ(fieldHex(p.res.version, p.res.versionLen), "56312e30");
  EXPECT_EQ(fieldHex(p.res.bleName, p.res.bleNameLen), "42542d30303031");
  EXPECT_EQ(fieldHex(p.res.bleVer, p.res.bleVerLen), "322e31");
  EXPECT_EQ(fieldHex(p.res.bleMac, p.res.bleMacLen), "41413a4242");
  EXPECT_EQ(fieldHex(p.res.verDate, p.res.verDateLen), "32303135");
  EXPECT_EQ(fieldHex(p.res.psamNo, p.res.psamNoLen), "1122334455667788");
  EXPECT_EQ((std::vector<int>{p.res.masterKeyLoaded, p.res.pinKeyLoaded, p.res.dataKeyLoaded, p.res.macKeyLoaded}),
            (std::vector<int>{0, 1, 0, 1}));

  // A PSAM block without the success status: no number; the record goes on
  // N + 2 bytes after the length byte.
  Bytes failed = {0x21, 0x00, 0x40, 0x00, 0x04, 0x6A, 0x82, 0xEE, 0xEE, 0xFF, 0x0F};
  p = parse(reply(9, 0x1B, 0x00, failed));
  EXPECT_EQ(p.res.psamNoLen, 0);
  EXPECT_EQ(p.res.masterKeyLoaded + p.res.pinKeyLoaded + p.res.dataKeyLoaded + p.res.macKeyLoaded, 4)
      << "the key flags 0x0F after the skipped bytes";
}

// An EMV record 1 of a card: A, B, C, a reserved byte, the card type, and
// what follows (EMV mode 1).
Bytes emvRecord(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t type, const Bytes& rest) {
  Bytes data = {a, b, c, 0x00, type};
  data.insert(data.end(), rest.begin(), rest.end());
  return reply(2, 0xA0, 0x00, data);
}

TEST(TavroBleReplyTest, WithCBit4TheTrackLengthCountsTheTrackBytesAlone) {
  tavro::BluetoothReplyLink link;
  link.emvMode = 1;
  Bytes rest = {20};
  for (std::uint8_t i = 0; i < 20; ++i) rest.push_back(0xA0 + i);
  const Bytes pan = hx("00 00 12 34 56 78 90 12");
  rest.insert(rest.end(), pan.begin(), pan.end());
  const Bytes expiry = hx("32 35 31 32");
  rest.insert(rest.end(), expiry.begin(), expiry.end());
  rest.push_back(0x00);  // no PIN block
  Parsed p = parse(emvRecord(0x00, 0x00, 0x14, 0x00, rest), link);
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.res.trackEncryptionLen, 20);
  EXPECT_EQ(fieldHex(p.res.pan, p.res.panLen), "0000123456789012");
  EXPECT_EQ(fieldHex(p.res.expiryDate, p.res.expiryDateLen), "32353132");

  // C bit 4 clear: the length counts tracks, PAN block and expiry.
  rest[0] = 32;
  p = parse(emvRecord(0x00, 0x00, 0x04, 0x00, rest), link);
  EXPECT_EQ(p.res.trackEncryptionLen, 20);
  EXPECT_EQ(fieldHex(p.res.pan, p.res.panLen), "0000123456789012");
}

TEST(TavroBleReplyTest, WithCBit6AnEncryptedCardNumberComesBeforeThePlainOne) {
  tavro::BluetoothReplyLink link;
  link.emvMode = 1;
  // B bit 3: the card number; C bit 6: the skipped byte, the encrypted
  // number, the plain number.
  const Bytes rest = hx("00 04 E1 E2 E3 E4 06 36 32 32 32 30 31 00 00");
  const Parsed p = parse(emvRecord(0x20, 0x08, 0x40, 0x01, rest), link);
  EXPECT_EQ(fieldHex(p.res.cardEncryption, p.res.cardEncryptionLen), "e1e2e3e4");
  EXPECT_EQ(fieldHex(p.res.cardPlaintext, p.res.cardPlaintextLen), "363232323031");
  EXPECT_EQ(fieldHex(p.res.cardType, p.res.cardTypeLen), "01");
}

TEST(TavroBleReplyTest, EmvRepliesByStatusAndReaderKind) {
  struct Case {
    int kind;
    unsigned status;
    int code;
  };
  for (const Case& c : {Case{-1, 0x80, -4}, Case{-1, 0x84, -8}, Case{-1, 0x86, -200}, Case{-1, 0x81, 0},
                        Case{-1, 0xF2, 0}, Case{5, 0x80, -4}, Case{5, 0x81, -10}, Case{5, 0x86, -9},
                        Case{5, 0xF2, -11}, Case{5, 0x84, -8}}) {
    tavro::BluetoothReplyLink link;
    link.deviceKind = c.kind;
    const Parsed p = parse(reply(2, 0xA0, c.status, {}), link);
    EXPECT_EQ(p.code, c.code) << c.kind << " " << c.status;
    if (c.code == -4 && c.kind != 5) {
      EXPECT_EQ(p.res.status, 0) << "waiting is no failure";
    }
  }
}

TEST(TavroBleReplyTest, KindFiveDeliversTheCardThroughTheDecodeReport) {
  tavro::BluetoothReplyLink link;
  link.deviceKind = 5;
  // EMV record 2: F = 0x10 (no random number), card type 0; 8 track
  // bytes, expiry, the card number, the PAN block, the key serial number.
  const Bytes data = hx("10 00 00 00 00 08 11 22 33 44 55 66 77 88 32 35 31 32 04 36 32 32 32 "
                        "01 02 03 04 05 06 07 08 03 AA BB CC");
  const Parsed p = parse(reply(2, 0xA0, 0x00, data), link);
  EXPECT_EQ(p.code, -5);
  ASSERT_TRUE(p.effects.decoded);
  EXPECT_EQ(p.effects.decoded->encTracks, "1122334455667788");
  EXPECT_EQ(p.effects.decoded->cardNumber, "6222");
  EXPECT_EQ(p.effects.decoded->ksn, "AABBCC");
  EXPECT_EQ(p.effects.decoded->cardType, 0);

  // The key serial number with the version.
  const Parsed ksn = parse(reply(2, 0x00, 0x00, hx("01 02 03 04 05 06 07 08 09 56 31 2E 30 2E 30 30")), link);
  EXPECT_EQ(ksn.code, -100);
  EXPECT_EQ(ksn.effects.ksn, "010203040506070809");
}

TEST(TavroBleReplyTest, TheKeySerialNumberOfTheApplicationsReaderKind) {
  Bytes data = hx("FF FF 98 76 54 32 10 01");
  data.insert(data.end(), kSerial.begin(), kSerial.end());
  const Parsed p = parse(reply(2, 0x00, 0x00, data));
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(fieldHex(p.res.ksn, p.res.ksnLen), "ffff987654321001");
  EXPECT_EQ(fieldHex(p.res.hardSerialNo, p.res.hardSerialNoLen), tavro::bytesToHex(kSerial));
  EXPECT_FALSE(p.effects.ksn) << "no report of its own";
}

TEST(TavroBleReplyTest, CardNumberRepliesArePlainText) {
  const Bytes digits(19, '6');
  Parsed p = parse(reply(3, 0x00, 0x00, digits));
  EXPECT_EQ(p.res.cardPlaintextLen, 19);
  EXPECT_EQ(fieldHex(p.res.cardPlaintext, p.res.cardPlaintextLen), tavro::bytesToHex(digits));
  EXPECT_EQ(p.res.cardNoLen, 0);
  // The plain track reply keeps no PAN block.
  p = parse(reply(3, 0x01, 0x00, hx("3B 36 32 FF FF 36 33 FF 00 01 02 03 04 05 06 07 08")));
  EXPECT_EQ(p.res.trackALen, 3);
  EXPECT_EQ(p.res.trackBLen, 2);
  EXPECT_EQ(p.res.panLen, 0);
}

TEST(TavroBleReplyTest, ParameterPagesAndIcResponses) {
  struct Case {
    unsigned sub;
    unsigned status;
    Bytes data;
    int code;
    std::string report;
  };
  const Case cases[] = {
      {0x22, 0x00, {0x12, 0x34}, -200, "param 1234"},
      {0x22, 0xF2, {}, -200, "param -2"},
      {0x22, 0x87, {}, -200, "param -1"},
      {0x23, 0x00, hx("01 02 AA BB CC DD"), -9, "ic 1 aabb ccdd"},
      {0x23, 0x00, {}, -9, "ic 0  "},
      {0x23, 0x86, {}, -9, "ic -1  "},
      {0x23, 0xF2, {}, -9, "ic -2  "},
      {0x23, 0x87, {}, -9, "ic -3  "},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(reply(9, c.sub, c.status, c.data));
    EXPECT_EQ(p.code, c.code) << c.report;
    std::string report;
    if (p.effects.loadParam) report = "param " + *p.effects.loadParam;
    if (p.effects.icResponse) {
      report = "ic " + std::to_string(p.effects.icResponse->result) + " " + p.effects.icResponse->script + " " +
               p.effects.icResponse->data;
    }
    EXPECT_EQ(report, c.report);
  }
}

TEST(TavroBleReplyTest, DuringACaKeyDownloadTheParameterAnswerSaysWhatComesNext) {
  tavro::BluetoothReplyLink link;
  link.caKeyUpdate = true;
  Parsed p = parse(reply(9, 0x22, 0x00, {0x01}), link);
  EXPECT_EQ(p.code, -200);
  EXPECT_TRUE(p.effects.nextKeyPage);
  p = parse(reply(9, 0x22, 0x00, {0x02}), link);
  EXPECT_TRUE(p.effects.keyUpdateFinished);
  EXPECT_FALSE(p.effects.loadParam);
  // An answer of more digits than a 32-bit number holds is no 2 either.
  p = parse(reply(9, 0x22, 0x00, hx("40 00 00 00 00 00 00 00 00 00 00 00")), link);
  EXPECT_TRUE(p.effects.nextKeyPage);
  EXPECT_FALSE(p.effects.keyUpdateFinished);
  p = parse(reply(9, 0x22, 0xFC, {}), link);
  EXPECT_EQ(p.keyPageError, 0xFC);
  EXPECT_FALSE(p.effects.nextKeyPage || p.effects.keyUpdateFinished);
}

TEST(TavroBleReplyTest, SharedRulesAndHeaderOnlyReplies) {
  // A track-data reply is read only with status 0.
  Parsed p = parse(reply(2, 0x07, 0x80, hx("01 02 03 04 05 06 07 08 09")));
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.res.trackEncryptionLen + p.res.panLen, 0);
  p = parse(reply(2, 0x07, 0x00, hx("01 02 03 04 05 06 07 08 09")));
  EXPECT_EQ(p.res.trackEncryptionLen, 1);
  EXPECT_EQ(p.res.panLen, 8);
  // The extended key serial number: PSAM number and hardware serial number.
  Bytes ext = hx("12 34 56 78 9A BC DE F0");
  ext.insert(ext.end(), kSerial.begin(), kSerial.end());
  p = parse(reply(2, 0x80, 0x00, ext));
  EXPECT_EQ(fieldHex(p.res.psamNo, p.res.psamNoLen), "123456789abcdef0");
  // The swipe command has no reply of its own on this reader.
  p = parse(reply(2, 0x03, 0x00, hx("01 02 03")));
  EXPECT_EQ(p.code, 0);
  EXPECT_FALSE(p.effects.decoded);
  // A status outside the parsed set: the header only; the reader's
  // time-out: -3; a frame too short: -1.
  p = parse(reply(2, 0xA0, 0x0E, {}));
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(p.res.status, 0x0E);
  EXPECT_EQ(parse(reply(2, 0xA0, 0x01, {})).code, -3);
  EXPECT_EQ(parse(hx("6D 00 02 AA BB 7E")).code, -1);
  // A MAC the reader was asked to check must be the one it answers.
  tavro::BluetoothReplyLink link;
  link.expectedMac = std::array<std::uint8_t, 4>{0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_TRUE(parse(reply(2, 0x06, 0x00, hx("AA BB CC DD 00 00 00 00")), link).res.macOk);
  EXPECT_FALSE(parse(reply(2, 0x06, 0x00, hx("AA BB CC 00 00 00 00 00")), link).res.macOk);
}

}  // namespace
