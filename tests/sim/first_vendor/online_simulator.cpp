/*
 * Runs a TCP server on the loopback address that cuts records out of the bytes it receives, keeps
 * them and answers them as the test has set. One thread does the socket work: it polls, accepts,
 * reads into a buffer per connection, scans that for whole records and sends the answers. The
 * setters change settings under a shared lock, and the thread copies them when it needs them. An
 * answer waiting for its delay, a cue or room to send holds up the other connections too. Stopping
 * wakes the thread from any of these waits and joins it before the sockets are closed.
 */
#include "tests/sim/first_vendor/online_simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/foundation/condition.h"

namespace sim {

namespace {

constexpr std::size_t kReadChunk = 4096;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Pairs of hex digits; anything else is skipped.
OnlineSimulator::Bytes fromHex(std::string_view hex) {
  OnlineSimulator::Bytes out;
  // The first digit of a pair waits here, -1 when there is none. Separators may stand even inside
  // a pair, and a last odd digit is dropped.
  int high = -1;
  for (char c : hex) {
    const int digit = hexDigit(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>((high << 4) | digit));
      high = -1;
    }
  }
  return out;
}

// How the front of a receive buffer reads as a record.
struct Scan {
  // Incomplete leaves the buffer as it is until more bytes come, Whole gives the length to cut
  // off, and Broken makes serve() skip to the next 0x02.
  enum Kind { Incomplete, Whole, Broken };
  Scan(Kind kind = Incomplete, std::size_t length = 0) : kind(kind), length(length) {}
  Kind kind;
  std::size_t length;  // of a whole record
};

// Data that is no proper TLV (a test request such as AA BB CC) ends at the
// first 0x03 after the head.
Scan firstEnd(const OnlineSimulator::Bytes& b) {
  // The caller has checked for at least 12 bytes, so the search starts inside the buffer. With AA
  // BB CC 03 after the head, BB would announce 59 length bytes, so the scan comes here, finds 0x03
  // at index 14 and returns 15.
  const auto end = std::find(b.begin() + 11, b.end(), std::uint8_t{0x03});
  if (end == b.end()) return {};
  return {Scan::Whole, static_cast<std::size_t>(end - b.begin()) + 1};
}

// 0x02, ten bytes, TLV objects (tags of one or more bytes, lengths in one
// byte or in 0x81 to 0x84 and that many bytes), then 0x03.
Scan scanRecord(const OnlineSimulator::Bytes& b) {
  if (b.empty()) return {};
  if (b[0] != 0x02) return {Scan::Broken};
  // The shortest record is the 11-byte head and the closing 0x03.
  if (b.size() < 12) return {};
  std::size_t at = 11;
  for (;;) {
    if (at >= b.size()) return {};
    // Only a 0x03 where a tag would start ends the record; one inside a value is stepped over by
    // its length.
    if (b[at] == 0x03) return {Scan::Whole, at + 1};
    std::size_t p = at;
    // Five low bits set mean that the tag goes on, up to and including the first byte without
    // 0x80: in 9F 1A, the 1A is the last.
    if ((b[p++] & 0x1F) == 0x1F) {
      while (p < b.size() && (b[p] & 0x80)) ++p;
      if (p >= b.size()) return {};
      ++p;
    }
    if (p >= b.size()) return {};
    const std::uint8_t first = b[p++];
    std::size_t length = first;
    if (first & 0x80) {
      // The low bits count the length bytes: 82 01 00 gives two bytes and a length of 256. A count
      // of 0 or above 4 is taken as data that is not TLV.
      const std::size_t count = first & 0x7F;
      if (count == 0 || count > 4) return firstEnd(b);
      if (b.size() - p < count) return {};
      length = 0;
      for (std::size_t i = 0; i < count; ++i) length = (length << 8) | b[p++];
    }
    // Comparing with what is left, not adding the length to p first, keeps a huge length from
    // overflowing.
    if (b.size() - p < length) return {};
    at = p + length;
  }
}

}  // namespace

