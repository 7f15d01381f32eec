// Accepting a reply frame and parsing it into the result record.
#include "readers/second_vendor/audio/tavro_reply.h"

#include <gtest/gtest.h>

#include "tests/readers/second_vendor/audio/tavro_test_support.h"

namespace {

using tavro::Bytes;
using tavro::ByteView;
using tavro_test::hx;

// The shared builder fills in both length fields and the check byte, so these frames are well
// formed for the data given. A test that wants a damaged frame changes the bytes afterwards.
tavro::Bytes reply(unsigned c, unsigned sub, unsigned status, const tavro::Bytes& data) {
  return tavro_test::replyFrame(c, sub, status, data);
}

// N is deduced from the record's array, which lets the helper cap a bad length at the array's real
// size. The hex comes back in lower case, so expected strings must be too.
template <std::size_t N>
std::string field(const std::uint8_t (&bytes)[N], int length) {
  return tavro_test::fieldHex(bytes, length);
}

// Everything one parse produces: the return code, the filled record and the effects, which hold
// what the caller has to act on besides the record.
struct Parsed {
  int code;
  TavroResult res;
  tavro::ReplyEffects effects;
};

// Calls the parser directly, without acceptReply before it, so a test can hand in frames that
// acceptReply would refuse. Without a link argument the parse sees the default link state.
Parsed parse(const Bytes& frame, const tavro::ReplyLink& link = {}) {
  Parsed p;
  // The fill is not zero on purpose: a length the parse forgot to reset would read as a large
  // number, and the checks for 0 below would catch it.
  std::memset(&p.res, 0x5A, sizeof p.res);  // the parse clears what an earlier one left
  p.code = tavro::parseReply(frame, link, p.res, p.effects);
  return p;
}

// Three garbage bytes, a 12-byte frame and one trailing byte make 16 bytes. The marker is found at
// index 3, the length field says 8, and 3 + 8 + 1 gives the 12 bytes that are returned, without
// the trailing 0x42.
TEST(TavroReplyTest, TheFirstMarkerIsJudgedAlone) {
  const Bytes frame = reply(0x0002, 0x80, 0x00, hx("01 02"));
  Bytes noisy = hx("00 FF 11");
  noisy.insert(noisy.end(), frame.begin(), frame.end());
  noisy.push_back(0x42);
  EXPECT_EQ(tavro::acceptReply(noisy), frame) << "the frame after the garbage, its own length";
  EXPECT_FALSE(tavro::acceptReply(noisy, true)) << "the 4k coding's frame starts with its marker";
  EXPECT_EQ(tavro::acceptReply(frame, true), frame);

  Bytes badCheck = frame;
  // One flipped bit is enough: the check byte no longer equals the XOR of the bytes before it.
  badCheck.back() ^= 1;
  EXPECT_FALSE(tavro::acceptReply(badCheck));
  Bytes truncated(frame.begin(), frame.end() - 1);
  EXPECT_FALSE(tavro::acceptReply(truncated)) << "the length reaches beyond the bytes";
  // A stray 0x6D before the frame is the one judged, and it fails.
  Bytes stray = {0x6D, 0x00};
  // The stray marker turns the next two bytes, 00 6D, into a length of 109, far beyond the 14
  // bytes present. The good frame behind it is not tried.
  stray.insert(stray.end(), frame.begin(), frame.end());
  EXPECT_FALSE(tavro::acceptReply(stray));
}

// The data would pass for a flags byte and a four-byte block, so the zero lengths below show that
// the status stopped the parse before it reached the data.
TEST(TavroReplyTest, StatusesOutsideTheParsedSetReachTheListenerUnparsed) {
  Parsed p = parse(reply(0x0002, 0x93, 0x50, hx("08 04 11 22 33 44")));
  EXPECT_EQ(p.code, tavro::kReplyDeliver);
  EXPECT_EQ(p.res.status, 0x50);
  EXPECT_EQ(p.res.command[0], 0x02);
  EXPECT_EQ(p.res.command[1], 0x93);
  // The raw length covers the whole frame: 10 bytes of framing plus 6 data bytes.
  EXPECT_EQ(p.res.rawLen, 16);
  EXPECT_EQ(p.res.cardEncryptionLen, 0);
  EXPECT_EQ(p.res.psamNoLen, 0) << "nothing but the header is read";
  // Status 0x01 belongs to the handled ones: it becomes a timeout code even with no data.
  EXPECT_EQ(parse(reply(0x0002, 0x93, 0x01, {})).code, tavro::kReplyTimeout);
}

// The whole frame has 13 bytes: 9 of header, 3 of data and the check byte. It is parsed first to
// show that the cuts alone cause the failures.
TEST(TavroReplyTest, AFrameShorterThanItsHeaderOrItsDataIsMalformed) {
  const Bytes frame = reply(0x0002, 0x80, 0x00, hx("01 02 03"));
  Parsed whole = parse(frame);
  EXPECT_EQ(whole.code, tavro::kReplyDeliver);
  // The data length says 3, one data byte and the check byte are missing.
  Bytes cut(frame.begin(), frame.end() - 2);
  EXPECT_EQ(parse(cut).code, tavro::kReplyMalformed);
  // Nine bytes end right after the data length field, so 3 bytes are promised and none follow.
  EXPECT_EQ(parse(Bytes(frame.begin(), frame.begin() + 9)).code, tavro::kReplyMalformed);
  // This one stops after the sub-command, before the status and the data length.
  EXPECT_EQ(parse(hx("6D 00 03 00 02 80")).code, tavro::kReplyMalformed);
}

// The same 25 data bytes are read in two ways depending on the link's send mode, and sub-command
// 0x80 has a layout of its own. The link state must therefore match the way the request was sent.
TEST(TavroReplyTest, KeySerialNumberReplies) {
  // The default coding: the KSN and a 7-character version.
  Bytes data = hx("00 01 88 00 00 12 34 56 78 90 E0 00 01 02 03 04 05 06");
  const std::string version = "V5.10.7";
  data.insert(data.end(), version.begin(), version.end());
  ASSERT_EQ(data.size(), 25u);
  Parsed p = parse(reply(0x0002, 0x00, 0x00, data));
  EXPECT_EQ(p.code, tavro::kReplyKsnDelivered);
  EXPECT_EQ(p.res.ksnLen, 18);
  EXPECT_EQ(p.res.versionLen, 7);
  // The length is passed explicitly, so the comparison does not depend on a terminator in the
  // record.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.res.version), 7), version);
  ASSERT_TRUE(p.effects.ksn);
  EXPECT_EQ(*p.effects.ksn, "00018800001234567890e000010203040506");
  EXPECT_EQ(p.effects.ksnAndVersion, (std::vector<std::string>{*p.effects.ksn, version}));
  EXPECT_TRUE(p.effects.clearGetKsnFlag);
  EXPECT_TRUE(p.effects.stopCapture);

  // Sent in FSK: an 8-byte KSN and the hardware serial number.
  tavro::ReplyLink fsk;
  // Now the first 18 bytes split into 8 for the KSN and 10 for the hardware serial number, and the
  // KSN is reported through the record alone, not as an effect.
  fsk.sendMode = 1;
  Parsed q = parse(reply(0x0002, 0x00, 0x00, data), fsk);
  EXPECT_EQ(q.code, tavro::kReplyDeliver);
  EXPECT_EQ(field(q.res.ksn, q.res.ksnLen), "0001880000123456");
  EXPECT_EQ(field(q.res.hardSerialNo, q.res.hardSerialNoLen), "7890e000010203040506");
  EXPECT_FALSE(q.effects.ksn);

  // The extended read: PSAM number and hardware serial number.
  Parsed e = parse(reply(0x0002, 0x80, 0x00, hx("88 00 00 12 34 56 78 90  54 56 17 20 15 02 09 00 00 42")));
  EXPECT_EQ(e.code, tavro::kReplyDeliver);
  EXPECT_EQ(field(e.res.psamNo, e.res.psamNoLen), "8800001234567890");
  EXPECT_EQ(field(e.res.hardSerialNo, e.res.hardSerialNoLen), "54561720150209000042");
}

// Without an FF all bytes belong to track A. In the second case A ends at the first FF, the run of
// FFs is skipped, and B ends at the next FF. The byte after that (99) is passed over and at most 8
// bytes become the PAN, so the final 09 is dropped. The third case shows that a shorter PAN is
// kept as it is.
TEST(TavroReplyTest, PlainTracksSplitAtTheirFillBytes) {
  struct Case {
    const char* data;
    const char* trackA;
    const char* trackB;
    const char* pan;
  } cases[] = {
      {"31 32 33 34", "31323334", "", ""},
      {"31 32 FF FF 33 34 FF 99 01 02 03 04 05 06 07 08 09", "3132", "3334", "0102030405060708"},
      {"31 FF 33 FF FF 77 01 02", "31", "33", "0102"},
  };
  for (const auto& c : cases) {
    Parsed p = parse(reply(0x0003, 0x01, 0x00, hx(c.data)));
    EXPECT_EQ(p.code, tavro::kReplyDeliver);
    // The plaintext field keeps the data whole, fill bytes included.
    EXPECT_EQ(field(p.res.trackPlaintext, p.res.trackPlaintextLen), tavro::bytesToHex(hx(c.data)));
    EXPECT_EQ(field(p.res.trackA, p.res.trackALen), c.trackA) << c.data;
    EXPECT_EQ(field(p.res.trackB, p.res.trackBLen), c.trackB) << c.data;
    EXPECT_EQ(field(p.res.pan, p.res.panLen), c.pan) << c.data;
  }
}

// After the flags byte each block is a length byte followed by that many bytes. The flags and the
// link's extCtrlMode decide which blocks are expected and which field each one fills.
TEST(TavroReplyTest, CardRepliesOfTheKeypadReaders) {
  // Mode 1: flags (bit 3: the encrypted card number is there), encrypted
  // card number, tracks, PIN block, PSAM number, hardware serial, MAC.
  const Bytes mode1 = hx("08  02 C1 C2  03 E1 E2 E3  02 B1 B2  02 88 00  01 54  02 A1 A2");
  tavro::ReplyLink link;
  link.extCtrlMode = 1;
  Parsed p = parse(reply(0x0002, 0x93, 0x00, mode1), link);
  EXPECT_EQ(p.code, tavro::kReplyDeliver);
  EXPECT_EQ(field(p.res.cardEncryption, p.res.cardEncryptionLen), "c1c2");
  EXPECT_EQ(field(p.res.trackEncryption, p.res.trackEncryptionLen), "e1e2e3");
  EXPECT_EQ(p.res.trackPlaintextLen, 0);
  EXPECT_EQ(field(p.res.pinBlock, p.res.pinBlockLen), "b1b2");
  EXPECT_EQ(field(p.res.psamNo, p.res.psamNoLen), "8800");
  EXPECT_EQ(field(p.res.hardSerialNo, p.res.hardSerialNoLen), "54");
  EXPECT_EQ(field(p.res.mac, p.res.macLen), "a1a2");

  // Bit 5: plain tracks; no bytes after the PSAM block: nothing more.
  Parsed plain = parse(reply(0x0002, 0x93, 0x00, hx("20  03 31 32 33  00  01 88")), link);
  EXPECT_EQ(field(plain.res.trackPlaintext, plain.res.trackPlaintextLen), "313233");
  // Flags 0x20 leave bit 3 clear, so the first block is already the tracks. The 00 after it is an
  // empty PIN block, which still takes up its length byte.
  EXPECT_EQ(plain.res.pinBlockLen, 0);
  EXPECT_EQ(field(plain.res.psamNo, plain.res.psamNoLen), "88");
  EXPECT_EQ(plain.res.hardSerialNoLen, 0);

  // Mode 3: card number and plain tracks.
  link.extCtrlMode = 3;
  Parsed m3 = parse(reply(0x0002, 0x93, 0x00, hx("08  04 36 32 32 32  02 3D 31")), link);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m3.res.cardNo), m3.res.cardNoLen), "6222");
  EXPECT_EQ(field(m3.res.trackPlaintext, m3.res.trackPlaintextLen), "3d31");

  // A block that claims more than the data holds fills nothing beyond it.
  link.extCtrlMode = 1;
  Parsed cut = parse(reply(0x0002, 0x93, 0x00, hx("08  02 C1 C2  09 E1 E2")), link);
  EXPECT_EQ(cut.code, tavro::kReplyDeliver);
  EXPECT_EQ(field(cut.res.cardEncryption, cut.res.cardEncryptionLen), "c1c2");
  // The block claims 9 bytes and 2 are left. It is dropped rather than shortened to 2, while the
  // card number read before it stays and the reply is still delivered.
  EXPECT_EQ(cut.res.trackEncryptionLen, 0);
  EXPECT_EQ(cut.res.pinBlockLen, 0);

  // The reader waits for the card, or gave up on it.
  Parsed waiting = parse(reply(0x0002, 0x93, 0x80, {}), link);
  EXPECT_EQ(waiting.code, tavro::kReplyWaitingForCard);
  // The frame's 0x80 does not reach the record here, unlike the 0x50 of the unparsed status above;
  // only the return code tells of it.
  EXPECT_EQ(waiting.res.status, 0);
  EXPECT_EQ(parse(reply(0x0002, 0x93, 0x81, {}), link).code, tavro::kReplyTimeout);
}

