/*
 * Gives a host and port as a pair of streams, one for input and one for output, over a single
 * non-blocking TCP socket. The first open() starts a worker thread that connects and then polls;
 * it posts reports to the run loop, where Connection::handle() changes the streams' status and
 * calls their delegates. Reading and writing happen directly on the caller's side, and each
 * successful call arms the next readiness event. Both streams own the Connection, which refers
 * back to them weakly. Loop and worker share only Io, whose mutex guards the flags. The socket
 * closes once the worker has been stopped and joined.
 */
#include "platform/net/tcp_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/foundation/activity.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"

namespace net {

namespace detail {

// What the socket's worker tells the loop.
enum class Notice { Connected, ConnectFailed, Readable, ReadEnd, ReadError, Writable, WriteError };

// One message from worker to loop. For Connected, code carries the socket's descriptor; for
// failures it is an errno value, or 0 when a name lookup failed without one.
struct Report {
  Report(Notice notice = Notice::ConnectFailed, int code = 0, std::string text = {})
      : notice(notice), code(code), text(std::move(text)) {}
  Notice notice;
  int code;
  std::string text;
};

namespace {

// 0 leaves the system's own size. Read when a pair is made, so a change does not reach existing
// pairs.
std::atomic<int> gSendBufferSize{0};

std::string errorText(int code) { return std::strerror(code); }

// Peeks at the socket that poll() called readable: bytes, the peer's end or
// an error; nothing when it was not readable after all.
std::optional<Report> readReport(int fd) {
  char byte = 0;
  // MSG_PEEK leaves the byte in the socket for InputStream::read().
  const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return Report{Notice::Readable};
  if (n == 0) return Report{Notice::ReadEnd};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
  return Report{Notice::ReadError, errno, errorText(errno)};
}

// Turns poll() flags into a report. A hang-up without POLLERR counts as Writable, and the next
// send() then brings out the error.
Report writeReport(int fd, short revents) {
  if (revents & POLLERR) {
    int code = 0;
    socklen_t length = sizeof code;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length);
    // SO_ERROR is cleared by reading it, so it may be 0 here although poll() saw an error; EPIPE
    // keeps the report from carrying "no error".
    if (code == 0) code = EPIPE;
    return Report{Notice::WriteError, code, errorText(code)};
  }
  return Report{Notice::Writable};
}

void drain(int wakeFd) {
  std::uint64_t count = 0;
  // A read sets the eventfd's counter back to 0; the next one fails because the descriptor is
  // non-blocking, which ends the loop.
  while (::read(wakeFd, &count, sizeof count) > 0) {
  }
}

}  // namespace

// What the socket's worker thread shares with the loop.
struct Io {
  std::mutex mutex;
  // Guarded by mutex.
  bool stop = false;
  // One-shot requests: the loop sets them, and the worker clears each one as it reports, so an
  // event is not repeated until it is armed again.
  bool wantRead = false;
  bool wantWrite = false;
  // From here on shut() closes it; until it is stored, the worker must close the socket itself.
  int fd = -1;  // the connected socket, once the worker has one
  // Set before the worker starts, closed after it ended.
  int wake = -1;
  // Set before the worker starts and not changed later, so it is called without needing the mutex.
  std::function<void(Report)> post;  // to the loop; callable from any thread

