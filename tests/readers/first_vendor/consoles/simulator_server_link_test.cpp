/*
 * Drives a SimulatorServerLink over real local sockets against an in-process online simulator and
 * checks both what goes over the wire and what the console is told. The fixture starts the server,
 * startTransaction connects the link and resets its state, and request stores and sends a TLV; the
 * wait helpers then run the environment until the simulator or the fake console shows the wanted
 * effect. Answers can be cut into pieces that leave on cue, so that partial reads are repeatable.
 * Two further tests, without the fixture, feed hex strings straight to the record parsing
 * functions.
 */
#include "readers/first_vendor/consoles/simulator_server_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/tcp_stream.h"
#include "tests/sim/first_vendor/online_simulator.h"
#include "tests/support/orin_test.h"

namespace {

using Bytes = sim::OnlineSimulator::Bytes;
using net::StreamStatus;

// The console as the link sees it: the entries it put on top of the debug
// log (in the order written) and the results it handed to the controller.
class FakeConsole : public SimulatorServerLink::Console {
 public:
  void prependToDebugLog(const std::string& entry) override { entries.push_back(entry); }
  void sendOnlineProcessResult(const std::string& hex) override { results.push_back(hex); }

  // Compares whole entries, so the texts built by the helpers below must match the link's own
  // wording byte for byte, including line breaks and the symbol at the start.
  std::size_t count(const std::string& entry) const {
    return static_cast<std::size_t>(std::count(entries.begin(), entries.end(), entry));
  }
  bool logged(const std::string& entry) const { return count(entry) > 0; }
  bool loggedStarting(const std::string& start) const {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return e.starts_with(start); });
  }

  // Kept oldest first, although the link asks for each entry to be put on top; expected lists can
  // therefore be written in the order of events.
  std::vector<std::string> entries;
  std::vector<std::string> results;
};

// The first send is logged as retry 0, so a request with five resends runs from 0 to 5.
std::string sendEntry(int retry) {
  return "\n🔶****** Send TLV to Simulator Server (Retry: " + std::to_string(retry) + ") ******\n";
}
std::string rawEntry(const std::string& hex) {
  return "\n🔶****** TCP/IP Raw Received Data: " + hex + " ******\n";
}
std::string eventEntry(const std::string& name) { return "\n🔶****** TCP/IP: " + name + " ******\n"; }

// Turns two digits at a time into a byte, so "AABBCC" gives three bytes. An odd last digit is
// dropped without notice, and a pair that does not start with a hex digit makes std::stoi throw.
Bytes fromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Twenty hex digits, the ten zero bytes that stand between the leading 02 and the TLV in a record.
const std::string kTen = std::string(20, '0');

class SimulatorServerLinkTest : public OrinTest {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }

  // A transaction start with the switch on: the link connects, then the
  // start resets the link's state.
  void startTransaction() {
    // The port is known once SetUp has started the server, and it has to be set before the socket
    // is opened. Running until idle afterwards lets the open events arrive, so a request that
    // follows finds the streams ready.
    link->setPort(server.port());
    link->startStreamSocket("127.0.0.1");
    link->beginTransaction();
    env.runUntilIdle();
  }
  // The reader asks for online processing.
  void request(const std::string& tlv) {
    link->setTempOnlineProcessTlv(tlv);
    link->sendStreamData(tlv);
  }
  // Counts the records received since the simulator was made, not since the last transaction. A
  // test that runs several transactions must add to the earlier count, or the wait ends at once on
  // an old record.
  bool waitForRecords(std::size_t count, sim::OnlineSimulator& on) {
    return env.runUntil([&] { return on.records().size() >= count; });
  }
  bool waitForRecords(std::size_t count) { return waitForRecords(count, server); }
  bool waitForResult() {
    return env.runUntil([&] { return !console->results.empty(); });
  }
  // The link logs one raw data entry per read, so counting these entries tells when a piece has
  // been taken. Sending the next piece before that could let TCP join the two in a single read.
  bool waitForReads(std::size_t count) {
    return env.runUntil([&] {
      return static_cast<std::size_t>(std::count_if(
                 console->entries.begin(), console->entries.end(),
                 [](const std::string& e) { return e.starts_with("\n🔶****** TCP/IP Raw Received Data: "); })) >=
             count;
    });
  }
  void expectClosed() {
    // A failed ASSERT leaves this helper but not the calling test; here it keeps the status checks
    // from using a null stream.
    ASSERT_TRUE(link->iStream() && link->oStream());
    EXPECT_EQ(link->iStream()->status(), StreamStatus::Closed);
    EXPECT_EQ(link->oStream()->status(), StreamStatus::Closed);
  }

  // Members are destroyed in reverse order, so the fixture lets go of the link before the console
  // and the server it talks to.
  sim::OnlineSimulator server{0};
  std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
  std::shared_ptr<SimulatorServerLink> link = std::make_shared<SimulatorServerLink>(console);
};