// Only the variable parts carry lengths; the expiry date is a fixed 4 bytes and the MAC a fixed 8.
TEST(TavroReplyTest, TheSwipeReplyGoesToTheDecodeCallback) {
  // Control mode 11: bits 3 (the kept track lengths follow the lengths)
  // and 1 (a MAC at the end).
  tavro::ReplyLink link;
  link.controlMode = 11;
  // The lengths 0, 3, 0 are the tracks', and 2, 2, 4 fit random number, KSN and card number. The
  // kept track lengths 0, 2, 0 follow, then the values in that order, the expiry date and the MAC.
  const Bytes data = hx("00 03 00 02 02 04  00 02 00  E1 E2 E3  12 34  0A 0B  36 32 32 32  32 35 31 32"
                        "  A1 A2 A3 A4 A5 A6 A7 A8");
  Parsed p = parse(reply(0x0002, 0x03, 0x00, data), link);
  EXPECT_EQ(p.code, tavro::kReplyDedicated);
  EXPECT_TRUE(p.effects.stopCapture);
  ASSERT_TRUE(p.effects.decoded);
  const auto& d = *p.effects.decoded;
  EXPECT_EQ(d.encTracks, "E1E2E3");
  // The kept length 2 is reported, while the 3 transmitted bytes above were still cut out by the
  // first set of lengths.
  EXPECT_EQ(d.track2Length, 2) << "the kept lengths";
  EXPECT_EQ(d.randomNumber, "1234");
  EXPECT_EQ(d.ksn, "0A0B");
  EXPECT_EQ(d.cardNumber, "6222");
  EXPECT_EQ(d.expiryDate, "2512");
  // The MAC is in lower case, the tracks and the KSN in upper case; a comparison has to respect
  // that.
  EXPECT_EQ(d.mac, "a1a2a3a4a5a6a7a8");
  EXPECT_EQ(d.cardType, -1);
  EXPECT_EQ(d.qtPlayReadBuf, tavro::bytesToHex(reply(0x0002, 0x03, 0x00, data)));

  EXPECT_EQ(parse(reply(0x0002, 0x03, 0x80, {}), link).code, tavro::kReplyWaitingForCard);
  // Status 0x81 means a failed card read here, but a timeout for sub-command 0x93.
  EXPECT_EQ(parse(reply(0x0002, 0x03, 0x81, {}), link).code, tavro::kReplyCardReadFailed);
  EXPECT_EQ(parse(reply(0x0002, 0x03, 0xF2, {}), link).code, tavro::kReplyUnknownSub);
  // Set last, because it changes how every later parse with this link treats the frame.
  link.sendMode = 1;
  EXPECT_EQ(parse(reply(0x0002, 0x03, 0x00, data), link).code, tavro::kReplyDeliver) << "not in FSK";
}