  void wakeWorker() const {
    const std::uint64_t one = 1;
    if (wake >= 0 && ::write(wake, &one, sizeof one) < 0) {
      // The counter is full: a wake is pending anyway.
    }
  }
};

namespace {

// Connects to the first address of `host` that answers.
int connectTo(Io& io, const std::string& host, int port, int sendBuffer, Report& failure) {
  // Returns a connected descriptor that the caller owns, or -1. After a stop it also returns -1,
  // but failure then holds no meaningful outcome, so the caller has to check stop first.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int looked = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (looked != 0) {
    // Only EAI_SYSTEM leaves its cause in errno; other lookup errors have their own numbering, so
    // just their text is passed on.
    const int code = looked == EAI_SYSTEM ? errno : 0;
    failure = {Notice::ConnectFailed, code, ::gai_strerror(looked)};
    return -1;
  }
  int fd = -1;
  // Stands if the list holds no address; otherwise the last address that failed sets the text.
  failure = {Notice::ConnectFailed, EHOSTUNREACH, errorText(EHOSTUNREACH)};
  for (addrinfo* at = found; at; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      failure = {Notice::ConnectFailed, errno, errorText(errno)};
      continue;
    }
    if (sendBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    int code = 0;
    if (::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      code = errno;
      // A non-blocking connect goes on in the background. The wait has no time limit but also
      // watches the wake descriptor, so shut() can interrupt it.
      while (code == EINPROGRESS || code == EINTR) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {io.wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
          code = errno;
          break;
        }
        if (fds[1].revents) {
          drain(io.wake);
          // A wake without stop is ignored and the wait goes on.
          std::lock_guard lock(io.mutex);
          if (io.stop) {
            ::close(fd);
            ::freeaddrinfo(found);
            return -1;
          }
        }
        if (fds[0].revents) {
          // POLLOUT only says that the attempt is over. SO_ERROR tells how: 0 ends the loop as
          // connected, ECONNREFUSED for example moves on to the next address.
          socklen_t length = sizeof code;
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length);
        }
      }
    }
    if (code == 0) break;
    failure = {Notice::ConnectFailed, code, errorText(code)};
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

// The worker: connects, then waits for what the loop asked to hear of.
void runWorker(std::shared_ptr<Io> io, std::string host, int port, int sendBuffer,
               platform::Activity activity) {
  pthread_setname_np(pthread_self(), "net.stream");
  Report failure;
  const int fd = connectTo(*io, host, port, sendBuffer, failure);
  {
    std::lock_guard lock(io->mutex);
    // The pair was shut during the connect. The socket is not yet in io->fd, so nobody else would
    // close it, and no outcome is posted.
    if (io->stop) {
      if (fd >= 0) ::close(fd);
      return;
    }
    io->fd = fd;
  }
  io->post(fd >= 0 ? Report{Notice::Connected, fd, {}} : failure);
  // Ends only now that the outcome is posted.
  activity.end();
  if (fd < 0) return;

  for (;;) {
    // poll() skips an entry whose descriptor is -1, so by default just the wake descriptor is
    // watched. Both entries are rebuilt on each round because the wanted events change.
    pollfd fds[2] = {{io->wake, POLLIN, 0}, {-1, 0, 0}};
    {
      std::lock_guard lock(io->mutex);
      if (io->stop) return;
      const short events =
          static_cast<short>((io->wantRead ? POLLIN : 0) | (io->wantWrite ? POLLOUT : 0));
      // Nothing asked: the socket stays out of the poll (a peer's hang-up
      // would wake it again and again).
      if (events) fds[1] = {fd, events, 0};
    }
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents) drain(io->wake);
    std::vector<Report> reports;
    {
      std::lock_guard lock(io->mutex);
      // Checked again, since shut() may have run during the poll.
      if (io->stop) return;
      const short revents = fds[1].revents;
      // The flag is tested again because disarm() may have cleared it during the poll. Hang-up and
      // error count as readable, so that readReport() can tell the end from a failure.
      if (io->wantRead && (revents & (POLLIN | POLLHUP | POLLERR))) {
        // With nothing to report the flag stays set, and the next round polls again.
        if (auto report = readReport(fd)) {
          io->wantRead = false;
          reports.push_back(std::move(*report));
        }
      }
      if (io->wantWrite && (revents & (POLLOUT | POLLHUP | POLLERR))) {
        io->wantWrite = false;
        reports.push_back(writeReport(fd, revents));
      }
    }
    // Posted after the mutex is released, so the loop's thread is not held up by it.
    for (auto& report : reports) io->post(std::move(report));
  }
}

}  // namespace

// The state of one pair, on its loop's thread; the worker reaches it only
// through tasks posted to that loop.
struct Connection : std::enable_shared_from_this<Connection> {
  // Idle until the first open(), then Connecting, then Connected or Failed. shut() leads to Closed
  // from each phase but Idle.
  enum class Phase { Idle, Connecting, Connected, Failed, Closed };

  Connection(std::string host, int port, int sendBuffer)
      : host(std::move(host)), port(port), sendBuffer(sendBuffer) {}
  ~Connection() { shut(); }