struct OnlineSimulator::Impl {
  struct Connection {
    explicit Connection(int fd) : fd(fd) {}
    int fd;
    Bytes buffer;
    // Counts what the connection has ever delivered, so cutting records out of the buffer does not
    // lower it.
    std::size_t received = 0;
  };

  explicit Impl(int port) : requestedPort(port) {}

  // Guarded by `lock` (a Condition, so that waits run on the one clock).
  mutable platform::Condition lock;
  bool stopping = false;
  std::string answerHex{kApprove};
  std::optional<Bytes> rawAnswer;
  bool noAnswer = false;
  platform::TimeInterval delay = 0;
  std::vector<std::size_t> splits;
  std::size_t cues = 0;  // pieces the test let go that have not left yet
  Bytes trailing;
  std::size_t bytesPerRead = 0;
  std::optional<std::size_t> closeAfter;
  std::vector<Bytes> records;
  std::size_t accepted = 0;
  std::size_t open = 0;
  std::size_t answers = 0;

  const int requestedPort;
  int boundPort = 0;
  int listener = -1;
  // An eventfd that stop() writes and nobody reads: once signalled it stays readable and ends
  // every later poll as well.
  int wake = -1;
  std::thread thread;
  std::vector<Connection> connections;  // the thread's

  bool listen() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return false;
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Read once here, so a small receive buffer needs setBytesPerRead() before start(). A later
    // change only alters how much each recv() asks for.
    std::size_t perRead = 0;
    {
      std::lock_guard guard(lock);
      perRead = bytesPerRead;
    }
    if (perRead > 0) {
      // The smallest receive buffer: the sender's bytes wait on its side.
      const int size = 1;
      ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(requestedPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
      ::close(listener);
      listener = -1;
      return false;
    }
    // With a requested port of 0 the system picks one, and it is read back here for port().
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    return true;
  }

  bool stopped() const {
    std::lock_guard guard(lock);
    return stopping;
  }

