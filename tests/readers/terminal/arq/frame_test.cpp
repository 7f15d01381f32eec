// Checksums, packed BCD, the frame parser and the frame assembler of the
// receiving side.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "readers/terminal/arq/arq_converts.h"
#include "readers/terminal/arq/arq_service.h"
#include "readers/terminal/arq/arq_transceiver.h"
#include "readers/terminal/arq/crc16.h"
#include "readers/terminal/arq/data_receiver.h"
#include "tests/readers/terminal/arq/terminal_fixture.h"
#include "tests/sim/zf200/zf200_wire.h"

using platform::bytes::Bytes;
using platform::bytes::hexEncode;

namespace {

// Checks the layers below a command one by one: checksum, packed BCD, the parser that searches a
// whole buffer for a valid frame, and the receiver that gathers notifications and has them parsed
// by the shared service's transceiver. Most input frames are built by the simulator's encoder. A
// positive result is the package length, that is type, id, two length bytes and data; -1 means
// nothing usable, and the receiver's 0 means it is still gathering. The receiver keeps gathered
// bytes between calls, so the order of notifications matters.
TEST(TerminalFrameTest, CrcIsTheCatalogueArcOnBothSidesOfTheWire) {
  const Bytes check = platform::bytes::fromString("123456789");
  // The catalogue's check value of CRC-16/ARC.
  EXPECT_EQ(CRC16::crc16(0, check.data(), 0, 9), 0xBB3D);
  EXPECT_EQ(sim::zf200Crc(check), 0xBB3D);
  // A part of a buffer, and a start value carried on.
  const Bytes framed = platform::bytes::fromString("xx123456789");
  EXPECT_EQ(CRC16::crc16(0, framed.data(), 2, 9), 0xBB3D);
  const std::uint16_t head = CRC16::crc16(0, check.data(), 0, 4);
  // The start value is passed as a signed 16-bit number; a checksum of 0x8000 or more becomes
  // negative there, and its sign must not reach the result.
  EXPECT_EQ(CRC16::crc16(static_cast<std::int16_t>(head), check.data(), 4, 5), 0xBB3D);
  // No bytes leave the start value as it is.
  EXPECT_EQ(CRC16::crc16(0x1234, nullptr, 0, 9), 0x1234);
  EXPECT_EQ(CRC16::crc16(0x1234, check.data(), 0, 0), 0x1234);
  EXPECT_EQ(CRC16::crc16_table[1], 0xC0C1);
  EXPECT_EQ(CRC16::crc16_table[255], 0x4040);
  // Any run of bytes, against the terminal's bit-by-bit computation.
  Bytes data(3000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * i + 17 * i);
  // The furthest run, 8 + 2991 = 2999, still fits the 3000 bytes. Lengths 7, 8 and 9 and the odd
  // starts would show an error at the edge of an eight-byte step.
  for (int first : {0, 1, 5, 8}) {
    for (int count : {1, 7, 8, 9, 63, 1024, 2991}) {
      EXPECT_EQ(CRC16::crc16(0, data.data(), first, count),
                sim::zf200Crc(platform::bytes::ByteView(data).subspan(first, count)))
          << first << " " << count;
    }
  }
}

TEST(TerminalFrameTest, PackedBcdBothWays) {
  const std::uint8_t bytes[] = {0x05, 0x67, 0x1A};
  EXPECT_EQ(ArqConverts::bcd2Dec(bytes, 2), 567);
  // With three arguments the second is the offset and the third the count, so only 0x1A is read: 1
  // * 10 + 10 = 20. With two arguments the second is the count.
  EXPECT_EQ(ArqConverts::bcd2Dec(bytes, 2, 1), 20);  // a nibble above 9 counts as it stands
  EXPECT_EQ(ArqConverts::bcd2Dec(bytes, 0), 0);
  EXPECT_EQ(ArqConverts::Uint8(0xFF), 255u);

  struct Case {
    std::int64_t value;
    int count;
    std::string hex;
  };
  const Case cases[] = {{40321, 2, "0321"},     {40321, 4, "00040321"},  {0, 2, "0000"},
                        {99999999, 4, "99999999"}, {1234, 4, "00001234"}, {-5, 2, "0000"}};
  for (const Case& c : cases) {
    // One guard byte EE on each side of the field shows a write outside it. The field keeps the
    // low digits, so 40321 in two bytes is 0321; shorter values are filled with zeros on the left,
    // and -5 gives zeros.
    Bytes out(static_cast<std::size_t>(c.count) + 2, 0xEE);
    EXPECT_EQ(ArqConverts::dec2Bcd(c.value, out.data(), 1, c.count), 0);
    EXPECT_EQ(hexEncode(out, true), "EE" + c.hex + "EE") << c.value;
  }
}

struct ParseCase {
  const char* name;
  std::string input;    // hex
  int result;
  std::string package;  // hex
};

TEST(TerminalFrameTest, ParserFindsTheFirstValidFrame) {
  // Type 0B, id 04, data 00 00 00 01 0A: code 0, payload 01 0A.
  const std::string valid = hexEncode(sim::encodeZf200Answer(7, 0x0B, 0x04, 0, Bytes{0x01, 0x0A}), true);
  const std::string swapped = hexEncode(sim::encodeZf200Answer(7, 0x0B, 0x04, 0, Bytes{0x01, 0x0A}, true), true);
  std::string badCrc = valid;
  // The last six hex digits are the checksum and the end byte, so this changes the checksum's
  // first digit to a different one.
  badCrc[badCrc.size() - 6] = badCrc[badCrc.size() - 6] == '0' ? '1' : '0';
  // Data length 0 takes the checksum right after the length bytes.
  const std::string empty = "02810102" "0B04" "0000" "AAFC" "03";
  // The search has to go on one byte after a failed start, not after the bytes it covered. With
  // 0281010000000000 the checksum would be 02 81 and the end byte 01, all from the valid frame.
  // Declaring 30 asks for 8 + 30 + 3 = 41 bytes where 23 exist. Declaring 12 does fit, and the
  // second false start inside it takes the valid frame's 02 as its last length byte.
  const ParseCase cases[] = {
      {"headers 81 01", valid, 8, "0B0400040000010A"},
      {"headers 01 81", swapped, 8, "0B0400040000010A"},
      {"no data", empty, 4, "0B040000"},
      {"bad checksum alone", badCrc, -1, ""},
      {"bad checksum, then a valid frame", badCrc + valid, 8, "0B0400040000010A"},
      {"noise before", "FF0003" + valid, 8, "0B0400040000010A"},
      {"a start byte among the headers begins again", "0281" + valid, 8, "0B0400040000010A"},
      // A false start whose header completes: its checksum would take the
      // valid frame's first bytes.
      {"a false start of no data, then a valid frame", "0281010000000000" + valid, 8,
       "0B0400040000010A"},
      {"a false start declaring more data than follows, then a valid frame",
       "0281010000000030" + valid, 8, "0B0400040000010A"},
      {"a false start inside the declared length of another",
       "028101000000001202810100000000" + valid + std::string(16, '0'), 8, "0B0400040000010A"},
      {"trailing bytes", valid + "0203FF", 8, "0B0400040000010A"},
      {"cut short", valid.substr(0, valid.size() - 2), -1, ""},
      {"wrong end byte", valid.substr(0, valid.size() - 2) + "04", -1, ""},
      {"more data than a package holds", "0281010B0B049999" + std::string(40, '0'), -1, ""},
      {"nothing", "", -1, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = platform::bytes::hexDecode(c.input).value();
    ArqSimpleTransceiver transceiver;
    EXPECT_EQ(transceiver.receiveframe(input.data(), static_cast<int>(input.size())), c.result);
    if (c.result < 0) continue;
    EXPECT_EQ(hexEncode(platform::bytes::ByteView(transceiver.getTransceiverBuffer(), c.package.size() / 2), true),
              c.package);
  }
}

// The receiving side without a waiting command: what each notification
// gives.
class TerminalAssemblerTest : public OrinTest {
 protected:
  // A test may leave the shared service without a transceiver, as the last one here does, so each
  // test starts with a fresh one.
  TerminalAssemblerTest() {
    ArqService::sharedInstance()->setTransceiver(std::make_shared<ArqSimpleTransceiver>());
  }
  int feed(const Bytes& chunk) { return DataReceiver::sharedInstance()->onArqDataReceived(chunk); }
  static Bytes part(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), from + n)));
  }
};