  static StreamPair makePair(const std::string& host, int port) {
    auto connection = std::make_shared<Connection>(host, port, gSendBufferSize.load());
    StreamPair pair;
    pair.input.reset(new InputStream(connection));
    pair.output.reset(new OutputStream(connection));
    // Weak references: the streams own the Connection, and strong ones back would keep all three
    // alive for good.
    connection->input = pair.input;
    connection->output = pair.output;
    return pair;
  }

  // The strong references keep the streams alive while their delegates run, even if a delegate
  // drops the pair.
  std::vector<std::shared_ptr<Stream>> streams() const {
    std::vector<std::shared_ptr<Stream>> out;
    if (auto in = input.lock()) out.push_back(std::move(in));
    if (auto outStream = output.lock()) out.push_back(std::move(outStream));
    return out;
  }

  void start(std::shared_ptr<platform::RunLoop> runLoop) {
    loop = std::move(runLoop);
    phase = Phase::Connecting;
    // The wake descriptor and post must be in place before the thread starts, as the worker uses
    // both without checking.
    io->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::weak_ptr<Connection> weak = shared_from_this();
    std::weak_ptr<platform::RunLoop> weakLoop = loop;
    // Holds both weakly: a queued report must not keep the Connection alive, and reports are
    // dropped once the loop is gone.
    io->post = [weak, weakLoop](Report report) {
      auto target = weakLoop.lock();
      if (!target) return;
      target->perform([weak, report = std::move(report)] {
        if (auto connection = weak.lock()) connection->handle(report);
      });
    };
    worker = std::thread(runWorker, io, host, port, sendBuffer, platform::Activity());
  }

  // A stream opened after the outcome of the connection is known hears of
  // it as the first ones did, from the loop.
  void reportAgain() {
    // Idle and Connecting need nothing here: while connecting, the outcome still to come reaches
    // both streams.
    if (phase == Phase::Connected) {
      io->post(Report{Notice::Connected, fd, {}});
    } else if (phase == Phase::Failed) {
      io->post(failure);
    } else if (phase == Phase::Closed) {
      io->post(Report{Notice::ConnectFailed, EBADF, "the socket is closed"});
    }
  }

  void handle(const Report& report) {
    switch (report.notice) {
      case Notice::Connected:
        // A repeat from reportAgain() finds the phase already Connected and leaves fd alone.
        if (phase == Phase::Connecting) {
          phase = Phase::Connected;
          fd = report.code;
        }
        // The pair may have been shut while this report was queued; its descriptor is then closed
        // and must not be used.
        if (phase != Phase::Connected) return;
        for (auto& stream : streams()) {
          if (stream->status_ != StreamStatus::Opening) continue;
          stream->status_ = StreamStatus::Open;
          stream->deliver(StreamEvent::OpenCompleted);
        }
        // The status is read anew, because a delegate may have closed its stream during the
        // delivery above.
        if (auto in = input.lock(); in && in->status_ == StreamStatus::Open) armRead();
        if (auto out = output.lock(); out && out->status_ == StreamStatus::Open) armWrite();
        return;
      case Notice::ConnectFailed:
        if (phase == Phase::Connecting) {
          phase = Phase::Failed;
          // Kept for a stream opened later, which gets it through reportAgain().
          failure = report;
        }
        for (auto& stream : streams()) {
          if (stream->status_ != StreamStatus::Opening) continue;
          stream->status_ = StreamStatus::Error;
          stream->error_ = StreamError{report.code, report.text};
          stream->deliver(StreamEvent::ErrorOccurred);
        }
        return;
      case Notice::Readable:
      case Notice::ReadEnd:
      case Notice::ReadError: {
        auto in = input.lock();
        // Drops a report that was queued before the stream closed, failed or reached its end.
        if (!in || in->status_ != StreamStatus::Open) return;
        if (report.notice == Notice::Readable) {
          in->deliver(StreamEvent::HasBytesAvailable);
        } else if (report.notice == Notice::ReadEnd) {
          in->status_ = StreamStatus::AtEnd;
          in->deliver(StreamEvent::EndEncountered);
        } else {
          in->status_ = StreamStatus::Error;
          in->error_ = StreamError{report.code, report.text};
          in->deliver(StreamEvent::ErrorOccurred);
        }
        return;
      }
      case Notice::Writable:
      case Notice::WriteError: {
        auto out = output.lock();
        if (!out || out->status_ != StreamStatus::Open) return;
        if (report.notice == Notice::Writable) {
          out->deliver(StreamEvent::HasSpaceAvailable);
        } else {
          out->status_ = StreamStatus::Error;
          out->error_ = StreamError{report.code, report.text};
          out->deliver(StreamEvent::ErrorOccurred);
        }
        return;
      }
    }
  }