// Only the first 4 of the 8 MAC bytes are compared. With no expected MAC the reply passes, unless
// its status reports a failure, as 0x87 does.
TEST(TavroReplyTest, TheMacReplyIsCheckedAgainstTheExpectedMac) {
  const Bytes frame = reply(0x0002, 0x06, 0x00, hx("A1 A2 A3 A4 B5 B6 B7 B8"));
  struct Case {
    std::optional<std::array<std::uint8_t, 4>> expected;
    unsigned status;
    bool macOk;
  } cases[] = {
      {std::nullopt, 0x00, true},
      {std::array<std::uint8_t, 4>{0xA1, 0xA2, 0xA3, 0xA4}, 0x00, true},
      {std::array<std::uint8_t, 4>{0xA1, 0xA2, 0xA3, 0x00}, 0x00, false},
      {std::nullopt, 0x87, false},
  };
  for (const auto& c : cases) {
    tavro::ReplyLink link;
    link.expectedMac = c.expected;
    Bytes f = c.status == 0 ? frame : reply(0x0002, 0x06, c.status, hx("A1 A2 A3 A4 B5 B6 B7 B8"));
    Parsed p = parse(f, link);
    EXPECT_EQ(p.res.macOk, c.macOk);
    // The MAC is stored and its hex text set even when the check fails.
    EXPECT_EQ(field(p.res.mac, p.res.macLen), "a1a2a3a4b5b6b7b8");
    ASSERT_TRUE(p.effects.macHex);
  }
}