TEST_F(TerminalAssemblerTest, ChunksOfTwentyBytesAreParsedOnceAtTheLast) {
  // 100 bytes of payload after the code: a frame of 113 bytes, package 106.
  Bytes payload(100);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
  const Bytes frame = sim::encodeZf200Answer(2, 0x0B, 0x06, 0, payload);
  // 8 bytes up to the length, 2 of code, 100 of payload, 2 of checksum and the end byte. Six
  // chunks follow, five of 20 and one of 13; the payload also contains the values 02 and 03, so
  // the end can only be told from the declared length.
  ASSERT_EQ(frame.size(), 113u);
  std::vector<int> results;
  for (std::size_t at = 0; at < frame.size(); at += 20) results.push_back(feed(part(frame, at, 20)));
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, 106}));
}

TEST_F(TerminalAssemblerTest, WholeFramesWithTrailingBytesAreParsedAtOnce) {
  const Bytes frame = sim::encodeZf200Answer(2, 0x0B, 0x04, 0, Bytes(14, '0'));
  Bytes withTail = frame;
  // The tail begins like a frame. It has to be dropped with the finished frame, or it would be put
  // before the next notification.
  withTail.insert(withTail.end(), {0x02, 0x81, 0x55});
  EXPECT_EQ(feed(withTail), 20);
  // A continuation that carries the frame's last bytes and more.
  EXPECT_EQ(feed(part(frame, 0, 10)), 0);
  Bytes rest = part(frame, 10, frame.size());
  rest.insert(rest.end(), {0xAA, 0xBB});
  EXPECT_EQ(feed(rest), 20);
}