  // Asks to hear when the socket has bytes (or the end) to read. Said at
  // once when it has them now, else by the worker when they come.
  void armRead() {
    if (phase != Phase::Connected || fd < 0) return;
    std::lock_guard lock(io->mutex);
    // The worker is already waiting for it; asking twice would add nothing.
    if (io->wantRead) return;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) > 0) {
      // When the peek finds nothing after all, the code falls through and leaves the wait to the
      // worker.
      if (auto report = readReport(fd)) {
        io->post(std::move(*report));
        return;
      }
    }
    io->wantRead = true;
    // The worker may be in a poll() without the socket; the wake makes it rebuild its list with
    // the new flag.
    io->wakeWorker();
  }

  void armWrite() {
    if (phase != Phase::Connected || fd < 0) return;
    std::lock_guard lock(io->mutex);
    if (io->wantWrite) return;
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, 0) > 0) {
      io->post(writeReport(fd, ready.revents));
      return;
    }
    io->wantWrite = true;
    io->wakeWorker();
  }

  // Needs no wake: the worker tests the flag again after its poll, and handle() drops reports for
  // a stream that is no longer open.
  void disarm(bool forInput) {
    std::lock_guard lock(io->mutex);
    (forInput ? io->wantRead : io->wantWrite) = false;
  }

  // A task on the loop that hands `event` to the stream if it still has
  // `status` then.
  void postDelivery(bool toInput, StreamEvent event, StreamStatus status) {
    if (!loop) return;
    // Going through the loop keeps the delegate from being called inside the read() or write()
    // that found the event.
    std::weak_ptr<Connection> weak = shared_from_this();
    loop->perform([weak, toInput, event, status] {
      auto connection = weak.lock();
      if (!connection) return;
      std::shared_ptr<Stream> stream =
          toInput ? std::shared_ptr<Stream>(connection->input.lock()) : connection->output.lock();
      if (stream && stream->status_ == status) stream->deliver(event);
    });
  }

  // The pair is done with the socket: the worker ends, the socket closes.
  void shut() {
    {
      std::lock_guard lock(io->mutex);
      io->stop = true;
    }
    io->wakeWorker();
    // Joined before anything is closed, because the worker still polls both descriptors and a
    // closed number could be reused for another file.
    if (worker.joinable()) worker.join();
    if (io->fd >= 0) ::close(io->fd);
    io->fd = -1;
    if (io->wake >= 0) ::close(io->wake);
    io->wake = -1;
    fd = -1;
    if (phase != Phase::Idle) phase = Phase::Closed;
  }

  const std::string host;
  const int port;
  const int sendBuffer;
  std::weak_ptr<InputStream> input;
  std::weak_ptr<OutputStream> output;
  Phase phase = Phase::Idle;
  Report failure;
  int fd = -1;  // the loop's copy, once connected
  std::shared_ptr<platform::RunLoop> loop;
  std::shared_ptr<Io> io = std::make_shared<Io>();
  std::thread worker;
};

}  // namespace detail

using detail::Connection;

Stream::Stream(std::shared_ptr<Connection> connection, bool input)
    : connection_(std::move(connection)), input_(input) {}

Stream::~Stream() = default;

// The loop of the stream opened first serves the whole pair; a null loop turns delivery off.
void Stream::scheduleInRunLoop(std::shared_ptr<platform::RunLoop> loop) {
  loop_ = std::move(loop);
  scheduled_ = loop_ != nullptr;
}

// Events are no longer delivered, though the status still follows the socket.
void Stream::removeFromRunLoop() { scheduled_ = false; }

void Stream::open() {
  if (status_ != StreamStatus::NotOpen) return;
  status_ = StreamStatus::Opening;
  Connection& connection = *connection_;
  if (connection.phase == Connection::Phase::Idle) {
    // Without a scheduled loop, the reports go to the loop of the calling thread.
    connection.start(loop_ ? loop_ : platform::RunLoop::current());
  } else {
    connection.reportAgain();
  }
}