  void closeConnection(std::size_t index) {
    ::close(connections[index].fd);
    // Later connections move down one index, and references into the vector no longer hold, so
    // callers return or stop using them after this.
    connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(index));
    std::lock_guard guard(lock);
    --open;
  }

  void run() {
    pthread_setname_np(pthread_self(), "sim.online");
    std::vector<pollfd> fds;
    while (!stopped()) {
      // Rebuilt each round: slot 0 is the wake signal, slot 1 the listener, and slot i the
      // connection i - 2. A connection accepted in this round is appended behind these and waits
      // for the next poll.
      fds.assign({{wake, POLLIN, 0}, {listener, POLLIN, 0}});
      for (const auto& c : connections) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (stopped()) return;
      if (fds[1].revents & POLLIN) accept();
      // Newest first, so that closing one keeps the others' indexes.
      for (std::size_t i = fds.size(); i-- > 2;) {
        // Any event counts, not just readable data: on a hang-up or an error recv() returns 0 or
        // less and the connection is closed.
        if (fds[i].revents) serve(i - 2);
      }
    }
  }

  void accept() {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    std::optional<std::size_t> closeAt;
    {
      std::lock_guard guard(lock);
      ++accepted;
      ++open;
      closeAt = closeAfter;
    }
    connections.emplace_back(fd);
    // A limit of 0 has to act here, because serve() checks it only after bytes have arrived.
    if (closeAt && *closeAt == 0) closeConnection(connections.size() - 1);
  }

  void serve(std::size_t index) {
    std::size_t perRead = 0;
    std::optional<std::size_t> closeAt;
    {
      std::lock_guard guard(lock);
      perRead = bytesPerRead;
      closeAt = closeAfter;
    }
    std::uint8_t chunk[kReadChunk];
    const std::size_t want = perRead > 0 ? std::min(perRead, kReadChunk) : kReadChunk;
    const ssize_t n = ::recv(connections[index].fd, chunk, want, 0);
    if (n <= 0) {
      closeConnection(index);
      return;
    }
    Connection& c = connections[index];
    c.buffer.insert(c.buffer.end(), chunk, chunk + n);
    c.received += static_cast<std::size_t>(n);
    // Checked before the scan, so a record completed by the read that reaches the limit is neither
    // kept nor answered. With a limit of 20, a single read of 25 bytes closes the connection
    // whatever it holds.
    if (closeAt && c.received >= *closeAt) {
      closeConnection(index);
      return;
    }
    // One read may bring several records; they are answered in order, and an unfinished rest stays
    // in the buffer.
    for (;;) {
      const Scan scan = scanRecord(c.buffer);
      if (scan.kind == Scan::Incomplete) break;
      if (scan.kind == Scan::Broken) {
        // Not a record: look for the next start.
        auto next = std::find(c.buffer.begin() + 1, c.buffer.end(), std::uint8_t{0x02});
        // Without another 0x02 the whole buffer goes, and the empty buffer then scans as
        // Incomplete, which ends the loop.
        c.buffer.erase(c.buffer.begin(), next);
        continue;
      }
      Bytes record(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(scan.length));
      c.buffer.erase(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(scan.length));
      if (!answer(c.fd, std::move(record))) {
        closeConnection(index);
        return;
      }
    }
  }

  // Keeps the record and answers it as told; false when the connection
  // broke or the simulator stops.
  bool answer(int fd, Bytes record) {
    Bytes out;
    std::vector<std::size_t> cuts;
    platform::TimeInterval due = 0;
    {
      std::unique_lock guard(lock);
      // The answer's time counts from here, before the record shows in
      // records(): a test that saw it and then moves the clock moves it
      // past this instant.
      due = platform::Clock::current().now() + delay;
      records.push_back(std::move(record));
      // The record is kept and the connection stays open, but no answer is counted.
      if (noAnswer) return true;
      // The answer is put together before the wait, so settings changed during the delay apply
      // only to later records.
      out = rawAnswer ? *rawAnswer : frame(answerHex);
      out.insert(out.end(), trailing.begin(), trailing.end());
      cuts = splits;
      if (!waitUntil(guard, due)) return false;
    }
    std::sort(cuts.begin(), cuts.end());
    std::size_t from = 0;
    // Added after sorting so that the rest is always sent. For 20 bytes and offsets 8, 8 and 50,
    // the pieces are 0 to 8 and 8 to 20: the repeated 8 is skipped, 50 is cut to 20, and the final
    // 20 has nothing left to send.
    cuts.push_back(out.size());
    for (std::size_t cut : cuts) {
      cut = std::min(cut, out.size());
      if (cut <= from) continue;
      if (!sendAll(fd, out.data() + from, cut - from)) return false;
      from = cut;
      // Each piece but the last is followed by a wait for a cue, so the first leaves without one.
      if (from < out.size()) {
        std::unique_lock guard(lock);
        while (!stopping && cues == 0) lock.wait();
        if (stopping) return false;
        --cues;
      }
    }
    std::lock_guard guard(lock);
    ++answers;
    return true;
  }

  // With the lock held: until the clock reaches `due`; false when the
  // simulator stops first.
  bool waitUntil(std::unique_lock<platform::Condition>& guard, platform::TimeInterval due) {
    (void)guard;
    while (!stopping && platform::Clock::current().now() < due) lock.waitUntil(due);
    return !stopping;
  }

  // Writes every byte, waiting for room as long as the simulator runs.
  bool sendAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      // MSG_DONTWAIT turns a full send buffer into an error code, so that the wait happens in the
      // poll below, which stop() can end. MSG_NOSIGNAL makes a closed peer an error too, instead
      // of a SIGPIPE that would end the process.
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (stopped()) return false;
        continue;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
};

OnlineSimulator::OnlineSimulator(int port) : impl_(std::make_unique<Impl>(port)) {}

OnlineSimulator::~OnlineSimulator() { stop(); }

bool OnlineSimulator::start() {
  // A second call while running changes nothing. After stop() it may be called again; the records
  // and counts so far are kept.
  if (impl_->thread.joinable()) return true;
  if (!impl_->listen()) return false;
  impl_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  {
    std::lock_guard guard(impl_->lock);
    impl_->stopping = false;
  }
  // The thread holds a plain pointer to the Impl, which is sound because the destructor stops and
  // joins it before the Impl goes.
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
  return true;
}