TEST_F(SimulatorServerLinkTest, TheRequestGoesOutAsOneRecord) {
  startTransaction();
  request("AABBCC");
  ASSERT_TRUE(waitForRecords(1));
  // The record is 02, ten zero bytes, the TLV and a closing 03: 1 + 10 + 3 + 1 = 15 bytes for this
  // request.
  const Bytes expected = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0x03};
  EXPECT_EQ(server.records()[0], expected);
}

TEST_F(SimulatorServerLinkTest, AWholeAnswerIsPassedOnAndClosesBothStreams) {
  struct Case {
    const char* name;
    std::vector<std::size_t> splits;
  };
  // The simulator's answer 8A023030 makes a record of 1 + 10 + 4 + 1 = 16 bytes, so a cut at 6
  // leaves 10 for the second piece.
  for (const Case& c : {Case{"in one read", {}}, Case{"in 6 then 10 bytes", {6}}}) {
    SCOPED_TRACE(c.name);
    console->entries.clear();
    console->results.clear();
    // The second piece leaves once the link has read the first.
    server.setAnswerPiecesOnCue(c.splits);
    // The server keeps the records of the earlier case, so the wait below has to count from here.
    const std::size_t before = server.records().size();
    startTransaction();
    request("AABBCC");
    ASSERT_TRUE(waitForRecords(before + 1));
    if (!c.splits.empty()) {
      ASSERT_TRUE(waitForReads(1));
      // Six bytes in, the link holds 02 and five of the zero bytes; it must keep them and report
      // nothing yet.
      EXPECT_TRUE(console->logged(rawEntry("020000000000")));
      EXPECT_TRUE(console->results.empty());
      server.sendNextPiece();
    }
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(console->results, std::vector<std::string>{"8A023030"});
    EXPECT_EQ(link->tempOnlineProcessResult(), "8A023030");
    EXPECT_TRUE(link->isAlreadySentOnlineProcessResult());
    expectClosed();
  }
}

TEST_F(SimulatorServerLinkTest, AnExchangeWritesTheseEntries) {
  startTransaction();
  request("AABBCC");
  ASSERT_TRUE(waitForResult());
  const std::string answer = "02" + kTen + "8A02303003";
  const std::vector<std::string> expected = {
      "\n*** IP: 127.0.0.1 ***\n",
      eventEntry("NSStreamEventOpenCompleted"),
      eventEntry("NSStreamEventOpenCompleted"),
      eventEntry("NSStreamEventHasSpaceAvailable"),
      sendEntry(0),
      "\n🔶****** TCP/IP - StreamStatus: NSStreamStatusOpen ******\n",
      eventEntry("NSStreamEventHasBytesAvailable"),
      rawEntry(answer),
      "\n🔶****** TCP/IP After Appended: " + answer + " ******\n",
      "\n🔶****** TCP/IP After Substring: 8A023030 ******\n",
      "\n🔶****** TCP/IP Close Stream ******",
  };
  // Once the record is written the socket has room again; whether that
  // event comes before the answer (or after it, to a closed stream) is the
  // server's pace.
  std::vector<std::string> entries = console->entries;
  // The search starts at the first send, so the space event that came before it stays in the list
  // and is still checked. Without a send entry the range is empty, nothing is removed and the
  // comparison below fails.
  const auto sent = std::find(entries.begin(), entries.end(), sendEntry(0));
  entries.erase(std::remove(sent, entries.end(), eventEntry("NSStreamEventHasSpaceAvailable")), entries.end());
  EXPECT_EQ(entries, expected);
}

