/*
 * Holds the state of one HTTP request, encodes its form and hands its outcome to the caller.
 * Setters fill the fields under the request's mutex, start() and startSynchronous() pass the
 * request to the shared client, and snapshot() builds the method, headers and body to send.
 * Starting needs a request owned by a shared_ptr, which create() provides. deliver() runs the one
 * callback, while dropCallbacks() lets go of both without a call. The mutex is not held while a
 * callback or the client is called, so a callback may use the request's own methods.
 */
#include "platform/net/http_client.h"

#include <cctype>

namespace net {

namespace {

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// One name or value of an URL-encoded form: unreserved bytes stay, a
// space becomes "+", every other byte "%XX".
std::string encodeFormComponent(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Three bytes out per byte in is the worst case, so the string need not grow again: "a é" in
  // UTF-8 is 4 bytes and becomes "a+%C3%A9", 8 of the 12 reserved.
  out.reserve(text.size() * 3);
  // Unsigned, because isalnum() and the shift below need 0 to 255; a plain char may be negative
  // from 0x80 up.
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

constexpr std::string_view kFormType = "application/x-www-form-urlencoded; charset=UTF-8";

}  // namespace

std::string_view errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::Refused:
      return "refused";
    case ErrorCode::TimedOut:
      return "timed out";
    case ErrorCode::Tls:
      return "TLS";
    case ErrorCode::Cancelled:
      return "cancelled";
    case ErrorCode::Network:
      return "network";
    case ErrorCode::InvalidRequest:
      return "invalid request";
  }
  // Reached only by a value outside the enumerators.
  return "network";
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

std::shared_ptr<Request> Request::create(std::string url) {
  return std::shared_ptr<Request>(new Request(std::move(url)));
}

Request::Request(std::string url) : url_(std::move(url)) {}

Request::~Request() = default;

void Request::setMethod(Method method) {
  std::lock_guard lock(mutex_);
  method_ = method;
}

Method Request::method() const {
  std::lock_guard lock(mutex_);
  return method_;
}

void Request::addHeader(std::string name, std::string value) {
  std::lock_guard lock(mutex_);
  headers_.emplace_back(std::move(name), std::move(value));
}

// Leaves the method as it is, unlike addFormField().
void Request::setBody(std::string body, std::string contentType) {
  std::lock_guard lock(mutex_);
  rawBody_ = std::move(body);
  contentType_ = std::move(contentType);
  formFields_.clear();
}

void Request::addFormField(std::string name, std::string value) {
  std::lock_guard lock(mutex_);
  rawBody_.clear();
  contentType_ = kFormType;
  method_ = Method::Post;
  formFields_.emplace_back(std::move(name), std::move(value));
}

std::string Request::formBody() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& [name, value] : formFields_) {
    // A field adds at least "=", so out is empty only before the first one. Fields a="1 2" and
    // b="" give "a=1+2&b=".
    if (!out.empty()) out.push_back('&');
    out += encodeFormComponent(name);
    out.push_back('=');
    out += encodeFormComponent(value);
  }
  return out;
}

void Request::setTimeout(TimeInterval seconds) {
  std::shared_ptr<detail::Job> job;
  {
    std::lock_guard lock(mutex_);
    timeout_ = seconds;
    // Null when no job is alive; storing the value is then enough.
    job = job_.lock();
  }
  // A transfer that already began keeps to the new time-out too.
  if (job) Client::timeoutChanged(job, seconds);
}

TimeInterval Request::timeout() const {
  std::lock_guard lock(mutex_);
  return timeout_;
}

void Request::setTarget(std::shared_ptr<void> target) {
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
}

std::shared_ptr<void> Request::target() const {
  std::lock_guard lock(mutex_);
  return target_;
}

void Request::setCompletion(Callback callback) {
  std::lock_guard lock(mutex_);
  completion_ = std::move(callback);
}

void Request::setFailure(Callback callback) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(callback);
}

void Request::start() { Client::shared()->start(shared_from_this()); }

bool Request::startSynchronous() { return Client::shared()->startSynchronous(shared_from_this()); }

void Request::cancel() {
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(mutex_);
    client = client_.lock();
  }
  if (client) client->cancel(shared_from_this());
}

bool Request::isStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool Request::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool Request::succeeded() const {
  std::lock_guard lock(mutex_);
  // error_ is also empty before the outcome is known, so finished_ must be tested too.
  return finished_ && !error_;
}

long Request::status() const {
  std::lock_guard lock(mutex_);
  return response_.status;
}

Request::Snapshot Request::snapshot() const {
  Snapshot s;
  // formBody() locks mutex_ itself, and the mutex is not recursive: calling it under the lock
  // below would deadlock.
  std::string form = formBody();
  std::lock_guard lock(mutex_);
  s.method = method_;
  s.url = url_;
  s.headers = headers_;
  s.timeout = timeout_;
  if (!formFields_.empty()) {
    s.body = std::move(form);
  } else {
    s.body = rawBody_;
  }
  if (!contentType_.empty()) s.headers.emplace_back("Content-Type", contentType_);
  return s;
}

void Request::deliver() {
  Callback callback;
  std::shared_ptr<void> target;
  {
    std::lock_guard lock(mutex_);
    // Moved out under the lock, so a second deliver() would find no callback left to run.
    callback = error_ ? std::move(failure_) : std::move(completion_);
    completion_ = nullptr;
    failure_ = nullptr;
    target = std::move(target_);
    target_.reset();
  }
  if (callback) callback(shared_from_this());
  // What the callback captured and the caller's target go only now.
  callback = nullptr;
  target.reset();
}

void Request::dropCallbacks() {
  // Declared before the lock and so destroyed after it is released: destructors of captured
  // objects may then use this request without a deadlock.
  Callback completion;
  Callback failure;
  std::shared_ptr<void> target;
  std::lock_guard lock(mutex_);
  completion.swap(completion_);
  failure.swap(failure_);
  target.swap(target_);
}

}  // namespace net
