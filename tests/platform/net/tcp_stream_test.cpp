/*
 * Drives a pair of input and output streams over one TCP connection, while the test plays the
 * other end itself with plain socket calls. The fixture creates the streams, gives both one
 * recording delegate and schedules them on the main run loop. A test then steps that loop and
 * compares the recorded events with stream statuses and the bytes that crossed. Opening finishes
 * while the loop runs, with the connection waiting in the listener's backlog, so the peer accepts
 * after that and before it sends, receives or closes.
 */
#include "platform/net/tcp_stream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "tests/support/orin_test.h"

namespace {

using net::StreamEvent;
using net::StreamStatus;

// A listening socket on 127.0.0.1 and the test's end of what connects to
// it. The test plays the peer with plain socket calls.
class Peer {
 public:
  Peer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays zero from the value-initialisation above, which makes bind pick a free one;
    // getsockname then reads back which.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Peer() {
    // Holds -1 before accept() and after close(), so the destructor closes the connection at most
    // once.
    if (fd_ >= 0) ::close(fd_);
    ::close(listener_);
  }

  int port() const { return port_; }
  // The connection the stream made (it waits in the backlog once the
  // stream is open).
  int accept() {
    // Blocks until a connection is in the backlog. A failure comes back as -1, which the tests
    // catch with ASSERT_GE before using the peer.
    fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd_;
  }
  // MSG_NOSIGNAL turns a write to a connection that is gone into an error return; without it
  // SIGPIPE would end the whole test process.
  void send(const std::string& bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Exactly `count` bytes (they were written already).
  std::string receive(std::size_t count) const {
    std::string out;
    char buffer[65536];
    // TCP may hand over the bytes in pieces, so it loops. The min() never asks for more than is
    // still missing, which leaves later bytes for the next call. An end or error returns what came
    // so far, and the caller's comparison then fails.
    while (out.size() < count) {
      const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - out.size()), 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Whether the stream ended the connection (without waiting).
  bool sawEnd() const {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) return false;
    char byte;
    // A readable socket has either data or an end, and a result of 0 means the end. MSG_PEEK
    // leaves a waiting byte in place for receive(); a reset gives -1 and so does not count as an
    // end.
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }
  // Ends with a reset instead of an orderly close.
  void reset() {
    // Lingering switched on with zero seconds makes the close drop the connection with a reset. It
    // has to be set before close(), which gives up the descriptor.
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close();
  }

 private:
  int listener_ = -1;
  int fd_ = -1;
  int port_ = 0;
};

// A port on which nothing listens.
int closedPort() {
  // The socket is bound to learn a free port but never listens, so a connection to that port is
  // refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct Seen {
  std::string stream;  // "in" or "out"
  StreamEvent event;
  // Lets whole event lists be compared with EXPECT_EQ and single events be found with std::find.
  bool operator==(const Seen&) const = default;
};

// GoogleTest prints mismatched events through this, for example "in:" followed by the event's
// number.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.stream << ":" << static_cast<unsigned>(seen.event);
}

class Recorder : public net::StreamDelegate {
 public:
  void handleEvent(net::Stream& stream, StreamEvent event) override {
    seen.push_back({stream.isInput() ? "in" : "out", event});
    // Once false it stays false, so one check at the end of a test covers every event before it.
    onMain = onMain && platform::RunLoop::isMainThread();
    // Runs after the event is recorded, so a hook that reads from the stream already finds it in
    // seen.
    if (onEvent) onEvent(stream, event);
  }
  bool saw(const std::string& stream, StreamEvent event) const {
    return std::find(seen.begin(), seen.end(), Seen{stream, event}) != seen.end();
  }
  std::vector<Seen> seen;
  bool onMain = true;
  std::function<void(net::Stream&, StreamEvent)> onEvent;
};