TEST_F(SimulatorServerLinkTest, StatusAndEventNames) {
  // The values 8 and -1 lie just outside the known range of 0 to 7 and must give the fallback text
  // rather than read past a table.
  const std::vector<std::pair<int, std::string>> statuses = {
      {0, "NSStreamStatusNotOpen"}, {1, "NSStreamStatusOpening"}, {2, "NSStreamStatusOpen"},
      {3, "NSStreamStatusReading"}, {4, "NSStreamStatusWriting"}, {5, "NSStreamStatusAtEnd"},
      {6, "NSStreamStatusClosed"},  {7, "NSStreamStatusError"},   {8, "Unknown streamStatus"},
      {-1, "Unknown streamStatus"}};
  for (const auto& [status, name] : statuses) EXPECT_EQ(SimulatorServerLink::streamStatusName(status), name);
  // Event codes are single bits. The value 3 joins two of them, 1 and 2, and is not split into
  // names: a combined code counts as unknown.
  const std::vector<std::pair<unsigned, std::string>> events = {
      {0, "NSStreamEventNone"},          {1, "NSStreamEventOpenCompleted"},
      {2, "NSStreamEventHasBytesAvailable"}, {4, "NSStreamEventHasSpaceAvailable"},
      {8, "NSStreamEventErrorOccurred"}, {16, "NSStreamEventEndEncountered"},
      {3, "Unknown eventCode"}};
  for (const auto& [event, name] : events) EXPECT_EQ(SimulatorServerLink::streamEventName(event), name);
}

TEST_F(SimulatorServerLinkTest, AFrameEndingOn03InsideTheTlvWaitsForItsLastByte) {
  server.setAnswerTlv("91030A0B03");
  // The whole frame is 1 + 10 + 5 + 1 = 17 bytes. Cutting at 16 holds back just the closing 03,
  // while the value 0A0B03 ends the first piece with the same byte. A link that looked at the last
  // byte alone would pass the answer on too early.
  server.setAnswerPiecesOnCue({16});
  startTransaction();
  request("AABBCC");
  ASSERT_TRUE(waitForRecords(1));
  ASSERT_TRUE(waitForReads(1));
  // Sixteen bytes in, the last of them 0x03: still the TLV's value.
  EXPECT_TRUE(console->logged(rawEntry("02" + kTen + "91030A0B03")));
  EXPECT_TRUE(console->results.empty());
  EXPECT_FALSE(link->isAlreadySentOnlineProcessResult());

  server.sendNextPiece();
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(console->results, std::vector<std::string>{"91030A0B03"});
  expectClosed();
}

TEST_F(SimulatorServerLinkTest, AnUnansweredRequestGoesOutSixTimesFiveSecondsApart) {
  server.setNoAnswer(true);
  startTransaction();
  request("AABBCC");
  ASSERT_TRUE(waitForRecords(1));
  for (int retry = 1; retry <= 5; ++retry) {
    // Stopping at 4.9 seconds and then adding 0.1 pins the interval from both sides: a resend that
    // came early would fail the first check, a late one the second.
    env.advance(4.9);
    EXPECT_FALSE(console->logged(sendEntry(retry))) << retry;
    env.advance(0.1);
    EXPECT_EQ(console->count(sendEntry(retry)), 1u) << retry;
    ASSERT_TRUE(waitForRecords(static_cast<std::size_t>(retry) + 1)) << retry;
  }
  // Long enough for six more intervals, so a seventh send would show up in the counts below.
  env.advance(30);
  const std::size_t sends = static_cast<std::size_t>(
      std::count_if(console->entries.begin(), console->entries.end(),
                    [](const std::string& e) { return e.starts_with("\n🔶****** Send TLV"); }));
  EXPECT_EQ(sends, 6u);
  // The entries are numbered from 0 to 5, but the counter has moved on after the last send and
  // stands at 6.
  EXPECT_EQ(link->numberOfOnlineProcessRetry(), 6);
  EXPECT_EQ(server.records().size(), 6u);
  for (const Bytes& record : server.records()) EXPECT_EQ(record, server.records()[0]);
}

