// Socket streams: an input and an output stream over one TCP connection to
// a host and port, made as a pair. A stream is opened, scheduled in a run
// loop (the main one) and tells its delegate what happens through events
// on that loop: the connection is made, bytes came in, the socket takes
// bytes again, the peer ended, an error occurred.
//
// The socket waits on a worker thread of the pair (poll()); every state
// change and every delegate call happens on the loop, so the stream and its
// delegate are used from that loop's thread only. Reads and writes never
// block: a write answers how many bytes the socket took, a read how many
// bytes it gave.
//
// In tests the connection itself counts as outside work until it is made
// or refused (runUntilIdle() waits for it); what a peer sends later arrives
// at the peer's pace, so tests wait for it with runUntil().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class RunLoop;
}

namespace net {

// Numbered as the platform numbers them.
enum class StreamStatus : int {
  NotOpen = 0,
  Opening = 1,
  Open = 2,
  Reading = 3,
  Writing = 4,
  AtEnd = 5,
  Closed = 6,
  Error = 7,
};

enum class StreamEvent : unsigned {
  None = 0,
  OpenCompleted = 1,
  HasBytesAvailable = 2,
  HasSpaceAvailable = 4,
  ErrorOccurred = 8,
  EndEncountered = 16,
};

struct StreamError {
  int code = 0;  // the errno value, or 0 where there is none
  std::string text;
};

class Stream;

class StreamDelegate {
 public:
  virtual ~StreamDelegate() = default;
  virtual void handleEvent(Stream& stream, StreamEvent event) = 0;
};

namespace detail {
struct Connection;
}

class Stream {
 public:
  virtual ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  StreamStatus status() const { return status_; }
  // Why the stream is in the Error status.
  const std::optional<StreamError>& error() const { return error_; }
  bool isInput() const { return input_; }

  // The delegate is not owned.
  void setDelegate(std::weak_ptr<StreamDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<StreamDelegate> delegate() const { return delegate_.lock(); }

  // Events reach the delegate only while the stream is scheduled. Both
  // streams of a pair live on one loop: the one they are scheduled in when
  // the first of them opens (the opening thread's loop if neither is).
  void scheduleInRunLoop(std::shared_ptr<platform::RunLoop> loop);
  void removeFromRunLoop();
  bool isScheduled() const { return scheduled_; }

  // The first stream opened starts the connection; each opened stream gets
  // OpenCompleted once it is made, or ErrorOccurred when it cannot be. A
  // stream opens once: later calls do nothing.
  void open();
  // No event reaches the delegate after this.
  void close();

  // With this set, closing the last open stream of the pair closes the
  // socket (the peer sees the end). Without it the socket stays until
  // both streams are gone.
  void setShouldCloseNativeSocket(bool close) { shouldCloseSocket_ = close; }
  bool shouldCloseNativeSocket() const { return shouldCloseSocket_; }

 protected:
  Stream(std::shared_ptr<detail::Connection> connection, bool input);
  // Into Error, with the event posted to the loop.
  void fail(int code, std::string text);

  std::shared_ptr<detail::Connection> connection_;
  StreamStatus status_ = StreamStatus::NotOpen;
  std::optional<StreamError> error_;

 private:
  friend struct detail::Connection;
  void deliver(StreamEvent event);

  const bool input_;
  std::weak_ptr<StreamDelegate> delegate_;
  std::shared_ptr<platform::RunLoop> loop_;
  bool scheduled_ = false;
  bool shouldCloseSocket_ = false;
  bool endDelivered_ = false;
};

class InputStream final : public Stream {
 public:
  // At most `max` bytes into `buffer`: how many were read; 0 when none
  // wait now (status Open) or the peer ended (status AtEnd, with
  // EndEncountered); -1 on an error or a stream that is not open.
  std::ptrdiff_t read(std::uint8_t* buffer, std::size_t max);
  bool hasBytesAvailable() const;

 private:
  friend struct detail::Connection;
  explicit InputStream(std::shared_ptr<detail::Connection> connection)
      : Stream(std::move(connection), true) {}
};

class OutputStream final : public Stream {
 public:
  // How many of the bytes the socket took: possibly fewer than given, 0
  // when it takes none now (HasSpaceAvailable follows when it does again)
  // and when the stream is not open yet; -1 on an error or a closed stream.
  std::ptrdiff_t write(const std::uint8_t* data, std::size_t size);
  bool hasSpaceAvailable() const;

 private:
  friend struct detail::Connection;
  explicit OutputStream(std::shared_ptr<detail::Connection> connection)
      : Stream(std::move(connection), false) {}
};

struct StreamPair {
  std::shared_ptr<InputStream> input;
  std::shared_ptr<OutputStream> output;
};

// Two unopened streams connected to `host` (a name or an address) on
// `port`; neither for a port outside 1 to 65535. Nothing happens on the
// network until one of them opens.
StreamPair createStreamPairToHost(const std::string& host, int port);

// The test face: the send buffer of the sockets of pairs made from now on,
// in bytes; 0 leaves the system's own, which grows by itself. A small one
// lets a peer that reads slowly show as short writes. Back to 0 in every
// new test environment.
void setStreamSendBufferSize(int bytes);

}  // namespace net
