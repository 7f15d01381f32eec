// The transceiver: request packages and the questions about a response.
#include <gtest/gtest.h>

#include <string>

#include "readers/terminal/arq/arq_transceiver.h"
#include "tests/sim/zf200/zf200_wire.h"

using platform::bytes::Bytes;

namespace {

// A transceiver holding the response with this code and payload, as after
// an exchange.
void holdResponse(ArqTransceiver& t, std::uint16_t code, const Bytes& payload) {
  // The answer carries type 0x0B and id 0x01, whatever command the transceiver last built;
  // receiveframe takes it without one having been built.
  const Bytes frame = sim::encodeZf200Answer(3, 0x0B, 0x01, code, payload);
  ASSERT_GE(t.receiveframe(frame.data(), static_cast<int>(frame.size())), 0);
  // The flag is what makes the response count as held. With it off, payload reads answer -1.
  t.setReceiveFlag(true);
}

TEST(TerminalTransceiverTest, APackageHoldsAtMost1024BytesAndUsesUpItsParameters) {
  ArqSimpleTransceiver t;
  const Bytes data(1024, 0x5A);
  t.appendParameter(data.data(), 1024);
  int length = 0;
  const std::uint8_t* package = t.buildSendPackage(0x0B, 0x07, &length);
  ASSERT_NE(package, nullptr);
  // 1024 bytes of data behind a header of 4: type, id and a two-byte length.
  EXPECT_EQ(length, 1028);
  // The length is BCD, so 1024 is written as the bytes 10 24 and not as 04 00.
  EXPECT_EQ(platform::bytes::hexEncode(platform::bytes::ByteView(package, 6), true), "0B0710245A5A");
  EXPECT_EQ(package[1027], 0x5A);
  // Building uses up the parameters; otherwise they would be sent again ahead of the next
  // command's.
  EXPECT_TRUE(t.toByteArray().empty());
  EXPECT_EQ(t.getCurrentCmdType(), 0x0B);
  EXPECT_EQ(t.getCurrentCmdId(), 0x07);

  // 1,025 bytes are refused, and do not ride ahead of the next request.
  t.appendParameter(data.data(), 1024);
  t.appendParameter(std::uint8_t{1});
  EXPECT_EQ(t.buildSendPackage(0x01, 0x07, &length), nullptr);
  EXPECT_EQ(t.getCurrentCmdId(), 0x07);
  t.write(0x1FF);  // the low 8 bits
  // Two BCD bytes hold four digits, so 1234 becomes 12 34. With the FF before it that makes 3
  // bytes of data and a package of 7.
  t.appendParameterDec2Bcd(1234, 2);
  package = t.buildSendPackage(0x01, 0x02, &length);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(platform::bytes::hexEncode(platform::bytes::ByteView(package, 7), true), "01020003FF1234");
}

TEST(TerminalTransceiverTest, AnswersAboutTheResponseHeld) {
  ArqSimpleTransceiver t;
  // With no response held, the code is -1, the length is 0 and the check finds no error.
  EXPECT_EQ(t.getFrameRespond(), -1);
  EXPECT_EQ(t.getFrameDataLen(), 0);
  EXPECT_EQ(t.check83TypeRespond(), 0);
  std::uint8_t out[16];
  EXPECT_EQ(t.getFrameData(out, 16, 0, 0), -1);

  struct Case {
    std::uint16_t code;
    int respond, check83, check50;
  };
  // The code is read as a signed 16-bit number: 0x8301 gives -31999, while 0x0B01 gives 11 * 256 +
  // 1 = 2817. For codes 83xx the check subtracts the low byte from -3000, so FF gives -3255; for
  // 5005 it gives -5005. Other codes answer 0 to both checks.
  const Case cases[] = {{0x0000, 0, 0, 0},
                        {0x0B01, 2817, 0, 0},
                        {0x8301, static_cast<std::int16_t>(0x8301), -3001, 0},
                        {0x83FF, static_cast<std::int16_t>(0x83FF), -3255, 0},
                        {0x5005, 0x5005, 0, -5005}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The same transceiver is used throughout, so each response must replace the one before it.
    holdResponse(t, c.code, {});
    EXPECT_EQ(t.getFrameRespond(), c.respond);
    EXPECT_EQ(t.check83TypeRespond(), c.check83);
    EXPECT_EQ(t.check50TypeRespond(), c.check50);
  }
  EXPECT_LT(cases[2].respond, 0);
}

TEST(TerminalTransceiverTest, PayloadReadsStayInsideThePayloadAndTheDestination) {
  ArqSimpleTransceiver t;
  holdResponse(t, 0, {1, 2, 3, 4, 5});
  EXPECT_EQ(t.getFrameDataLen(), 5);
  std::uint8_t out[8] = {};
  // The arguments after the buffer are its size, the offset and the count. Offset 1 plus 4 bytes
  // ends exactly at the payload's end and is still allowed.
  EXPECT_EQ(t.getFrameData(out, 8, 1, 4), 4);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[3], 5);
  EXPECT_EQ(t.getFrameData(out, 8, 1, 5), -2);   // one byte past the payload
  EXPECT_EQ(t.getFrameData(out, 3, 0, 4), -2);   // destination too small
  EXPECT_EQ(t.getFrameData(out, 8, -1, 2), -2);
  t.setReceiveFlag(false);
  // The range itself is valid, so -1 can only mean the missing response, as opposed to -2 for a
  // bad range.
  EXPECT_EQ(t.getFrameData(out, 8, 0, 1), -1);   // no response held
}

TEST(TerminalTransceiverTest, AResponseIsTakenOnlyForTheCurrentCommandWithTheDataItDeclares) {
  struct Case {
    const char* name;
    std::string package;  // hex: type, id, BCD length, data
    bool taken;
  };
  const Case cases[] = {
      {"the current command", "0B01" "0003" "000001", true},
      {"no data, as it declares", "0B01" "0000", true},
      {"another id", "0B02" "0003" "000001", false},
      {"declares more than it holds", "0B01" "0005" "000001", false},
      {"declares less than it holds", "0B01" "0002" "000001", false},
      {"shorter than its header", "0B01" "00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new transceiver for each case, so a flag set by an accepted package cannot carry over into
    // the next.
    ArqSimpleTransceiver t;
    int length = 0;
    // Building a request makes 0B 01 the current command, which the response's type and id are
    // compared with.
    ASSERT_NE(t.buildSendPackage(0x0B, 0x01, &length), nullptr);
    const Bytes package = platform::bytes::hexDecode(c.package).value();
    EXPECT_EQ(t.acceptResponse(std::vector<std::uint8_t>(package.begin(), package.end())), c.taken);
    // A refused package must also leave the flag down, or a waiting exchange would take it for its
    // answer.
    EXPECT_EQ(t.getReceiveFlag(), c.taken);
  }
}

TEST(TerminalTransceiverTest, TimeOutsIgnoreNegativeValues) {
  ArqSimpleTransceiver t;
  EXPECT_EQ(t.getArqTimeOut(), 3000);
  t.setArqTimeOut(7000);
  t.setArqTimeOut(-5);
  EXPECT_EQ(t.getArqTimeOut(), 7000);
  // Zero is a valid time-out and is stored; only negative values are ignored. The call without an
  // argument brings back the default of 3000.
  t.setArqTimeOut(0);
  EXPECT_EQ(t.getArqTimeOut(), 0);
  t.setArqTimeOut();
  EXPECT_EQ(t.getArqTimeOut(), 3000);
}

}  // namespace