void Stream::close() {
  if (status_ == StreamStatus::Closed) return;
  const bool wasOpened = status_ != StreamStatus::NotOpen;
  // Set before the scan below, so that this stream itself counts as closed.
  status_ = StreamStatus::Closed;
  Connection& connection = *connection_;
  connection.disarm(input_);
  if (!wasOpened || !shouldCloseSocket_) return;
  for (const auto& stream : connection.streams()) {
    const StreamStatus status = stream->status_;
    // The other stream still uses the socket; AtEnd and Error count as in use until it is closed.
    // One that was never opened does not, and opening it later fails with EBADF.
    if (status != StreamStatus::NotOpen && status != StreamStatus::Closed) return;
  }
  connection.shut();
}

void Stream::fail(int code, std::string text) {
  status_ = StreamStatus::Error;
  error_ = StreamError{code, std::move(text)};
  connection_->postDelivery(input_, StreamEvent::ErrorOccurred, StreamStatus::Error);
}

void Stream::deliver(StreamEvent event) {
  if (event == StreamEvent::EndEncountered) {
    // Both read() and the worker's report can find the end; the delegate hears of it once.
    if (endDelivered_) return;
    endDelivered_ = true;
  }
  if (!scheduled_) return;
  if (auto delegate = delegate_.lock()) delegate->handleEvent(*this, event);
}

std::ptrdiff_t InputStream::read(std::uint8_t* buffer, std::size_t max) {
  // 0 means "nothing now" or the end, and status() tells which. Not open, failed and closed give
  // -1.
  if (status() == StreamStatus::AtEnd || status() == StreamStatus::Opening) return 0;
  if (status() != StreamStatus::Open) return -1;
  // A recv() of no bytes could return 0 and be taken for the end.
  if (max == 0) return 0;
  const int fd = connection_->fd;
  const ssize_t n = ::recv(fd, buffer, max, MSG_DONTWAIT);
  if (n > 0) {
    // Each read asks for the next event, so a delegate that does not read hears of no more bytes.
    // If some are left, armRead() posts at once.
    connection_->armRead();
    return n;
  }
  if (n == 0) {
    status_ = StreamStatus::AtEnd;
    connection_->postDelivery(true, StreamEvent::EndEncountered, StreamStatus::AtEnd);
    return 0;
  }
  const int code = errno;
  if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) {
    connection_->armRead();
    return 0;
  }
  fail(code, detail::errorText(code));
  return -1;
}

bool InputStream::hasBytesAvailable() const {
  if (status() != StreamStatus::Open) return false;
  pollfd ready{connection_->fd, POLLIN, 0};
  // Also true at the peer's end or on an error, so a following read() may give 0 or -1.
  return ::poll(&ready, 1, 0) > 0;
}

// May take fewer bytes than given; the caller keeps the rest and sends it after HasSpaceAvailable.
// Before the stream is open it takes none and returns 0.
std::ptrdiff_t OutputStream::write(const std::uint8_t* data, std::size_t size) {
  if (status() == StreamStatus::NotOpen || status() == StreamStatus::Opening) return 0;
  if (status() != StreamStatus::Open) return -1;
  if (size == 0) return 0;
  // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
  // end the process.
  const ssize_t n = ::send(connection_->fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) {
    connection_->armWrite();
    return n;
  }
  const int code = errno;
  if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) {
    connection_->armWrite();
    return 0;
  }
  fail(code, detail::errorText(code));
  return -1;
}

bool OutputStream::hasSpaceAvailable() const {
  if (status() != StreamStatus::Open) return false;
  pollfd ready{connection_->fd, POLLOUT, 0};
  return ::poll(&ready, 1, 0) > 0 && !(ready.revents & POLLERR);
}

StreamPair createStreamPairToHost(const std::string& host, int port) {
  // A port such as 0 or 65536 gives an empty pair, so callers must test the streams for null.
  if (port < 1 || port > 65535) return {};
  return Connection::makePair(host, port);
}

void setStreamSendBufferSize(int bytes) {
  detail::gSendBufferSize = bytes > 0 ? bytes : 0;
  platform::registerSingletonReset([] { detail::gSendBufferSize = 0; });
}

}  // namespace net