class TcpStreamTest : public OrinTest {
 protected:
  // Delegate and run loop are set before open(), so the first events have somewhere to go. The
  // casts give both list elements the one type that the braced list needs.
  net::StreamPair openPair(int port) {
    net::StreamPair pair = net::createStreamPairToHost("127.0.0.1", port);
    for (net::Stream* stream : {static_cast<net::Stream*>(pair.input.get()),
                                static_cast<net::Stream*>(pair.output.get())}) {
      stream->setDelegate(recorder);
      stream->scheduleInRunLoop(platform::RunLoop::main());
    }
    pair.input->open();
    pair.output->open();
    return pair;
  }

  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  Peer peer;
};

TEST_F(TcpStreamTest, OpensOnTheMainLoopAndCarriesBytesBothWays) {
  net::StreamPair pair = openPair(peer.port());
  EXPECT_EQ(pair.input->status(), StreamStatus::Opening);
  EXPECT_EQ(pair.output->status(), StreamStatus::Opening);
  EXPECT_TRUE(recorder->seen.empty()) << "events come from the loop";
  env.runUntilIdle();

  // The exact order is part of the check: input opens before output, and space is announced after
  // the output has opened. The input reports nothing more, as no bytes were sent.
  const std::vector<Seen> opened = {{"in", StreamEvent::OpenCompleted},
                                    {"out", StreamEvent::OpenCompleted},
                                    {"out", StreamEvent::HasSpaceAvailable}};
  EXPECT_EQ(recorder->seen, opened);
  EXPECT_TRUE(recorder->onMain);
  EXPECT_EQ(pair.input->status(), StreamStatus::Open);
  EXPECT_EQ(pair.output->status(), StreamStatus::Open);
  EXPECT_TRUE(pair.output->hasSpaceAvailable());
  EXPECT_FALSE(pair.input->hasBytesAvailable());

  ASSERT_GE(peer.accept(), 0);
  const std::string hello = "\x02hello\x03";
  EXPECT_EQ(pair.output->write(reinterpret_cast<const std::uint8_t*>(hello.data()), hello.size()),
            static_cast<std::ptrdiff_t>(hello.size()));
  EXPECT_EQ(peer.receive(hello.size()), hello);

  peer.send("world");
  // Arrival depends on the kernel, so the test waits for the event itself instead of for an idle
  // loop.
  ASSERT_TRUE(env.runUntil([&] { return recorder->saw("in", StreamEvent::HasBytesAvailable); }));
  EXPECT_TRUE(pair.input->hasBytesAvailable());
  std::uint8_t buffer[16];
  // Takes 3 of the 5 bytes and leaves "ld". With the record cleared below, the next wait can only
  // be met by a new event for those two bytes.
  const std::ptrdiff_t n = pair.input->read(buffer, 3);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "wor");
  // What is left is told again.
  recorder->seen.clear();
  ASSERT_TRUE(env.runUntil([&] { return recorder->saw("in", StreamEvent::HasBytesAvailable); }));
  ASSERT_EQ(pair.input->read(buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ld");
  EXPECT_TRUE(recorder->onMain);
}

TEST_F(TcpStreamTest, RefusedConnectionIsAnErrorOnBothStreams) {
  net::StreamPair pair = openPair(closedPort());
  env.runUntilIdle();

  const std::vector<Seen> failed = {{"in", StreamEvent::ErrorOccurred}, {"out", StreamEvent::ErrorOccurred}};
  EXPECT_EQ(recorder->seen, failed);
  for (net::Stream* stream : {static_cast<net::Stream*>(pair.input.get()),
                              static_cast<net::Stream*>(pair.output.get())}) {
    EXPECT_EQ(stream->status(), StreamStatus::Error);
    ASSERT_TRUE(stream->error().has_value());
    EXPECT_EQ(stream->error()->code, ECONNREFUSED);
  }
  // A failed stream answers -1, unlike one that is not open yet, which answers 0.
  const std::uint8_t byte = 0;
  EXPECT_EQ(pair.output->write(&byte, 1), -1);
}

TEST_F(TcpStreamTest, ThePeersEndIsEndEncounteredAndAResetAnError) {
  struct Case {
    const char* name;
    bool reset;
    StreamEvent event;
    StreamStatus status;
  };
  const Case cases[] = {
      {"orderly close", false, StreamEvent::EndEncountered, StreamStatus::AtEnd},
      {"reset", true, StreamEvent::ErrorOccurred, StreamStatus::Error},
  };
  for (const Case& c : cases) {
    // Each case ends its own connection, so each gets a fresh peer; the recorder is shared and
    // must be cleared.
    Peer own;
    recorder->seen.clear();
    net::StreamPair pair = openPair(own.port());
    env.runUntilIdle();
    ASSERT_GE(own.accept(), 0) << c.name;
    c.reset ? own.reset() : own.close();
    ASSERT_TRUE(env.runUntil([&] { return recorder->saw("in", c.event); })) << c.name;
    EXPECT_EQ(pair.input->status(), c.status) << c.name;
    EXPECT_FALSE(recorder->saw("in", StreamEvent::HasBytesAvailable)) << c.name;
    std::uint8_t buffer[4];
    // Read tells the two endings apart: 0 after an orderly close, -1 after a reset.
    EXPECT_EQ(pair.input->read(buffer, sizeof buffer), c.reset ? -1 : 0) << c.name;
  }
}

TEST_F(TcpStreamTest, BytesBeforeTheEndAreReadFirst) {
  net::StreamPair pair = openPair(peer.port());
  env.runUntilIdle();
  ASSERT_GE(peer.accept(), 0);
  peer.send("last");
  peer.close();

  std::string got;
  recorder->onEvent = [&](net::Stream& stream, StreamEvent event) {
    if (event != StreamEvent::HasBytesAvailable) return;
    // Two bytes per read make "last" take at least two events. The end must therefore be held back
    // until the data is drained, even though the peer closed before the loop ran again.
    std::uint8_t buffer[2];
    const std::ptrdiff_t n = static_cast<net::InputStream&>(stream).read(buffer, sizeof buffer);
    if (n > 0) got.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
  };
  ASSERT_TRUE(env.runUntil([&] { return recorder->saw("in", StreamEvent::EndEncountered); }));
  EXPECT_EQ(got, "last");
  EXPECT_EQ(pair.input->status(), StreamStatus::AtEnd);
  EXPECT_EQ(std::count(recorder->seen.begin(), recorder->seen.end(), Seen{"in", StreamEvent::EndEncountered}), 1);
}

TEST_F(TcpStreamTest, AFullSocketTakesPartOfAWriteThenNothingUntilItHasSpaceAgain) {
  // Set before the pair is created; a small send buffer makes the socket fill up well before the 4
  // MiB are taken.
  net::setStreamSendBufferSize(4096);
  net::StreamPair pair = openPair(peer.port());
  env.runUntilIdle();
  ASSERT_GE(peer.accept(), 0);

  // The peer reads nothing: the socket fills up.
  std::string data(4 << 20, '\0');
  // The values step by 7 and wrap at 256 (i = 37 gives 259, stored as 3), so neighbouring bytes
  // differ and a dropped or repeated byte shifts the pattern.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t taken = 0;
  for (;;) {
    const std::ptrdiff_t n = pair.output->write(bytes + taken, data.size() - taken);
    ASSERT_GE(n, 0);
    // Zero means the socket is full for now, while a negative result would be an error.
    if (n == 0) break;
    taken += static_cast<std::size_t>(n);
  }
  ASSERT_GT(taken, 0u);
  ASSERT_LT(taken, data.size()) << "a short write";

  // Space again once the peer reads: the event says so, the write goes on.
  env.runUntilIdle();
  // Events already due are delivered and dropped first, so the one awaited below must come from
  // the peer's reading.
  recorder->seen.clear();
  EXPECT_EQ(peer.receive(taken), data.substr(0, taken));
  ASSERT_TRUE(env.runUntil([&] { return recorder->saw("out", StreamEvent::HasSpaceAvailable); }));
  // Goes on at the first byte not taken. The peer has drained everything before it, so 100 bytes
  // fit whole.
  const std::ptrdiff_t more = pair.output->write(bytes + taken, 100);
  EXPECT_EQ(more, 100);
  EXPECT_EQ(peer.receive(100), data.substr(taken, 100));
}

TEST_F(TcpStreamTest, AStreamNotYetOpenTakesNothingAndAClosedOneFails) {
  net::StreamPair pair = net::createStreamPairToHost("127.0.0.1", peer.port());
  const std::uint8_t byte = 0x02;
  std::uint8_t buffer[4];
  EXPECT_EQ(pair.output->write(&byte, 1), 0) << "not open";
  EXPECT_EQ(pair.input->read(buffer, sizeof buffer), -1) << "not open";
  pair.input->open();
  pair.output->open();
  // The loop has not run since open(), so the stream is still opening and the byte is not taken.
  EXPECT_EQ(pair.output->write(&byte, 1), 0) << "opening";
  pair.output->close();
  pair.input->close();
  EXPECT_EQ(pair.output->status(), StreamStatus::Closed);
  EXPECT_EQ(pair.output->write(&byte, 1), -1) << "closed";
  EXPECT_EQ(pair.input->read(buffer, sizeof buffer), -1) << "closed";
}

TEST_F(TcpStreamTest, TheSocketClosesWithTheStreamsOnlyWhenTheyAreToldSo) {
  for (bool closeSocket : {true, false}) {
    Peer own;
    net::StreamPair pair = openPair(own.port());
    pair.input->setShouldCloseNativeSocket(closeSocket);
    pair.output->setShouldCloseNativeSocket(closeSocket);
    env.runUntilIdle();
    ASSERT_GE(own.accept(), 0);
    pair.input->close();
    // Both streams share one socket, so closing the input alone must not end the connection.
    EXPECT_FALSE(own.sawEnd()) << "the output stream still uses it";
    pair.output->close();
    if (closeSocket) {
      EXPECT_TRUE(env.runUntil([&] { return own.sawEnd(); }, 5));
    } else {
      EXPECT_FALSE(own.sawEnd());
      // With the flag off, close() leaves the socket open; dropping the stream objects is what
      // finally ends it.
      pair = {};
      EXPECT_TRUE(env.runUntil([&] { return own.sawEnd(); }, 5)) << "gone with the streams";
    }
  }
}

TEST_F(TcpStreamTest, NoEventReachesTheDelegateAfterClose) {
  net::StreamPair pair = openPair(peer.port());
  env.runUntilIdle();
  ASSERT_GE(peer.accept(), 0);
  peer.send("late");
  // The bytes are left unread on purpose, so an event would still be due if close() did not
  // silence the streams.
  ASSERT_TRUE(env.runUntil([&] { return pair.input->hasBytesAvailable(); }));
  pair.input->close();
  pair.output->close();
  recorder->seen.clear();
  peer.close();
  env.runUntilIdle();
  EXPECT_TRUE(recorder->seen.empty());
}

// Covers one cause on each stream: the input is scheduled but its delegate is destroyed, the
// output has a live delegate but no run loop. Both must still open.
TEST_F(TcpStreamTest, AnUnscheduledStreamOrAGoneDelegateHearsNothing) {
  net::StreamPair pair = net::createStreamPairToHost("127.0.0.1", peer.port());
  auto gone = std::make_shared<Recorder>();
  pair.input->setDelegate(gone);
  pair.input->scheduleInRunLoop(platform::RunLoop::main());
  gone.reset();
  pair.output->setDelegate(recorder);
  pair.input->open();
  pair.output->open();
  env.runUntilIdle();
  EXPECT_EQ(pair.input->status(), StreamStatus::Open);
  EXPECT_EQ(pair.output->status(), StreamStatus::Open);
  EXPECT_TRUE(recorder->seen.empty());
}

TEST_F(TcpStreamTest, APortOutsideTheRangeMakesNoStreams) {
  // Values on both sides of the valid range 1 to 65535; the result is a pair of null pointers, not
  // streams that fail later.
  for (int port : {0, -1, 65536}) {
    net::StreamPair pair = net::createStreamPairToHost("127.0.0.1", port);
    EXPECT_EQ(pair.input, nullptr) << port;
    EXPECT_EQ(pair.output, nullptr) << port;
  }
}

}  // namespace