// The byte's two hex digits are read as decimal text up to the first letter: 0x15 gives 15, 0x1A
// stops after the 1, and 0xA0 has no leading digit and gives 0.
TEST(TavroReplyTest, KindBytesAreReadAsDecimal) {
  struct Case {
    unsigned kind;
    int reported;
  } cases[] = {{0x15, 15}, {0x1A, 1}, {0x03, 3}, {0xA0, 0}};
  for (const auto& c : cases) {
    Parsed p = parse(reply(0x0009, 0x1B, 0x00, Bytes{static_cast<std::uint8_t>(c.kind)}));
    EXPECT_EQ(p.code, tavro::kReplyDedicated);
    EXPECT_EQ(p.effects.deviceKind, c.reported) << c.kind;
    EXPECT_EQ(p.res.deviceKindLen, 1);
  }
  tavro::ReplyLink mode2;
  mode2.communicationMode = 2;
  Parsed unknown = parse(reply(0x0009, 0x1B, 0xF2, {}), mode2);
  EXPECT_EQ(unknown.code, tavro::kReplyDeliver);
  // With status 0xF2 there is no kind byte, and -1 stands for an unknown kind.
  EXPECT_EQ(unknown.effects.deviceKind, -1);
  EXPECT_FALSE(parse(reply(0x0009, 0x1B, 0xF2, {})).effects.deviceKind) << "only in communication mode 2";
  EXPECT_EQ(parse(reply(0x0009, 0x1B, 0x87, {}), mode2).code, tavro::kReplyCommandFailed);
}

