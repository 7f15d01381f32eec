// HTTP client over libcurl. Transfers run on one worker thread, at most
// four at a time; further requests wait in a first-in, first-out queue.
// Completion and failure callbacks run on the main run loop, each request
// reporting exactly once. Time-outs are measured on the process clock, so
// tests drive them by advancing the virtual clock.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/clock.h"

namespace net {

using platform::TimeInterval;

enum class Method { Get, Post };

enum class ErrorCode {
  Refused,         // nothing listens at the address
  TimedOut,        // no whole answer within the request's time-out
  Tls,             // handshake failed, certificate unknown or for another host
  Cancelled,       // cancel() before the answer arrived
  Network,         // any other transport failure (name lookup, reset, ...)
  InvalidRequest,  // the URL or options could not be used
};

std::string_view errorCodeName(ErrorCode code);

struct TransferError {
  ErrorCode code = ErrorCode::Network;
  std::string text;
};

using Header = std::pair<std::string, std::string>;

struct Response {
  long status = 0;
  std::vector<Header> headers;  // of the final answer, in arrival order
  std::string body;             // the bytes as received

  // The first header of that name, compared without letter case.
  std::optional<std::string> header(std::string_view name) const;
};

class Client;
namespace detail {
struct Job;
}

class Request : public std::enable_shared_from_this<Request> {
 public:
  using Callback = std::function<void(const std::shared_ptr<Request>&)>;

  static std::shared_ptr<Request> create(std::string url);
  ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Configuration; takes effect when the request starts.
  void setMethod(Method method);
  Method method() const;
  const std::string& url() const { return url_; }
  void addHeader(std::string name, std::string value);
  // A raw body and its content type; clears form fields.
  void setBody(std::string body, std::string contentType);
  // Adds one field of an URL-encoded form and makes the request a POST;
  // clears a raw body.
  void addFormField(std::string name, std::string value);
  // The encoded form ("name=value&..."), as it is sent.
  std::string formBody() const;
  // Seconds from the start of the transfer (not from the wait in the
  // queue) until it fails with TimedOut, measured on the process clock. 0 or
  // less uses the client's default. May be changed at any time before the
  // request finishes; a transfer under way keeps to the new length, counted
  // from its start.
  void setTimeout(TimeInterval seconds);
  TimeInterval timeout() const;

  // What the caller attaches (its target): kept until the request's one
  // callback has run, then released.
  void setTarget(std::shared_ptr<void> target);
  std::shared_ptr<void> target() const;

  // Exactly one of the two runs, once, on the main run loop; both are
  // released after that call.
  void setCompletion(Callback callback);
  void setFailure(Callback callback);

  // Starts on the shared client. A request starts at most once.
  void start();
  // Blocks the calling thread until the answer or a failure; runs no
  // callback. Answers whether a whole HTTP answer arrived. The caller itself
  // waits for the time-out on the one clock (in a platform::Condition), so
  // the main thread may call it too: nothing it waits for needs its run
  // loop, and in tests the virtual clock ends the wait.
  bool startSynchronous();
  // Stops the request: a queued or running one fails with Cancelled.
  // Nothing happens once it has finished.
  void cancel();

  // Whether it was started (given to a client to send).
  bool isStarted() const;
  // Outcome, readable once the request has finished.
  bool isFinished() const;
  bool succeeded() const;  // a whole answer arrived, whatever its status
  long status() const;
  const Response& response() const { return response_; }
  const std::string& body() const { return response_.body; }
  const std::optional<TransferError>& error() const { return error_; }

 private:
  friend class Client;
  friend struct detail::Job;
  explicit Request(std::string url);

  struct Snapshot {
    Method method = Method::Get;
    std::string url;
    std::vector<Header> headers;
    std::string body;
    TimeInterval timeout = 0;
  };
  Snapshot snapshot() const;
  void deliver();        // on the main run loop: the one callback
  void dropCallbacks();  // the request will never report

  const std::string url_;
  mutable std::mutex mutex_;
  Method method_ = Method::Get;
  std::vector<Header> headers_;
  std::string rawBody_;
  std::string contentType_;
  std::vector<Header> formFields_;
  TimeInterval timeout_ = 0;
  std::shared_ptr<void> target_;
  Callback completion_;
  Callback failure_;
  bool started_ = false;
  std::weak_ptr<Client> client_;
  std::weak_ptr<detail::Job> job_;

  // Written once by the client before the request counts as finished.
  bool finished_ = false;
  Response response_;
  std::optional<TransferError> error_;
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  static constexpr std::size_t kMaxTransfers = 4;
  static constexpr TimeInterval kInitialTimeout = 60;

  // The process-wide client.
  static std::shared_ptr<Client> shared();

  Client();
  ~Client();  // drops queued and running requests without callbacks
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void setDefaultTimeout(TimeInterval seconds);
  TimeInterval defaultTimeout() const;
  // PEM file of the certificate authorities to trust; empty: the system's.
  void setCAFile(std::string path);
  std::string caFile() const;

  void start(const std::shared_ptr<Request>& request);
  bool startSynchronous(const std::shared_ptr<Request>& request);
  void cancel(const std::shared_ptr<Request>& request);

  // For tests: transfers running now, requests waiting.
  std::size_t transfersInFlight() const;
  std::size_t queuedRequests() const;

 private:
  friend class Request;
  struct Worker;
  std::shared_ptr<detail::Job> enqueue(const std::shared_ptr<Request>& request, bool synchronous);
  void abort(const std::shared_ptr<detail::Job>& job, TransferError error);
  // The request's time-out changed after it started.
  static void timeoutChanged(const std::shared_ptr<detail::Job>& job, TimeInterval seconds);
  // Records the outcome of a job once and hands it on. Answers whether this
  // call was the one that ended the job.
  static bool finish(const std::shared_ptr<detail::Job>& job, Response response,
                     std::optional<TransferError> error);

  std::unique_ptr<Worker> worker_;
};

}  // namespace net