TEST_F(SimulatorServerLinkTest, TheTransactionResultCancelsTheResend) {
  server.setNoAnswer(true);
  startTransaction();
  request("AABBCC");
  // The first send has already been logged when the cancel comes, so entry 0 stays at one and
  // retry 1 must not appear in the 30 seconds that follow.
  link->cancelResend();
  env.advance(30);
  EXPECT_EQ(console->count(sendEntry(0)), 1u);
  EXPECT_FALSE(console->loggedStarting(sendEntry(1)));
}

TEST_F(SimulatorServerLinkTest, BytesAfterTheAnswerOnlyLog) {
  // The extra bytes include the record's own end and start markers, 03 and 02, so the link must
  // find the end by the TLV's length and not by searching for the last 03.
  server.setTrailingBytes({0x03, 0xFF, 0x02});
  startTransaction();
  request("AABBCC");
  ASSERT_TRUE(waitForResult());
  EXPECT_TRUE(console->logged(rawEntry("02" + kTen + "8A02303003" + "03FF02")));
  EXPECT_EQ(console->results, std::vector<std::string>{"8A023030"});

  // More bytes once the answer is passed on: the event's entry, nothing read.
  const std::size_t before = console->entries.size();
  // Calling the handler directly makes the late event certain; through the socket it would not
  // come, since the answer has already closed the stream.
  link->handleEvent(*link->iStream(), net::StreamEvent::HasBytesAvailable);
  ASSERT_EQ(console->entries.size(), before + 1);
  EXPECT_EQ(console->entries.back(), eventEntry("NSStreamEventHasBytesAvailable"));
  EXPECT_EQ(console->results.size(), 1u);
}

TEST_F(SimulatorServerLinkTest, ARecordSentBeforeTheStreamOpensWaitsForIt) {
  link->setPort(server.port());
  link->startStreamSocket("127.0.0.1");
  link->beginTransaction();
  // Unlike startTransaction, nothing runs the environment before this request, so the stream is
  // still opening. The 15-byte record has to be held and written once there is space, not lost.
  request("AABBCC");
  EXPECT_TRUE(console->logged("\n🔶****** TCP/IP - StreamStatus: NSStreamStatusOpening ******\n"));
  EXPECT_TRUE(console->logged("\n🔶****** TCP/IP Waiting to Send: 15 bytes ******\n"));
  ASSERT_TRUE(waitForRecords(1));
  EXPECT_EQ(server.records()[0], fromHex("02" + kTen + "AABBCC03"));
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(console->results, std::vector<std::string>{"8A023030"});
}

TEST_F(SimulatorServerLinkTest, ASimulatorTakingFourBytesAReadReceivesTheWholeRecord) {
  // Small socket buffers on both sides: the record is taken in parts.
  net::setStreamSendBufferSize(4096);
  sim::OnlineSimulator slow(0);
  slow.setBytesPerRead(4);
  ASSERT_TRUE(slow.start());
  // The length form 83 010000 announces 0x10000 = 65536 bytes, which are 131072 hex digits. With
  // its six bytes of tag and length and the twelve of the frame, the record takes 65554 bytes, far
  // more than the 4096-byte send buffer.
  const std::string tlv = "DF01" "83010000" + std::string(2 * 0x10000, 'A');
  link->setPort(slow.port());
  link->startStreamSocket("127.0.0.1");
  link->beginTransaction();
  env.runUntilIdle();
  request(tlv);
  EXPECT_TRUE(console->loggedStarting("\n🔶****** TCP/IP Waiting to Send: ")) << "a short write";

  ASSERT_TRUE(waitForRecords(1, slow));
  EXPECT_EQ(slow.records()[0], fromHex("02" + kTen + tlv + "03"));
  ASSERT_TRUE(waitForResult());
  // The rest of a short write stays queued in the link; it must be empty once the simulator has
  // the whole record.
  EXPECT_EQ(link->unsentBytes(), 0u);
}