// With three packages set, 0x23 gives package 2 and code 1, and 0x33 gives package 3, the last,
// with code 0. The high digits 0 and 4 lie outside 1 to 3, so no package is named.
TEST(TavroReplyTest, PrintAndKeyDownloadRepliesAskForWhatComesNext) {
  tavro::ReplyLink link;
  link.printPackages = 3;
  struct Case {
    const char* data;
    int code;
    std::optional<int> package;
  } cases[] = {{"23", 1, 2}, {"33", 0, 3}, {"03", 0, std::nullopt}, {"43", 0, std::nullopt}};
  for (const auto& c : cases) {
    Parsed p = parse(reply(0x000B, 0x01, 0x00, hx(c.data)), link);
    EXPECT_EQ(p.code, c.code) << c.data;
    EXPECT_EQ(p.effects.printPackage, c.package) << c.data;
  }

  tavro::ReplyLink keys;
  // This flag decides how replies to sub-command 0x22 are read: with it, 01 asks for the next page
  // and 02 ends the update; without it, the data is passed on as a parameter in hex.
  keys.caKeyUpdate = true;
  Parsed next = parse(reply(0x0009, 0x22, 0x00, hx("01")), keys);
  EXPECT_EQ(next.code, tavro::kReplyHandled);
  EXPECT_TRUE(next.effects.nextKeyPage);
  Parsed done = parse(reply(0x0009, 0x22, 0x00, hx("02")), keys);
  EXPECT_TRUE(done.effects.keyUpdateFinished);
  EXPECT_TRUE(done.effects.stopCapture);
  EXPECT_FALSE(done.effects.nextKeyPage);
  Parsed param = parse(reply(0x0009, 0x22, 0x00, hx("12 34")));
  EXPECT_EQ(param.code, tavro::kReplyDedicated);
  EXPECT_EQ(param.effects.loadParam, "1234");
}

// After the leading 00 02, the two bytes AA BB become the script and the remaining 91 0A the data.
TEST(TavroReplyTest, TheIcResponse) {
  Parsed p = parse(reply(0x0009, 0x23, 0x00, hx("00 02 AA BB 91 0A")));
  EXPECT_EQ(p.code, tavro::kReplyHandled);
  ASSERT_TRUE(p.effects.icResponse);
  EXPECT_EQ(p.effects.icResponse->result, 0);
  EXPECT_EQ(p.effects.icResponse->script, "aabb");
  EXPECT_EQ(p.effects.icResponse->data, "910a");
  // A failure status with no data still yields a response, so the caller learns of the failure
  // through the result -1.
  Parsed failed = parse(reply(0x0009, 0x23, 0x86, {}));
  ASSERT_TRUE(failed.effects.icResponse);
  EXPECT_EQ(failed.effects.icResponse->result, -1);
}