TEST_F(TerminalAssemblerTest, FaultsOfTheLinkDoNoHarmAndTheNextFrameIsFound) {
  const Bytes frame = sim::encodeZf200Answer(2, 0x0B, 0x04, 0, Bytes(14, '0'));
  Bytes huge = {0x02, 0x81, 0x01, 0x02, 0x0B, 0x04, 0x20, 0x00};  // declares 2,000 data bytes
  huge.resize(300, 0x55);
  const Bytes falseStart = {0x02, 0x81, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes longFalseStart = {0x02, 0x81, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00};  // 500 bytes
  struct Case {
    const char* name;
    std::vector<std::optional<Bytes>> steps;  // notifications; none: the link ends
    std::vector<int> results;                 // of the notifications
  };
  // The frame has 27 bytes. After the 8-byte false start its first 20 bytes complete nothing, and
  // the last 7 give package 20, even where the false start asks for 511 bytes. A step that ends
  // the link adds no result, so that row has fewer results than steps.
  const Case cases[] = {
      {"a chunk without a start byte while idle is dropped", {Bytes{0x81, 0x01, 0x02}, frame}, {-1, 20}},
      {"a 5-byte first chunk waits for its length bytes",
       {part(frame, 0, 5), part(frame, 5, 3), part(frame, 8, frame.size())},
       {0, 0, 20}},
      {"a declared length of 2,000 is dropped", {huge, frame}, {-1, 20}},
      {"a half frame is dropped when the link ends", {part(frame, 0, 12), std::nullopt, frame}, {0, 20}},
      // The search resumes after the false start's start byte, in the bytes
      // gathered and in those still to come.
      {"a false start whose header completes, then the frame in chunks",
       {falseStart, part(frame, 0, 20), part(frame, 20, frame.size())},
       {0, 0, 20}},
      {"a false start declaring more data than ever comes, then the frame",
       {longFalseStart, part(frame, 0, 20), part(frame, 20, frame.size())},
       {0, 0, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> results;
    for (const auto& step : c.steps) {
      if (step) results.push_back(feed(*step));
      else DataReceiver::sharedInstance()->onArqFinishService();
    }
    EXPECT_EQ(results, c.results);
  }
}

TEST_F(TerminalAssemblerTest, ABadFrameGivesTheParsersResultAndNoTransceiverDropsEverything) {
  Bytes frame = sim::encodeZf200Answer(2, 0x0B, 0x04, 0, Bytes(14, '0'));
  frame[10] ^= 0xFF;
  EXPECT_EQ(feed(frame), -1);
  // Without a transceiver there is nothing to parse with, so even a valid frame gives -1.
  ArqService::sharedInstance()->setTransceiver(nullptr);
  EXPECT_EQ(feed(sim::encodeZf200Answer(2, 0x0B, 0x04, 0, {})), -1);
}

}  // namespace