TEST_F(SimulatorServerLinkTest, AWriteErrorIsLoggedAndTheRecordDropped) {
  server.setCloseAfterBytes(0);
  startTransaction();
  // The peer's end has to be seen before the request goes out, so that the record is written to a
  // connection the server has already closed.
  ASSERT_TRUE(env.runUntil([&] { return console->logged(eventEntry("NSStreamEventEndEncountered")); }));
  request("AABBCC");
  // The peer's reset comes back for the first record; the resend fails.
  ASSERT_TRUE(env.runUntil([&] { return !link->oStream()->hasSpaceAvailable(); }));
  // Five seconds is the resend interval. The first write can still succeed locally, so it is the
  // resend that meets the broken connection and drops its 15 bytes.
  env.advance(5);
  EXPECT_TRUE(console->loggedStarting("\n🔶****** TCP/IP Write Error: "));
  EXPECT_TRUE(console->logged("\n🔶****** TCP/IP Unsent: 15 bytes dropped ******\n"));
  EXPECT_EQ(link->unsentBytes(), 0u);
}

TEST_F(SimulatorServerLinkTest, ANewTransactionClosesThePairStillOpen) {
  // The first transaction's answer comes late, on the old connection.
  server.setAnswerDelay(3);
  // The two transactions get different answers, 8A023035 and 8A023030, so the result tells which
  // of them it belongs to.
  server.setAnswerTlv("8A023035");
  startTransaction();
  request("AABBCC");
  ASSERT_TRUE(waitForRecords(1));
  server.setAnswerTlv("8A023030");

  // Held here because the link hands out its new stream once the next transaction has started; the
  // old one could not be checked after that.
  const auto oldInput = link->iStream();
  startTransaction();
  EXPECT_EQ(oldInput->status(), StreamStatus::Closed);
  EXPECT_TRUE(console->logged("\n🔶****** TCP/IP Close Stream ******"));
  request("CCDD");
  // Moves the clock past the time of the first answer's delay before the second is awaited, so a
  // late answer on the old connection would have its chance to slip in.
  env.advance(3);
  ASSERT_TRUE(waitForRecords(2));
  env.advance(3);
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(console->results, std::vector<std::string>{"8A023030"});
}

TEST_F(SimulatorServerLinkTest, ALone02AfterALone02IsDroppedAndAnEmptyFrameGivesAnEmptyResult) {
  // Each piece leaves only once the link has read the one before, so the
  // two lone bytes come in two reads however the machine is loaded.
  Bytes answer = fromHex("02" "02" + kTen + "8A02303003");
  server.setRawAnswer(answer);
  // The numbers are positions in the answer: cuts at 1 and 2 give pieces of 1, 1 and 15 bytes.
  server.setAnswerPiecesOnCue({1, 2});
  startTransaction();
  request("AABBCC");
  ASSERT_TRUE(waitForReads(1));
  server.sendNextPiece();
  ASSERT_TRUE(waitForReads(2));
  // The bytes received so far are held in the same field as the result. It must read 02 and not
  // 0202, since a doubled start would shift the frame by one byte and the TLV would be read from
  // the wrong place.
  EXPECT_EQ(link->tempOnlineProcessResult(), "02");
  server.sendNextPiece();
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(console->results, std::vector<std::string>{"8A023030"});

  // A twelve-byte frame: no TLV at all.
  console->results.clear();
  // Takes the raw answer away again, so the simulator goes back to framing the answer TLV, here an
  // empty one.
  server.setRawAnswer(std::nullopt);
  server.setAnswerPiecesOnCue({});
  server.setAnswerTlv("");
  startTransaction();
  request("AABBCC");
  ASSERT_TRUE(waitForResult());
  // One empty result, which is not the same as no result: the console was called once, with an
  // empty string.
  EXPECT_EQ(console->results, std::vector<std::string>{""});
}