// The two communication modes lay out the same command's record differently and report it
// differently: mode 1 through the record, mode 2 through the decode effect.
TEST(TavroReplyTest, EmvRecords) {
  // Communication mode 1, EMV mode 1: A (bit 5 clear: a PAN; bit 4 clear:
  // encrypted tracks), B (bit 3: plain card number; bit 4: PSAM), C (bit 2:
  // expiry), card type 1 (chip).
  tavro::ReplyLink one;
  one.communicationMode = 1;
  one.emvMode = 1;
  // The track block has 0x0E = 14 bytes. The PAN takes 8 and the expiry date 4 from its end, which
  // leaves E1 E2 as the tracks. The length before 9F 26 has two bytes, unlike the single length
  // bytes of the other filled blocks.
  const Bytes r1 = hx("00 18 04 00 01  02 36 32  0E E1 E2 01 02 03 04 05 06 07 08 32 35 31 32"
                      "  02 B1 B2  00 00  01 01  5F 1E 03  00 02 9F 26  02 88 00");
  Parsed p = parse(reply(0x0002, 0xA0, 0x00, r1), one);
  EXPECT_EQ(p.code, tavro::kReplyDeliver);
  EXPECT_EQ(field(p.res.cardPlaintext, p.res.cardPlaintextLen), "3632");
  EXPECT_EQ(field(p.res.trackEncryption, p.res.trackEncryptionLen), "e1e2");
  EXPECT_EQ(field(p.res.pan, p.res.panLen), "0102030405060708");
  EXPECT_EQ(field(p.res.expiryDate, p.res.expiryDateLen), "32353132");
  EXPECT_EQ(field(p.res.pinBlock, p.res.pinBlockLen), "b1b2");
  EXPECT_EQ(field(p.res.cardSerial, p.res.cardSerialLen), "01");
  EXPECT_EQ(field(p.res.cvmData, p.res.cvmDataLen), "5f1e03");
  EXPECT_EQ(field(p.res.data55, p.res.data55Len), "9f26");
  EXPECT_EQ(field(p.res.psamNo, p.res.psamNoLen), "8800");
  EXPECT_EQ(parse(reply(0x0002, 0xA0, 0x84, {}), one).code, tavro::kReplyWaitingForUser);

  // Communication mode 2: F (bit 4 clear: the block ends in the random
  // number; bit 0 with random length 3: 4 bytes of it; bit 5 clear: a PAN),
  // card type 0, to the decode callback.
  tavro::ReplyLink two;
  two.communicationMode = 2;
  two.randomLength = 3;
  // The track block has 6 bytes, and the last 4 are the random number, which leaves E1 E2. The PAN
  // stands outside the block here, after the card number.
  const Bytes record2 = hx("01 00 00 00 00  06 E1 E2 11 12 13 14  32 35 31 32  02 36 32  01 02 03 04 05 06 07 08"
                           "  02 0A 0B");
  Parsed q = parse(reply(0x0002, 0xA0, 0x00, record2), two);
  EXPECT_EQ(q.code, tavro::kReplyEmvDelivered);
  ASSERT_TRUE(q.effects.decoded);
  EXPECT_EQ(q.effects.decoded->encTracks, "E1E2");
  EXPECT_EQ(q.effects.decoded->randomNumber, "11121314");
  EXPECT_EQ(q.effects.decoded->expiryDate, "2512");
  EXPECT_EQ(q.effects.decoded->cardNumber, "62");
  EXPECT_EQ(q.effects.decoded->pan, "0102030405060708");
  EXPECT_EQ(q.effects.decoded->ksn, "0A0B");
  EXPECT_EQ(q.effects.decoded->cvmData, "000000") << "no chip card";
  EXPECT_EQ(q.effects.decoded->cardType, 0);
  // The same status 0x84 that gives a waiting code in mode 1 is checked here through an effect.
  EXPECT_EQ(parse(reply(0x0002, 0xA0, 0x84, {}), two).effects.emvWaiting, true);
}

}  // namespace
