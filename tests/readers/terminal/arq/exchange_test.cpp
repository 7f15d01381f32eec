// One request and its answer through the frame service, with the faults of
// a real link.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "readers/terminal/arq/arq_lcd.h"
#include "readers/terminal/arq/arq_log.h"
#include "readers/terminal/arq/arq_misc.h"
#include "readers/terminal/arq/arq_server_function.h"
#include "readers/terminal/arq/data_transmit.h"
#include "tests/readers/terminal/arq/terminal_fixture.h"
#include "tests/sim/zf200/zf200_wire.h"

using platform::bytes::Bytes;
using platform::bytes::hexEncode;
using Faults = sim::SimZF200::Faults;

namespace {

// Sends single commands through the command wrappers, the shared frame service and a simulated
// terminal, then checks the return value, the bytes the terminal saw and the time used on the
// test's clock. run hands back a command's result, while start returns a pending call whose result
// and duration can be inspected as the clock is advanced by hand. The service and its sequence
// counter are shared state, and making a wrapper on a link installs that link and a new
// transceiver there, so the order of these steps matters.
class TerminalExchangeTest : public TerminalTest {
 protected:
  // The 40 bytes of the terminal's memory at 100, read through the group.
  std::optional<Bytes> readNv(ArqMisc& misc, int offset = 100) {
    std::optional<Bytes> bytes;
    // The read returns the number of bytes it got, so a count other than 40 becomes an empty
    // optional and one comparison with nvAt checks both success and content.
    const int result = misc.readNvSramOffset(offset, 40, bytes);
    if (result != 40) return std::nullopt;
    return bytes;
  }
  Bytes nvAt(int offset) const {
    const Bytes& nv = terminal->nvMemory();
    return Bytes(nv.begin() + offset, nv.begin() + offset + 40);
  }
};

// Takes the library's log lines for one test.
class ArqLogLines {
 public:
  ArqLogLines() {
    // The lambda holds this object's address, so the object has to stay where it is while the sink
    // is installed. The lock is there because a line may be logged on a thread other than the one
    // calling has.
    Log::setSink([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  // Replaces the sink before the members are destroyed; otherwise a later log line would be pushed
  // into a vector that no longer exists.
  ~ArqLogLines() { Log::setSink({}); }
  bool has(const std::string& line) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l == line) return true;
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(TerminalExchangeTest, TheDateQueryIsTheFirstFrameAfterStartAndTheSequenceWrapsTo1) {
  ArqService::frame_sequence = 1;  // as when the program starts
  ArqMisc misc(link);
  EXPECT_EQ(run([&] { return misc.getDate(); }), std::optional<std::string>("20240506100000"));
  ASSERT_EQ(terminal->frames().size(), 1u);
  // Read in order: start byte 02, headers 81 01, sequence 02, type 0B, id 04, data length 0000,
  // checksum AAFC, end byte 03. The counter stood at 1, so an exchange advances it before it
  // builds the frame.
  EXPECT_EQ(hexEncode(terminal->frames()[0], true), "028101020B040000AAFC03");

  // From 254 the next two exchanges carry 255 and 1: the wrap passes over 0. The first query above
  // is still in the list, hence three requests.
  ArqService::frame_sequence = 254;
  run([&] { return misc.getDate(); });
  run([&] { return misc.getDate(); });
  ASSERT_EQ(terminal->requests().size(), 3u);
  EXPECT_EQ(terminal->requests()[1].sequence, 255);
  EXPECT_EQ(terminal->requests()[2].sequence, 1);
}

TEST_F(TerminalExchangeTest, WithoutServiceOrSenderNothingIsSent) {
  ArqLogLines log;
  ArqSimpleTransceiver transceiver;
  ArqServerFunction noService(nullptr);
  EXPECT_EQ(run([&] { return noService.sendRecvMessage(0x0B, 0x04, &transceiver); }), -1000);
  ArqMiscCpp groupWithoutService(nullptr);
  EXPECT_EQ(run([&] { return groupWithoutService.led(1, 1); }), -1);

  auto service = ArqService::sharedInstance();
  service->setTransceiver(std::make_shared<ArqSimpleTransceiver>());
  service->setDataTransmit(nullptr);
  EXPECT_EQ(run([&] { return ArqServerFunction(service).sendRecvMessage(0x0B, 0x04, &transceiver); }),
            -1000);
  ArqMiscCpp group(service);
  EXPECT_EQ(run([&] { return group.led(1, 1); }), -1);
  // A sender that is gone takes nothing.
  {
    auto gone = std::make_shared<sim::LoopbackTransmit>(terminal);
    ArqMisc misc(gone);
    // This drops the test's last reference. The command fails without a request reaching the
    // terminal, so a wrapper does not keep its link alive and the owner must hold it for as long
    // as commands are sent.
    gone.reset();
    EXPECT_EQ(run([&] { return misc.ledId(1, 1); }), -1);
  }
  env.runUntilIdle();
  EXPECT_TRUE(terminal->requests().empty());

  EXPECT_TRUE(log.has("ERROR: ArpServerFunction, mArqService == null\n"));
  EXPECT_TRUE(log.has("ERROR: ArqService, mDataTransmit == null\n"));
  EXPECT_TRUE(log.has("ERROR: ArqService, Send frame failed. ret = -1000\n"));
  EXPECT_TRUE(log.has("ERROR: ArpServerFunction, Send or receive frame error, Code: -1000\n"));
  EXPECT_TRUE(log.has("ERROR: ArqMisc, IO Error!\n"));
}

TEST_F(TerminalExchangeTest, ASendAloneCarriesTheCurrentSequenceAndCountsTheBytesTaken) {
  struct CountingTransmit : DataTransmit {
    int shortBy = 0;
    std::vector<Bytes> frames;
    std::int32_t _arq_send_frame(const std::uint8_t* bytes, std::int32_t len) override {
      frames.emplace_back(bytes, bytes + len);
      return len - shortBy;
    }
  };
  auto transmit = std::make_shared<CountingTransmit>();
  auto service = ArqService::sharedInstance();
  service->setDataTransmit(std::make_shared<DataTransmitWrapper>(transmit));
  // Sending alone leaves out the step that advances the counter, so the frame carries exactly 9.
  ArqService::frame_sequence = 9;
  // Type 0B, id 02, data length 0002 in packed BCD, data 04 01. The frame is built from this
  // length, so both data bytes arrive although the first call passes 1.
  const Bytes package = hexBytes("0B0200020401");
  EXPECT_EQ(service->arqSendFrame(package.data(), 1), 0);  // the length argument is not used
  transmit->shortBy = 1;
  EXPECT_EQ(service->arqSendFrame(package.data(), 6), -1);
  ASSERT_EQ(transmit->frames.size(), 2u);
  const auto request = sim::decodeZf200Request(transmit->frames[0]);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->sequence, 9);
  EXPECT_EQ(hexEncode(request->data, true), "0401");
  service->setDataTransmit(nullptr);
  EXPECT_EQ(service->arqSendFrame(package.data(), 6), -1000);
}

TEST_F(TerminalExchangeTest, AShortSendFailsAtOnceAndTheNextExchangeWorks) {
  struct ShortTransmit : DataTransmit {
    std::int32_t _arq_send_frame(const std::uint8_t*, std::int32_t len) override { return len - 1; }
  };
  auto shortLink = std::make_shared<ShortTransmit>();
  ArqMisc shortMisc(shortLink);
  auto pending = start([&] { return shortMisc.ledId(1, 1); });
  // The clock is not advanced: the failure has to arrive without waiting out the 3 seconds, which
  // is why the time taken is 0.
  env.runUntilIdle();
  ASSERT_TRUE(pending->result);
  EXPECT_EQ(*pending->result, -1);
  EXPECT_EQ(pending->took(), 0);

  ArqMisc misc(link);
  EXPECT_EQ(run([&] { return misc.ledId(1, 1); }), 0);
  EXPECT_EQ(terminal->lights().at(1), 1);
}

TEST_F(TerminalExchangeTest, ALostAnswerEndsAtTheTimeOutAndTheNextExchangeWorks) {
  ArqMisc misc(link);
  terminal->injectFaults({.drop = true});
  auto pending = start([&] { return misc.ledId(2, 1); });
  env.runUntilIdle();
  // One millisecond before the time-out the command still waits. The next step goes past the
  // limit, yet the measured time is 3.0 and not 3.999, because the wait ends when its own timer is
  // due.
  env.advance(2.999);
  EXPECT_FALSE(pending->result);
  env.advance(1);
  ASSERT_TRUE(pending->result);
  EXPECT_EQ(*pending->result, -1);
  EXPECT_DOUBLE_EQ(pending->took(), 3.0);

  EXPECT_EQ(run([&] { return readNv(misc); }), nvAt(100));
}

TEST_F(TerminalExchangeTest, FaultsOfTheLinkEndWithTheRightAnswerOrMinus1AtTheTimeOut) {
  struct Case {
    const char* name;
    Faults faults;
    bool swappedHeaders;
    bool right;
    double took;  // seconds of the clock
  };
  // corruptAt counts from the start byte: 0 is that byte, 6 the first length byte, and 12 lies in
  // the payload behind 8 header bytes and 2 code bytes. A frame that cannot be accepted is not
  // reported at once; the command goes on waiting, hence 3.0, whereas the end of the link wakes it
  // at 0.
  const Case cases[] = {
      {"no fault", {}, false, true, 0},
      {"headers 01 81", {}, true, true, 0},
      {"20-byte notifications", Faults::splitInto(), false, true, 0},
      {"1-byte notifications", {.split = 1}, false, true, 0},
      {"garbage before", {.garbageBefore = {0x55, 0x02, 0x81}}, false, true, 0},
      {"garbage after", {.split = 20, .garbageAfter = {0x02, 0x81, 0x01}}, false, true, 0},
      {"a false start of no data before",
       {.split = 20, .garbageBefore = {0x02, 0x81, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}}, false,
       true, 0},
      {"a false start declaring 99 data bytes before",
       {.split = 20, .garbageBefore = {0x02, 0x81, 0x01, 0x00, 0x00, 0x00, 0x00, 0x99}}, false,
       true, 0},
      {"late within the time-out", {.lateSeconds = 2.5}, false, true, 2.5},
      {"another command's answer first", {.otherFirst = true}, false, true, 0},
      {"twice", {.twice = true}, false, true, 0},
      {"late beyond the time-out", {.lateSeconds = 3.5}, false, false, 3.0},
      {"dropped", {.drop = true}, false, false, 3.0},
      {"another command's answer only", {.drop = true, .otherFirst = true}, false, false, 3.0},
      {"corrupt data", {.corruptAt = 12}, false, false, 3.0},
      {"corrupt start byte", {.corruptAt = 0}, false, false, 3.0},
      {"corrupt length, split", {.corruptAt = 6, .split = 20}, false, false, 3.0},
      {"the link ends", {.endOfService = true}, false, false, 0},
  };
  ArqMisc misc(link);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal->setSwappedHeaders(c.swappedHeaders);
    terminal->injectFaults(c.faults);
    auto pending = start([&] { return readNv(misc); });
    env.runUntilIdle();
    // Five seconds cover the 3-second time-out and also the answer that comes after 3.5, so that
    // answer is delivered within its own row.
    env.advance(5);
    ASSERT_TRUE(pending->result);
    if (c.right) EXPECT_EQ(*pending->result, nvAt(100));
    else EXPECT_EQ(*pending->result, std::nullopt);
    EXPECT_DOUBLE_EQ(pending->took(), c.took);
  }
  terminal->setSwappedHeaders(false);
  EXPECT_EQ(run([&] { return readNv(misc, 300); }), nvAt(300));
}

// Both reads are type 0B, id 06, so the spare answer fits the second command by type and id;
// reading another offset lets a mix-up show in the bytes.
TEST_F(TerminalExchangeTest, ADuplicateAnswerDoesNotAnswerTheNextCommand) {
  ArqMisc misc(link);
  terminal->injectFaults({.twice = true});
  EXPECT_EQ(run([&] { return readNv(misc, 100); }), nvAt(100));
  EXPECT_EQ(run([&] { return readNv(misc, 200); }), nvAt(200));
}

TEST_F(TerminalExchangeTest, TheEndOfTheLinkEndsAWaitAtOnceButNotTheNextExchange) {
  ArqMisc misc(link);
  terminal->injectFaults({.endOfService = true});
  EXPECT_EQ(run([&] { return misc.ledId(3, 1); }), -1);
  // The link ends while nothing waits.
  DataReceiver::sharedInstance()->onArqFinishService();
  env.runUntilIdle();
  EXPECT_EQ(run([&] { return misc.ledId(3, 1); }), 0);
}

TEST_F(TerminalExchangeTest, ACommandOnTheMainThreadFailsWithoutSending) {
  ArqMisc misc(link);
  // Called directly instead of through run, so it stays on the test's own thread. Running until
  // idle afterwards would bring out a request that had only been queued.
  EXPECT_EQ(misc.ledId(1, 1), -1);
  env.runUntilIdle();
  EXPECT_TRUE(terminal->requests().empty());
}

TEST_F(TerminalExchangeTest, TheLastWrapperMadeDecidesTheTransceiverOfAllGroups) {
  auto service = ArqService::sharedInstance();
  ArqMisc misc(link);
  const auto first = service->getTransceiver();
  ArqLcd lcd(link);
  const auto second = service->getTransceiver();
  // The second wrapper replaced the transceiver, so the misc command below runs through it and
  // leaves type 0B there, while the first one, never used, keeps 0.
  EXPECT_NE(first, second);
  EXPECT_EQ(run([&] { return misc.ledId(4, 1); }), 0);
  EXPECT_EQ(second->getCurrentCmdType(), 0x0B);
  EXPECT_EQ(first->getCurrentCmdType(), 0);
  EXPECT_EQ(run([&] { return lcd.lcdClear(); }), 0);
}

TEST_F(TerminalExchangeTest, TheLibraryLogsItsLinesUnderItsTags) {
  ArqLogLines log;
  ArqMisc misc(link);
  run([&] { return misc.ledId(1, 1); });
  terminal->injectFaults({.endOfService = true});
  run([&] { return misc.ledId(9, 1); });
  run([&] { return misc.ledId(1, 1); });
  EXPECT_TRUE(log.has("INFO: ArqService, arqSendReceive return: 0\n"));
  EXPECT_TRUE(log.has("INFO: ArqService, arqSendReceive return: -1\n"));
  EXPECT_TRUE(log.has("INFO: ArpServerFunction, send and receive a frame success.\n"));
  EXPECT_TRUE(log.has("INFO: ArqTransceiver, +++++++++++++++++++++receiveframe +++++++++++++++++++++\n"));
  EXPECT_TRUE(log.has("ERROR: ArqMisc, led control success.\n"));
  EXPECT_TRUE(log.has("ERROR: ArqMisc, Bad args: id = 9\n"));
  EXPECT_TRUE(log.has("ERROR: ArpServerFunction, Send or receive frame error, Code: -1\n"));
}

}  // namespace
