/*
 * Feeds hand-built frames to the signal validator and checks what it publishes. A frame goes in
 * through the entry point of its format; the validator sets state, command byte, result and
 * dictionary and tells its observer, which copies them and puts the state back to 0. Tables of
 * rows cover the outcomes of the formats, with one table for the ordinary formats and one for the
 * channel format. Single tests cover what lasts between calls: the last result, the resend byte,
 * the command table, the dictionary and the chunks gathered over classic Bluetooth, which need
 * virtual time to pass.
 */
#include "readers/first_vendor/link/validate_signal_result.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/foundation/value.h"
#include "tests/readers/first_vendor/link/link_test_support.h"
#include "tests/support/orin_test.h"

namespace {

using link_test::Bytes;
using link_test::cat;
using link_test::hx;
using link_test::withCrc8;
using link_test::withSpecialCheckByte;

// Takes a non-empty frame by copy and changes one bit of its last byte, so a check byte standing
// there can no longer match.
Bytes flipped(Bytes bytes) {
  bytes.back() ^= 0x01;
  return bytes;
}

// What an observer saw, at the moment it was told.
struct Seen {
  int state;
  std::uint8_t cmdID;
  Bytes result;
  platform::Value dict;
};

// Records every published state and, as the hub does, sets the state back
// to 0 once it has acted.
class RecordingObserver : public GA_ValidateSignalResultObserver {
 public:
  void observeValueForKeyPath(std::string_view keyPath, GA_ValidateSignalResult& v) override {
    EXPECT_EQ(keyPath, "KvoKeyPath_ValidateSignalResult_GA");
    // The values are copied before the state goes back to 0; the other way round, 0 would be
    // recorded.
    seen.push_back({v.getCmdOrAckValidationState(), v.cCmdID(), v.commandDataResult(),
                    v.commandDataResultDict()});
    // Setting 0 is not published in turn: ValidationRows expects exactly one entry for a frame.
    v.SetCmdOrAckValidationState(0);
  }
  std::vector<Seen> seen;
};

class ValidatorTest : public OrinTest {
 protected:
  void SetUp() override {
    validator->addObserver(observer);
    // The key decides how C04 treats a command byte: those under a kFormatID_ or kSwipeError_ key,
    // here 0x31 and 0x32, are accepted whole and unchecked, while 0x10 has its length and CRC
    // checked. C08 does check a frame that starts with 0x31.
    validator->setCmdSetDict(
        {{"kCmdSet_Status", 0x10}, {"kFormatID_0x31", 0x31}, {"kSwipeError_0x32", 0x32}});
  }
  std::shared_ptr<GA_ValidateSignalResult> validator = std::make_shared<GA_ValidateSignalResult>();
  std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>();
};

enum class Format { C04, Generic, C05, C05Plain, C07, C01, C03, C06, C08, C08Sub1, C09, C10 };

// Lets a table row name its entry point. The count handed over is the real size of the bytes;
// CountBeyondTheBytesReadsOnlyTheBytes covers a count that differs.
void validateAs(GA_ValidateSignalResult& v, Format format, const Bytes& b) {
  const int n = static_cast<int>(b.size());
  switch (format) {
    case Format::C04:
      return v.validateSignalResult_C04(n, b);
    case Format::Generic:
      return v.validateSignalResult_DOzuzuzGenericCommand(n, b);
    case Format::C05:
      return v.validateSignalResult_C05(n, b);
    case Format::C05Plain:
      return v.validateSignalResult_C05_WithoutSpecialChecking(n, b);
    case Format::C07:
      return v.validateSignalResult_C07(n, b);
    case Format::C01:
      return v.validateSignalResult_C01(n, b);
    case Format::C03:
      return v.validateSignalResult_C03(n, b);
    case Format::C06:
      // The first false says the frame does not come over classic Bluetooth, so it is validated at
      // once instead of being gathered for a quarter second.
      return v.validateSignalResult_C06(n, b, false, false);
    case Format::C08:
      return v.validateSignalResult_C08(n, b, 0);
    case Format::C08Sub1:
      // With 1 as the last argument a 0xD0 frame is read with a two-byte length, as the row
      // C08LongLength expects.
      return v.validateSignalResult_C08(n, b, 1);
    case Format::C09:
      return v.validateSignalResult_C09(n, b);
    case Format::C10:
      return v.validateSignalResult_C10(n, b);
  }
}

// One frame and what must be published for it. State 1 is a good frame, 2 a failed check, 3 a
// wrong length or too few bytes, 4 missing or incomplete framing; a mismatch of C05's special
// check byte counts as 3. An empty optional means that the row does not check that value.
struct ValidationRow {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  Format format;
  Bytes bytes;
  int state;
  std::optional<std::uint8_t> cmdID = std::nullopt;
  std::optional<Bytes> result = std::nullopt;
};

class ValidationRows : public ValidatorTest, public ::testing::WithParamInterface<ValidationRow> {};

TEST_P(ValidationRows, PublishesTheStateOnce) {
  const ValidationRow& row = GetParam();
  validateAs(*validator, row.format, row.bytes);
  ASSERT_EQ(observer->seen.size(), 1u);
  const Seen& seen = observer->seen[0];
  EXPECT_EQ(seen.state, row.state);
  if (row.cmdID) {
    EXPECT_EQ(seen.cmdID, *row.cmdID);
  }
  if (row.result) {
    EXPECT_EQ(link_test::hexOf(seen.result), link_test::hexOf(*row.result));
  }
  // Checked even where the row names no result: a refused frame must publish an empty one.
  if (row.state != 1) {
    EXPECT_TRUE(seen.result.empty());
  }
  // The raw bytes are kept for refused frames too.
  EXPECT_EQ(validator->currReceivedByteStr(), link_test::hexOf(row.bytes));
  EXPECT_EQ(validator->Debug_ReceivedHexString(),
            "[Length: " + std::to_string(row.bytes.size()) + "]:" + link_test::hexOf(row.bytes));
  EXPECT_EQ(validator->getCmdOrAckValidationState(), 0) << "the observer acted on it";
}

// L = 5: the command-set ID, two payload bytes and the special check byte.
const Bytes kGenericGood = withCrc8(cat({hx("22 FF 0005 0002"), withSpecialCheckByte(hx("AABB"))}));

Bytes genericWithByte1(std::uint8_t byte1) {
  // The reader computes the CRC with FF at byte 1, whatever it sends there.
  Bytes frame = kGenericGood;
  // The CRC is left as it was, so with 00 here the frame passes only if the validator, too, counts
  // FF in this place.
  frame[1] = byte1;
  return frame;
}

// A Bluetooth LE packet: a last byte that makes all bytes sum to 0.
Bytes summedToZero(Bytes packet) {
  unsigned sum = 0;
  for (auto b : packet) sum += b;
  // F1 02 12 34 sums to 0x139, so 0x100 - 0x39 = 0xC7 is added and the sum becomes 0x200. A low
  // byte of 0 gives 0x100, which the cast cuts to 0.
  packet.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
  return packet;
}

// A C03 frame inside another. The inner one is 40, the length 02 00, AA BB, its CRC and a special
// check byte, seven bytes together; the outer one is 20, the length 07 00, those seven bytes and
// its own CRC. The validator reports the inner command 0x40 and its data, not 0x20.
Bytes c03Enclosing() {
  const Bytes inner = withSpecialCheckByte(withCrc8(hx("40 0200 AABB")));
  Bytes outer = cat({hx("20"), Bytes{static_cast<std::uint8_t>(inner.size()), 0x00}, inner});
  return withCrc8(outer);
}

// C04 has a one-byte length after the command, or FF and then the length; C05 has one more byte
// and a two-byte length, high byte first. So 10 02 AABB and 30 01 0002 AABB, with their CRCs, both
// give AABB. A length that claims more than is there gives state 3 even with a right CRC, as in 10
// 05 AABB.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, ValidationRows,
    ::testing::Values(
        // C04
        ValidationRow{"C04Good", Format::C04, withCrc8(hx("10 02 AABB")), 1, 0x10, hx("AABB")},
        ValidationRow{"C04BadCrc", Format::C04, flipped(withCrc8(hx("10 02 AABB"))), 2, 0x10},
        ValidationRow{"C04Overlong", Format::C04, withCrc8(hx("10 05 AABB")), 3, 0x10},
        ValidationRow{"C04WithoutLength", Format::C04, hx("10"), 3, 0x10},
        ValidationRow{"C04MarkerWithoutLength", Format::C04, hx("99 FF"), 3, 0x99},
        ValidationRow{"C04Marker", Format::C04, withCrc8(hx("99 FF 02 AABB")), 1, 0x99, hx("AABB")},
        ValidationRow{"C04CardPacketUnchecked", Format::C04, hx("31 00 FF 01"), 1, 0x31,
                      hx("31 00 FF 01")},
        ValidationRow{"C04SwipeErrorUnchecked", Format::C04, hx("32"), 1, 0x32, hx("32")},
        ValidationRow{"C04HandsTheGenericAnswerOn", Format::C04, kGenericGood, 1, 0x22, hx("AABB")},
        // The generic command's answer
        ValidationRow{"GenericGood", Format::Generic, kGenericGood, 1, 0x22, hx("AABB")},
        ValidationRow{"GenericByte1NotFF", Format::Generic, genericWithByte1(0x00), 1, 0x22,
                      hx("AABB")},
        ValidationRow{"GenericBadCrc", Format::Generic, flipped(kGenericGood), 2},
        ValidationRow{"GenericBadSpecialByte", Format::Generic,
                      withCrc8(cat({hx("22 FF 0005 0002 AABB"), Bytes{static_cast<std::uint8_t>(
                                                                  link_test::specialCheckByteBitwise(
                                                                      hx("AABB")) ^
                                                                  1)}})),
                      2},
        ValidationRow{"GenericLengthBelowThree", Format::Generic, withCrc8(hx("22 FF 0002 0002")), 3},
        ValidationRow{"GenericWithoutLength", Format::Generic, hx("22 FF 00"), 3, 0x22},
        ValidationRow{"GenericOverlong", Format::Generic, withCrc8(hx("22 FF 0009 0002 AABB 00")), 3},
        // C05
        ValidationRow{"C05Good", Format::C05, withCrc8(hx("30 01 0002 AABB")), 1, 0x30, hx("AABB")},
        ValidationRow{"C05BadCrc", Format::C05, flipped(withCrc8(hx("30 01 0002 AABB"))), 2, 0x30},
        ValidationRow{"C05Overlong", Format::C05, withCrc8(hx("30 01 0003 AABB")), 3, 0x30},
        ValidationRow{"C05UnderFiveBytes", Format::C05, hx("30 01 00"), 3, 0x30},
        ValidationRow{"C05StartUpUnchecked", Format::C05, hx("66 07 00"), 1, 0x66, hx("66 07 00")},
        ValidationRow{"C05Ack", Format::C05, withCrc8(hx("F1 12 34")), 1, 0xF1, hx("1234")},
        ValidationRow{"C05ShortAck", Format::C05, hx("F1 12 34"), 3, 0xF1},
        ValidationRow{"C05SpecialChecked", Format::C05,
                      withCrc8(cat({hx("27 00 0003"), withSpecialCheckByte(hx("AABB"))})), 1, 0x27, hx("AABB")},
        ValidationRow{"C05SpecialMismatchIsLength", Format::C05,
                      withCrc8(cat({hx("43 00 0003"), flipped(withSpecialCheckByte(hx("AABB")))})), 3, 0x43},
        ValidationRow{"C05SpecialWithoutPayload", Format::C05, withCrc8(hx("27 00 0000")), 3, 0x27},
        ValidationRow{"C05SpecialAlone", Format::C05, withCrc8(hx("27 00 0001 55")), 1, 0x27, Bytes{}},
        ValidationRow{"C05PlainKeepsSpecialByte", Format::C05Plain,
                      withCrc8(cat({hx("27 00 0003"), flipped(withSpecialCheckByte(hx("AABB")))})), 1, 0x27,
                      cat({hx("AABB"), Bytes{static_cast<std::uint8_t>(
                                           link_test::specialCheckByteBitwise(hx("AABB")) ^ 1)}})},
        ValidationRow{"C05PlainChecksStartUp", Format::C05Plain, hx("66 07 00"), 3, 0x66},
        // C07
        ValidationRow{"C07Ack", Format::C07, withCrc8(hx("F1 00 1234")), 1, 0xF1, hx("1234")},
        ValidationRow{"C07ShortAck", Format::C07, hx("F1 00 12 34"), 3, 0xF1},
        ValidationRow{"C07AckBadCrc", Format::C07, flipped(withCrc8(hx("F1 00 1234"))), 2, 0xF1},
        ValidationRow{"C07Generic", Format::C07, kGenericGood, 1, 0x22, hx("AABB")},
        ValidationRow{"C07AsC04", Format::C07, withCrc8(hx("23 01 AA")), 1, 0x23, hx("AA")},
        ValidationRow{"C07AsC05", Format::C07, withCrc8(hx("26 00 0001 AA")), 1, 0x26, hx("AA")},
        // C01: start, command, length, data, CRC, end, stuffed
        ValidationRow{"C01Good", Format::C01,
                      cat({hx("9B"), withCrc8(hx("40 0003 0D69B5")), hx("B9")}), 1, 0x40,
                      hx("40 0003 0D69B5")},
        ValidationRow{"C01Unstuffed", Format::C01,
                      [] {
                        // The CRC is taken over the plain body, before the stuffing. 40 00 02 9B
                        // D6 then becomes 40 00 02 D6 9B D6 D6, followed by the CRC, which is
                        // stuffed as well if it is one of the three bytes.
                        const Bytes body = withCrc8(hx("40 0002 9BD6"));
                        Bytes stuffed;
                        for (std::uint8_t b : body) {
                          if (b == 0x9B || b == 0xB9 || b == 0xD6) stuffed.push_back(0xD6);
                          stuffed.push_back(b);
                        }
                        // Start and end are added last, or the loop would have stuffed them too.
                        return cat({hx("9B"), stuffed, hx("B9")});
                      }(),
                      1, 0x40, hx("40 0002 9BD6")},
        ValidationRow{"C01WithoutStart", Format::C01, cat({withCrc8(hx("40 0001 AA")), hx("B9")}), 4},
        ValidationRow{"C01WithoutEnd", Format::C01, cat({hx("9B"), withCrc8(hx("40 0001 AA")), hx("00")}),
                      4},
        ValidationRow{"C01Overlong", Format::C01, cat({hx("9B"), withCrc8(hx("40 0009 AA")), hx("B9")}),
                      3},
        ValidationRow{"C01BadCrc", Format::C01,
                      cat({hx("9B"), flipped(withCrc8(hx("40 0001 AA"))), hx("B9")}), 2},
        // C03: little-endian lengths
        ValidationRow{"C03Ack", Format::C03, withCrc8(hx("F1 02 AABB")), 1, 0xF1, hx("AABB")},
        ValidationRow{"C03AckOverlong", Format::C03, withCrc8(hx("F1 05 AABB")), 3},
        ValidationRow{"C03Enclosing", Format::C03, c03Enclosing(), 1, 0x40, hx("AABB")},
        ValidationRow{"C03EnclosingTooSmall", Format::C03, withCrc8(hx("20 0200 AABB")), 3},
        ValidationRow{"C03Empty", Format::C03, hx("17 FF"), 1, 0x17, Bytes{}},
        ValidationRow{"C03Other", Format::C03, withCrc8(hx("40 0200 AABB")), 1, 0x40, hx("AABB")},
        ValidationRow{"C03OtherBadCrc", Format::C03, flipped(withCrc8(hx("40 0200 AABB"))), 2},
        ValidationRow{"C03OtherShort", Format::C03, hx("40 02"), 3},
        // C06 (not over classic Bluetooth)
        ValidationRow{"C06Odd", Format::C06, cat({hx("02"), withCrc8(hx("11 00 0002 AABB")), hx("03")}),
                      1, 0x11, hx("AABB")},
        ValidationRow{"C06Even", Format::C06, cat({hx("02"), withCrc8(hx("10 05")), hx("03")}), 1, 0x10,
                      hx("05")},
        ValidationRow{"C06BadCrc", Format::C06,
                      cat({hx("02"), flipped(withCrc8(hx("11 00 0002 AABB"))), hx("03")}), 2},
        ValidationRow{"C06Incomplete", Format::C06, hx("02 11 00 0002 AA"), 4},
        ValidationRow{"C06WithoutStx", Format::C06, hx("11 00"), 4},
        // C08
        ValidationRow{"C08Good", Format::C08, withCrc8(hx("31 02 AABB")), 1, 0x31, hx("AABB")},
        ValidationRow{"C08Overlong", Format::C08, withCrc8(hx("31 03 AABB")), 3, 0x31},
        ValidationRow{"C08BadCrc", Format::C08, flipped(withCrc8(hx("31 02 AABB"))), 2},
        ValidationRow{"C08LongLength", Format::C08Sub1, withCrc8(hx("D0 00 0002 AABB")), 1, 0xD0,
                      hx("AABB")},
        ValidationRow{"C08Packet", Format::C08, summedToZero(cat({hx("F0 05"), withCrc8(hx("31 02 AABB"))})),
                      1, 0x31, hx("AABB")},
        ValidationRow{"C08PacketSumNotZero", Format::C08, hx("F0 05 3102AABB00 00"), 2},
        ValidationRow{"C08PacketUnderThreeBytes", Format::C08, hx("F0 10"), 3},
        ValidationRow{"C08PacketAck", Format::C08, summedToZero(hx("F1 02 1234")), 1, 0xF1, hx("1234")},
        // C09 and C10 take any bytes
        ValidationRow{"C09", Format::C09, hx("31 0102"), 1, 0x31, hx("31 0102")},
        ValidationRow{"C10", Format::C10, hx("00 05 0001 01"), 1, 0x05, hx("00 05 0001 01")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidatorTest, ZeroBytesPublishNothingAndKeepTheLastResult) {
  // Leaves the result AA behind, so that a call without bytes would be noticed if it overwrote it.
  validator->validateSignalResult_C05(static_cast<int>(withCrc8(hx("30 00 0001 AA")).size()),
                                      withCrc8(hx("30 00 0001 AA")));
  ASSERT_EQ(observer->seen.size(), 1u);
  for (Format format :
       {Format::C04, Format::Generic, Format::C05, Format::C05Plain, Format::C07, Format::C01,
        Format::C03, Format::C06, Format::C08, Format::C09, Format::C10})
    validateAs(*validator, format, {});
  // The count rules: a byte is there, but a count of 0 means that nothing was received.
  EXPECT_EQ(validator->validateSignalResult_C11(0, hx("00")), 0);
  EXPECT_EQ(observer->seen.size(), 1u);
  EXPECT_EQ(validator->commandDataResult(), hx("AA"));
}

TEST_F(ValidatorTest, CountBeyondTheBytesReadsOnlyTheBytes) {
  const Bytes frame = withCrc8(hx("30 00 0001 AA"));
  // The frame has 6 bytes; the count of 100 is cut down to them and the frame is good.
  validator->validateSignalResult_C05(100, frame);
  ASSERT_EQ(observer->seen.size(), 1u);
  EXPECT_EQ(observer->seen[0].state, 1);
  // A smaller count holds: three bytes are too few for a C05 frame, so the state is 3.
  validator->validateSignalResult_C05(3, frame);
  EXPECT_EQ(observer->seen.back().state, 3);
}

TEST_F(ValidatorTest, ResendByteComesFromC05Frames) {
  validator->validateSignalResult_C05(6, withCrc8(hx("30 01 0000")));
  // The resend byte is byte 1 of the C05 frame.
  EXPECT_EQ(validator->cResendByte(), 0x01);
  validator->validateSignalResult_C05_WithoutSpecialChecking(6, withCrc8(hx("30 00 0000")));
  EXPECT_EQ(validator->cResendByte(), 0x01) << "only the special-checking form writes it";
}

// A table handed over shared is the one the checks use, as a copied one is;
// a null one is an empty table.
TEST_F(ValidatorTest, ASharedCommandTableIsTheOneTheChecksUse) {
  // Only 0x41 is in this table, so 0x31, which the fixture's table let pass unchecked, becomes an
  // ordinary command once it is set.
  const auto shared = std::make_shared<const GA_ValidateSignalResult::CmdSetDict>(
      GA_ValidateSignalResult::CmdSetDict{{"kFormatID_0x41", 0x41}});
  validator->setCmdSetDict(shared);
  EXPECT_EQ(validator->cmdSetDict(), *shared);
  const Bytes cardPacket = hx("41 00 FF 01");
  validator->validateSignalResult_C04(4, cardPacket);
  // The copied table's card packet is checked now, and its CRC is bad.
  validator->validateSignalResult_C04(4, hx("31 00 FF 01"));
  // Without entries 0x41 is an ordinary command as well, and the same bytes that passed before now
  // fail the CRC.
  validator->setCmdSetDict(nullptr);
  EXPECT_TRUE(validator->cmdSetDict().empty());
  validator->validateSignalResult_C04(4, cardPacket);
  // An equal table given as a copy is taken as the shared one was.
  validator->setCmdSetDict(*shared);
  validator->validateSignalResult_C04(4, cardPacket);

  ASSERT_EQ(observer->seen.size(), 4u);
  EXPECT_EQ(observer->seen[0].state, 1);
  EXPECT_EQ(link_test::hexOf(observer->seen[0].result), link_test::hexOf(cardPacket));
  EXPECT_EQ(observer->seen[1].state, 2);
  EXPECT_EQ(observer->seen[2].state, 2);
  EXPECT_EQ(observer->seen[3].state, 1);
  EXPECT_EQ(link_test::hexOf(observer->seen[3].result), link_test::hexOf(cardPacket));
}

TEST_F(ValidatorTest, DictionariesOfGenericAndC04Answers) {
  // The dictionary holds the command-set ID as hex text: the two bytes after the length in 22 FF
  // 0005 0002.
  validator->validateSignalResult_DOzuzuzGenericCommand(static_cast<int>(kGenericGood.size()),
                                                        kGenericGood);
  EXPECT_EQ(validator->commandDataResultDict(), (platform::Value{{"cmdSetID", "0002"}}));
  // C05 leaves the dictionary; C04 empties it.
  validator->validateSignalResult_C05(6, withCrc8(hx("30 01 0000")));
  EXPECT_EQ(validator->commandDataResultDict(), (platform::Value{{"cmdSetID", "0002"}}));
  validator->validateSignalResult_C04(4, withCrc8(hx("10 01 AA")));
  EXPECT_EQ(validator->commandDataResultDict(), platform::Value::object());
}

TEST_F(ValidatorTest, RemovedObserversHearNothing) {
  // Removal goes by the plain pointer; the fixture still owns the observer, so its list can be
  // read afterwards.
  validator->removeObserver(observer.get());
  validator->validateSignalResult_C09(1, hx("01"));
  EXPECT_TRUE(observer->seen.empty());
  // With no observer to put it back to 0, the state stays at 1.
  EXPECT_EQ(validator->getCmdOrAckValidationState(), 1);
}

TEST(ValidateSignalResultTest, ItsHexReaderIgnoresAnOddLastCharacter) {
  // Digits are taken in pairs, 0A and 1B; the lone 2 is left over.
  EXPECT_EQ(GA_ValidateSignalResult::hexStringToBytes("0A1B2"), hx("0A1B"));
  EXPECT_EQ(GA_ValidateSignalResult::hexStringToBytes("A"), Bytes{});
}

// ---- The channel format ----

struct ChannelRow {
  const char* name;
  Bytes bytes;
  platform::Value dict;
};

class ChannelRows : public ValidatorTest, public ::testing::WithParamInterface<ChannelRow> {};

// C11 publishes state 5 for good and refused frames alike and returns 0, so the outcome is told by
// the dictionary alone. The result bytes stay empty, since the data travels in channelData.
TEST_P(ChannelRows, PublishesStateFiveWithTheDictionary) {
  const Bytes& bytes = GetParam().bytes;
  EXPECT_EQ(validator->validateSignalResult_C11(static_cast<int>(bytes.size()), bytes), 0);
  ASSERT_EQ(observer->seen.size(), 1u);
  EXPECT_EQ(observer->seen[0].state, 5);
  EXPECT_EQ(observer->seen[0].dict, GetParam().dict);
  EXPECT_TRUE(observer->seen[0].result.empty());
}

// The first two bytes of the frame, taken apart. Flags C0 have both upper bits set, so resend and
// encrypted, with status 0; block 21 means highest index 2, current index 1. Of 3F the lower three
// bits give the status 7, and bits 3 to 5 show up only in firstByte.
platform::Value channelFields(int flags, int block, const Bytes& data) {
  return {{"firstByte", flags},
          {"isResend", (flags & 0x40) != 0},
          {"isEncrypted", (flags & 0x80) != 0},
          {"maxBlockIndex", block >> 4},
          {"currentBlockIndex", block & 0x0F},
          {"channelStatus", flags & 0x07},
          {"channelDataLength", static_cast<int>(data.size())},
          {"channelData", platform::makeData(data)}};
}

// An empty channel frame is five bytes: flags, block, a two-byte length and the CRC, so four bytes
// are a format error. Old firmware is known by its first bytes: 4E is not taken as a channel frame
// though its CRC is right, and a single 51 is enough.
INSTANTIATE_TEST_SUITE_P(
    EveryOutcome, ChannelRows,
    ::testing::Values(
        ChannelRow{"EmptyFrame", withCrc8(hx("00 00 0000")), channelFields(0, 0, {})},
        ChannelRow{"Block", withCrc8(hx("C0 21 0002 AABB")), channelFields(0xC0, 0x21, hx("AABB"))},
        ChannelRow{"StatusOfThreeBits", withCrc8(hx("3F 00 0000")), channelFields(0x3F, 0, {})},
        ChannelRow{"BadCrc",
                   flipped(withCrc8(hx("00 00 0000"))),
                   {{"ChannelValidationError", "ChannelValidationError_Crc"}}},
        ChannelRow{"FourBytes",
                   hx("00 00 00 00"),
                   {{"ChannelValidationError", "ChannelValidationError_Format"}}},
        ChannelRow{"OldFirmware4E",
                   withCrc8(hx("4E 00 0000")),
                   {{"SwitchAPI_isReceivedOldFirmwareCommand", true}}},
        ChannelRow{"OldFirmware51", hx("51"), {{"SwitchAPI_isReceivedOldFirmwareCommand", true}}},
        ChannelRow{
            "OldFirmwareAAF1", hx("AA F1 00"), {{"SwitchAPI_isReceivedOldFirmwareCommand", true}}},
        ChannelRow{
            "OldFirmwareF150", hx("F1 50 00"), {{"SwitchAPI_isReceivedOldFirmwareCommand", true}}},
        ChannelRow{"BluetoothStartUp",
                   hx("00 6607003F000003E801BD 00"),
                   {{"SwitchAPI_isBT0x66StartUpResponse", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidatorTest, AnIncompleteChannelFrameIsDroppedSilently) {
  const Bytes partial = hx("00 00 0004 AABB");
  EXPECT_EQ(validator->validateSignalResult_C11(static_cast<int>(partial.size()), partial), 0);
  EXPECT_TRUE(observer->seen.empty());
  // 4 bytes up to the length, 4 data bytes and the CRC make 9; only 6 have come.
  EXPECT_EQ(GA_ValidateSignalResult::getExpectedCommandLength_C11(partial), 9);
  // Three bytes do not yet hold the whole length, and 0 says that it cannot be told.
  EXPECT_EQ(GA_ValidateSignalResult::getExpectedCommandLength_C11(hx("00 00 01")), 0);
}

// ---- Classic-Bluetooth reassembly ----

TEST_F(ValidatorTest, C06ChunksFiftyMillisecondsApartMakeOneFrameAQuarterSecondLater) {
  const Bytes frame = cat({hx("02"), withCrc8(hx("11 00 0003 AABBCC")), hx("03")});
  // 02 11 00 00: the cut falls inside the two-byte length, so the first chunk does not even tell
  // how long the frame is.
  const Bytes first(frame.begin(), frame.begin() + 4);
  const Bytes second(frame.begin() + 4, frame.end());

  validator->validateSignalResult_C06(4, first, true, false);
  env.advance(0.05);
  validator->validateSignalResult_C06(static_cast<int>(second.size()), second, true, false);
  // A continuation that starts 00 00 is dropped, not gathered.
  validator->validateSignalResult_C06(2, hx("0000"), true, false);
  // 0.29 s after the first chunk and 0.24 s after the second: nothing yet, so the quarter second
  // runs from the later chunk.
  env.advance(0.24);
  EXPECT_TRUE(observer->seen.empty());
  EXPECT_EQ(validator->tempBTv2Data(), frame);

  env.advance(0.02);
  ASSERT_EQ(observer->seen.size(), 1u);
  EXPECT_EQ(observer->seen[0].state, 1);
  EXPECT_EQ(observer->seen[0].result, hx("AABBCC"));
  // Emptied, or the next frame would be joined to this one.
  EXPECT_TRUE(validator->tempBTv2Data().empty());
  // Two chunks were waited for, but the frame they make is published only once.
  env.advance(1.0);
  EXPECT_EQ(observer->seen.size(), 1u);
}

TEST_F(ValidatorTest, C06ChunksThatNeverCompleteAFrameAreAFormatError) {
  validator->validateSignalResult_C06(3, hx("02 11 00"), true, false);
  env.advance(0.25);
  ASSERT_EQ(observer->seen.size(), 1u);
  // The end byte 03 never came, so the gathered bytes are refused as framing, not as a wrong
  // length.
  EXPECT_EQ(observer->seen[0].state, 4);
  EXPECT_TRUE(validator->tempBTv2Data().empty());
}

TEST_F(ValidatorTest, AWholeC06FrameOverClassicBluetoothIsValidatedAtOnce) {
  const Bytes frame = cat({hx("02"), withCrc8(hx("10 05")), hx("03")});
  // From the start byte 02 to the end byte 03 the frame is complete, so it is published without
  // the clock being advanced.
  validator->validateSignalResult_C06(static_cast<int>(frame.size()), frame, true, false);
  ASSERT_EQ(observer->seen.size(), 1u);
  EXPECT_EQ(observer->seen[0].state, 1);
  EXPECT_TRUE(validator->tempBTv2Data().empty());
}

}  // namespace