void OnlineSimulator::stop() {
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard guard(impl_->lock);
    // Set before the wake-ups below, since a woken wait looks at this flag to decide whether to go
    // on. The broadcast reaches waits on the lock, the eventfd those in poll().
    impl_->stopping = true;
  }
  impl_->lock.broadcast();
  const std::uint64_t one = 1;
  if (::write(impl_->wake, &one, sizeof one) < 0) {
    // Already signalled.
  }
  // Only after the join may this thread touch the connections, which the server thread uses
  // without the lock.
  impl_->thread.join();
  while (!impl_->connections.empty()) impl_->closeConnection(impl_->connections.size() - 1);
  ::close(impl_->listener);
  impl_->listener = -1;
  ::close(impl_->wake);
  impl_->wake = -1;
}

bool OnlineSimulator::isRunning() const { return impl_->thread.joinable(); }

// The bound port is still reported after stop(); before the first successful start it is the
// requested one.
int OnlineSimulator::port() const { return impl_->boundPort ? impl_->boundPort : impl_->requestedPort; }

void OnlineSimulator::setAnswerTlv(std::string hex) {
  std::lock_guard guard(impl_->lock);
  impl_->answerHex = std::move(hex);
}

void OnlineSimulator::setRawAnswer(std::optional<Bytes> bytes) {
  std::lock_guard guard(impl_->lock);
  impl_->rawAnswer = std::move(bytes);
}

void OnlineSimulator::setNoAnswer(bool noAnswer) {
  std::lock_guard guard(impl_->lock);
  impl_->noAnswer = noAnswer;
}

void OnlineSimulator::setAnswerDelay(platform::TimeInterval seconds) {
  std::lock_guard guard(impl_->lock);
  impl_->delay = seconds;
}

void OnlineSimulator::setAnswerPiecesOnCue(std::vector<std::size_t> offsets) {
  std::lock_guard guard(impl_->lock);
  impl_->splits = std::move(offsets);
  // Cues left over from an earlier setting would let the new pieces go too soon.
  impl_->cues = 0;
}

void OnlineSimulator::sendNextPiece() {
  std::lock_guard guard(impl_->lock);
  // Counted, so a cue given before the thread starts to wait is not lost.
  ++impl_->cues;
  impl_->lock.broadcast();
}

void OnlineSimulator::setTrailingBytes(Bytes bytes) {
  std::lock_guard guard(impl_->lock);
  impl_->trailing = std::move(bytes);
}

void OnlineSimulator::setBytesPerRead(std::size_t bytes) {
  std::lock_guard guard(impl_->lock);
  impl_->bytesPerRead = bytes;
}

void OnlineSimulator::setCloseAfterBytes(std::optional<std::size_t> bytes) {
  std::lock_guard guard(impl_->lock);
  impl_->closeAfter = bytes;
}

std::vector<OnlineSimulator::Bytes> OnlineSimulator::records() const {
  std::lock_guard guard(impl_->lock);
  return impl_->records;
}

std::size_t OnlineSimulator::connectionsAccepted() const {
  std::lock_guard guard(impl_->lock);
  return impl_->accepted;
}

std::size_t OnlineSimulator::openConnections() const {
  std::lock_guard guard(impl_->lock);
  return impl_->open;
}

std::size_t OnlineSimulator::answersSent() const {
  std::lock_guard guard(impl_->lock);
  return impl_->answers;
}

OnlineSimulator::Bytes OnlineSimulator::frame(std::string_view tlvHex) {
  // The 0x02 and ten zero bytes form the head that scanRecord() expects. For "AA BB CC" the frame
  // is 11 + 3 + 1 = 15 bytes long.
  Bytes out(11, 0x00);
  out[0] = 0x02;
  const Bytes tlv = fromHex(tlvHex);
  out.insert(out.end(), tlv.begin(), tlv.end());
  out.push_back(0x03);
  return out;
}

}  // namespace sim