// An answer that is no record ends the online step at once: an entry says
// so, the reader is told that no host answer came (the online result
// without TLV), and the pair closes; bytes after it only log.
TEST_F(SimulatorServerLinkTest, AnAnswerThatIsNoRecordEndsTheOnlineStepWithoutAHostAnswer) {
  struct Case {
    const char* name;
    Bytes answer;
    const char* why;
  };
  // The length form 84 FFFFFFFF promises 4294967295 bytes. Such a start is well formed and merely
  // incomplete, so the parser alone would wait for ever; the 40960 bytes sent are there to cross
  // the link's limit of 16384.
  Bytes tooLong = fromHex("02" + kTen + "8A84FFFFFFFF");
  tooLong.resize(40 * 1024, 0x30);
  const Case cases[] = {
      {"a text", {'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '4', '0', '0', '\r', '\n'}, "not a record"},
      {"a length form no record has", fromHex("02" + kTen + "8A80303003"), "not a record"},
      {"a record that never ends", tooLong, "longer than 16384 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console->entries.clear();
    console->results.clear();
    server.setRawAnswer(c.answer);
    startTransaction();
    request("AABBCC");
    ASSERT_TRUE(waitForResult());
    // An empty frame gives the same empty result, so the log entry checked next is what tells a
    // refused answer from an empty one.
    EXPECT_EQ(console->results, std::vector<std::string>{""});
    EXPECT_TRUE(console->loggedStarting(std::string("\n🔶****** TCP/IP Answer Is No Record (") + c.why + "): "));
    EXPECT_TRUE(link->isAlreadySentOnlineProcessResult());
    expectClosed();
    env.advance(30);
    EXPECT_EQ(console->results.size(), 1u) << "no resend, no second answer";
  }
}

TEST(SimulatorRecordPayload, BrokenIsWhatNoMoreBytesCanMend) {
  const std::string head = "02" + kTen;
  // True means that no further byte can make this a record: a wrong first byte, a digit that is
  // not hex, or a length form of 80 or 85. A start that is merely cut short gives false, such as
  // 8A8400, where three of four length bytes are still to come, and so does a complete record.
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"02", false},
      {"03", true},
      {"48545450", true},
      {head + "8A0230", false},
      {head + "8A80", true},
      {head + "8A85", true},
      {head + "8A8400", false},
      {head + "8A02G0", true},
      {head + "8A02303003", false},
  };
  for (const auto& [hex, broken] : cases) EXPECT_EQ(simulatorRecordIsBroken(hex), broken) << hex;
}

TEST(SimulatorRecordPayload, ReadsWholeRecordsOnly) {
  const std::string head = "02" + kTen;
  // An empty string is a whole record without TLV, while nullopt means no record could be read. In
  // 91030A0B03 the length 3 takes 0A, 0B and 03 as the value, so the closing 03 is still missing.
  // Nullopt covers both cut and malformed input; telling waiting from giving up takes
  // simulatorRecordIsBroken.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {head + "8A02303003", "8A023030"},
      {head + "03", ""},                                   // twelve bytes, no TLV
      {head + "91030A0B03", std::nullopt},                 // 0x03 inside the value
      {head + "91030A0B0303", "91030A0B03"},
      {head + "8A02303003FFFF02", "8A023030"},             // bytes after the frame
      {head + "8A0230300", std::nullopt},                  // cut inside the TLV
      {head + "8A02303003F", "8A023030"},                  // a lone digit after it
      {"02FFFFFFFFFFFFFFFFFFFF8A02303003", "8A023030"},  // the ten bytes are not looked at
      {head + "9F270180" "8A023030" "03", "9F2701808A023030"},  // two-byte tag, two objects
      {head + "9F" , std::nullopt},
      {head + "8A81023030" "03", "8A81023030"},            // long length forms
      {head + "8A8200023030" "03", "8A8200023030"},
      {head + "8A80" "03", std::nullopt},                  // no such length
      {head + "8A85000000000103", std::nullopt},
      {head + "8A8401000000" "03", std::nullopt},          // longer than what came
      {head + "8a02303003", "8a023030"},
      {head + "8A02G03003", std::nullopt},                 // not hex
      {"03" + kTen + "8A02303003", std::nullopt},          // no 0x02
      {"020000000003", std::nullopt},                      // shorter than twelve bytes
      {"", std::nullopt},
  };
  for (const auto& [hex, payload] : cases) EXPECT_EQ(simulatorRecordPayload(hex), payload) << hex;
}

}  // namespace
