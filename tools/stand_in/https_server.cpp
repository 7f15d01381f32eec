#include "tools/stand_in/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/foundation/text.h"

namespace standin {

namespace {

using ServerClock = std::chrono::steady_clock;

// epoll tags: the listening socket, the loop's wake-up, then connections.
constexpr std::uint64_t kListenTag = 0;
constexpr std::uint64_t kWakeTag = 1;
constexpr std::uint64_t kFirstConnectionTag = 2;

// After a refusal whose body was not read, the rest the client still sends
// is read and dropped for a while (so that its side does not see a reset
// before it has read the answer), but not for long and not much.
constexpr double kLingerSeconds = 2;
constexpr std::size_t kLingerBytes = 1024 * 1024;

ServerClock::time_point secondsFromNow(double seconds) {
  return ServerClock::now() +
         std::chrono::duration_cast<ServerClock::duration>(std::chrono::duration<double>(seconds));
}

std::string lowerCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimmedSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string responseText(const HttpResponse& response, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                    std::string(httpStatusText(response.status)) + "\r\n";
  out += "Content-Type: " + response.contentType + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  out += response.body;
  return out;
}

// "+" read as a space, then "%XX" decoded; text that does not decode is
// kept as it came.
std::string formDecoded(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  return platform::text::percentDecode(spaced).value_or(spaced);
}

std::string peerAddress(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
              sizeof text);
  }
  return text;
}

enum class ConnectionPhase {
  Handshake,  // TLS handshake
  Head,       // reading the request line and headers
  Body,       // reading the declared body
  Handling,   // a worker runs the handler; nothing is read
  Writing,    // the answer (or "100 Continue") goes out
  Lingering,  // refused: the client's remaining bytes are dropped until it closes
};

struct HttpsConnection {
  std::uint64_t tag = 0;
  int fd = -1;
  SSL* ssl = nullptr;
  ConnectionPhase phase = ConnectionPhase::Handshake;
  ServerClock::time_point deadline;
  std::uint32_t interest = 0;  // the epoll events asked for; 0: not registered
  std::string in;              // read and not yet taken
  std::string out;             // to write
  std::size_t sent = 0;
  std::size_t dropped = 0;     // bytes dropped while lingering
  std::string remote;          // the peer's address
  bool keepAlive = true;
  bool closeAfterWrite = false;
  bool lingerAfterWrite = false;
  bool bodyAfterWrite = false;  // "100 Continue" is going out; the body follows
  std::size_t bodyLength = 0;
  // A refusal that waits for the body to be read and dropped: the bytes
  // still to drop, and the answer then.
  std::size_t dropLeft = 0;
  std::optional<HttpResponse> afterDrop;
  HttpRequest request;
  const void* route = nullptr;

  HttpsConnection() = default;
  HttpsConnection(const HttpsConnection&) = delete;
  HttpsConnection& operator=(const HttpsConnection&) = delete;
  ~HttpsConnection() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

const std::string* HttpRequest::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return &value;
  }
  return nullptr;
}

std::string_view httpStatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
  }
}

std::vector<std::pair<std::string, std::string>> parseFormBody(std::string_view body) {
  std::vector<std::pair<std::string, std::string>> fields;
  while (!body.empty()) {
    auto amp = body.find('&');
    std::string_view part = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (part.empty()) continue;
    auto eq = part.find('=');
    std::string_view name = part.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
    fields.emplace_back(formDecoded(name), formDecoded(value));
  }
  return fields;
}

struct HttpsServer::Route {
  std::string method;
  std::string path;
  std::string mediaType;
  Handler handler;
  // Empty: every request of the path is the route's.
  Admits admits;
};

// The pool that runs handlers. A job carries its connection's loop and tag;
// the answer goes back to that loop.
struct HttpsServer::Workers {
  struct Job {
    Loop* loop = nullptr;
    std::uint64_t tag = 0;
    HttpRequest request;
    const Route* route = nullptr;
  };

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> jobs;
  bool ending = false;
  // Threads are started as requests come and none is free, up to `most`,
  // and kept: a server that answers one request after another (as most
  // do) runs one, and starts and ends at the cost of one.
  std::vector<std::thread> threads;
  int most = 1;
  int idle = 0;  // threads free for a job (see startThread)

  void push(Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(std::move(job));
      if (!ending && idle < static_cast<int>(jobs.size()) && static_cast<int>(threads.size()) < most) {
        startThread();
      }
    }
    ready.notify_one();
  }

  void start(int count) { most = std::max(1, count); }
  void end() {
    std::vector<std::thread> started;
    {
      std::lock_guard lock(mutex);
      ending = true;
      started.swap(threads);
    }
    ready.notify_all();
    for (auto& t : started) t.join();
  }

 private:
  void startThread();  // with the mutex held
};

// One event loop: it accepts connections from the shared listening socket
// and owns them (TLS, reading, writing, deadlines) until they close.
struct HttpsServer::Loop {
  HttpsServer& server;
  int epoll = -1;
  int wake = -1;
  std::thread thread;
  std::map<std::uint64_t, std::unique_ptr<HttpsConnection>> connections;
  std::uint64_t nextTag = kFirstConnectionTag;
  bool draining = false;
  ServerClock::time_point drainDeadline;
  // Out of descriptors: the listening socket rests a moment (it would
  // stay readable and the loop would spin).
  bool acceptPaused = false;
  ServerClock::time_point acceptAgainAt;

  std::mutex inboxMutex;
  std::vector<std::pair<std::uint64_t, HttpResponse>> inbox;

  explicit Loop(HttpsServer& s) : server(s) {}
  ~Loop() {
    connections.clear();
    if (wake >= 0) ::close(wake);
    if (epoll >= 0) ::close(epoll);
  }

  bool open(std::string* error) {
    epoll = epoll_create1(EPOLL_CLOEXEC);
    wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll < 0 || wake < 0) {
      if (error) *error = std::string("cannot make an event loop: ") + std::strerror(errno);
      return false;
    }
    epoll_event wakeUp{};
    wakeUp.events = EPOLLIN;
    wakeUp.data.u64 = kWakeTag;
    if (!watchListener() || epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &wakeUp) != 0) {
      if (error) *error = std::string("cannot watch the listening socket: ") + std::strerror(errno);
      return false;
    }
    return true;
  }

  bool watchListener() {
    epoll_event listen{};
    listen.events = EPOLLIN | EPOLLEXCLUSIVE;
    listen.data.u64 = kListenTag;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, server.listenFd_, &listen) == 0;
  }

  void wakeUp() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
  }

  // From a worker: the handler's answer for the connection. Only an
  // answer that finds the inbox empty wakes the loop: one found there
  // already is taken with it, since the loop reads its wake-up before it
  // takes the inbox (run).
  void deliver(std::uint64_t tag, HttpResponse response) {
    bool first = false;
    {
      std::lock_guard lock(inboxMutex);
      first = inbox.empty();
      inbox.emplace_back(tag, std::move(response));
    }
    if (first) wakeUp();
  }

  void run() {
    epoll_event events[64];
    for (;;) {
      if (server.stopping_.load() && !draining) beginDraining();
      if (draining && (connections.empty() || ServerClock::now() >= drainDeadline)) break;
      int n = epoll_wait(epoll, events, 64, nextTimeoutMs());
      if (n < 0 && errno != EINTR) break;
      for (int i = 0; i < n; ++i) {
        std::uint64_t tag = events[i].data.u64;
        if (tag == kListenTag) {
          acceptAll();
        } else if (tag == kWakeTag) {
          std::uint64_t count = 0;
          [[maybe_unused]] ssize_t r = ::read(wake, &count, sizeof count);
          takeInbox();
        } else if (auto it = connections.find(tag); it != connections.end()) {
          drive(*it->second);
        }
      }
      expire();
      if (acceptPaused && !draining && ServerClock::now() >= acceptAgainAt) {
        acceptPaused = false;
        watchListener();
      }
    }
    connections.clear();
  }

  void beginDraining() {
    draining = true;
    drainDeadline = secondsFromNow(server.limits_.writeSeconds);
    if (!acceptPaused) epoll_ctl(epoll, EPOLL_CTL_DEL, server.listenFd_, nullptr);
    std::vector<std::uint64_t> idle;
    for (auto& [tag, c] : connections) {
      if (c->phase == ConnectionPhase::Handling) continue;
      if (c->phase == ConnectionPhase::Writing && !c->bodyAfterWrite) continue;
      idle.push_back(tag);
    }
    for (auto tag : idle) closeConnection(*connections.at(tag));
  }

  int nextTimeoutMs() const {
    auto now = ServerClock::now();
    auto next = now + std::chrono::seconds(1);
    if (draining) next = std::min(next, drainDeadline);
    if (acceptPaused) next = std::min(next, acceptAgainAt);
    for (const auto& [tag, c] : connections) {
      if (c->phase != ConnectionPhase::Handling) next = std::min(next, c->deadline);
    }
    if (next <= now) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    return static_cast<int>(ms) + 1;
  }

  void expire() {
    auto now = ServerClock::now();
    std::vector<std::uint64_t> late;
    for (const auto& [tag, c] : connections) {
      if (c->phase != ConnectionPhase::Handling && c->deadline <= now) late.push_back(tag);
    }
    for (auto tag : late) closeConnection(*connections.at(tag));
  }

  void acceptAll() {
    for (;;) {
      sockaddr_storage address{};
      socklen_t length = sizeof address;
      int fd = accept4(server.listenFd_, reinterpret_cast<sockaddr*>(&address), &length,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        if (errno == EMFILE || errno == ENFILE) {
          // The backlog holds the rest until descriptors are free again.
          epoll_ctl(epoll, EPOLL_CTL_DEL, server.listenFd_, nullptr);
          acceptPaused = true;
          acceptAgainAt = secondsFromNow(0.1);
        }
        return;
      }
      if (draining) {
        ::close(fd);
        continue;
      }
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_unique<HttpsConnection>();
      c->fd = fd;
      c->tag = nextTag++;
      c->ssl = SSL_new(static_cast<SSL_CTX*>(server.tls_));
      if (!c->ssl) continue;
      SSL_set_fd(c->ssl, fd);
      SSL_set_accept_state(c->ssl);
      c->remote = peerAddress(address);
      c->deadline = secondsFromNow(server.limits_.headerSeconds);
      HttpsConnection& ref = *c;
      connections.emplace(c->tag, std::move(c));
      want(ref, EPOLLIN);
      drive(ref);
    }
  }

  void want(HttpsConnection& c, std::uint32_t events) {
    if (c.interest == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = c.tag;
    if (events == 0) {
      epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    } else {
      epoll_ctl(epoll, c.interest == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &ev);
    }
    c.interest = events;
  }

  void closeConnection(HttpsConnection& c) {
    want(c, 0);
    connections.erase(c.tag);  // frees the TLS state and closes the socket
  }

  // After an TLS call that did not complete: wait for the socket, or close
  // the connection on an error (answers false then).
  bool waitFor(HttpsConnection& c, int result) {
    switch (SSL_get_error(c.ssl, result)) {
      case SSL_ERROR_WANT_READ:
        want(c, EPOLLIN);
        return true;
      case SSL_ERROR_WANT_WRITE:
        want(c, EPOLLOUT);
        return true;
      default:
        closeConnection(c);
        return false;
    }
  }

  void takeInbox() {
    std::vector<std::pair<std::uint64_t, HttpResponse>> answers;
    {
      std::lock_guard lock(inboxMutex);
      answers.swap(inbox);
    }
    for (auto& [tag, response] : answers) {
      auto it = connections.find(tag);
      if (it == connections.end()) continue;
      HttpsConnection& c = *it->second;
      bool close = !c.keepAlive || draining;
      c.out = responseText(response, close);
      c.sent = 0;
      c.closeAfterWrite = close;
      c.phase = ConnectionPhase::Writing;
      c.deadline = secondsFromNow(server.limits_.writeSeconds);
      // Written at once: the socket is watched for room only when the
      // answer does not fit (drive, waitFor).
      drive(c);
    }
  }

  // Answers without reading the body: the answer, then the connection
  // lingers and closes.
  void refuse(HttpsConnection& c, int status, std::string text) {
    HttpResponse response{status, std::move(text) + "\n", "text/plain; charset=UTF-8"};
    c.out = responseText(response, true);
    c.sent = 0;
    c.lingerAfterWrite = true;
    c.phase = ConnectionPhase::Writing;
    c.deadline = secondsFromNow(server.limits_.writeSeconds);
  }

  // Runs the connection as far as it can go without waiting.
  void drive(HttpsConnection& c) {
    char buffer[16 * 1024];
    for (;;) {
      ERR_clear_error();
      switch (c.phase) {
        case ConnectionPhase::Handshake: {
          int r = SSL_do_handshake(c.ssl);
          if (r == 1) {
            c.phase = ConnectionPhase::Head;
            continue;
          }
          waitFor(c, r);
          return;
        }
        case ConnectionPhase::Head:
        case ConnectionPhase::Body: {
          parse(c);
          if (c.phase != ConnectionPhase::Head && c.phase != ConnectionPhase::Body) continue;
          int r = SSL_read(c.ssl, buffer, sizeof buffer);
          if (r > 0) {
            c.in.append(buffer, static_cast<std::size_t>(r));
            continue;
          }
          waitFor(c, r);
          return;
        }
        case ConnectionPhase::Handling:
          want(c, 0);
          return;
        case ConnectionPhase::Writing: {
          if (c.sent < c.out.size()) {
            int r = SSL_write(c.ssl, c.out.data() + c.sent, static_cast<int>(c.out.size() - c.sent));
            if (r > 0) {
              c.sent += static_cast<std::size_t>(r);
              continue;
            }
            waitFor(c, r);
            return;
          }
          c.out.clear();
          c.sent = 0;
          if (c.lingerAfterWrite) {
            SSL_shutdown(c.ssl);
            ::shutdown(c.fd, SHUT_WR);
            c.phase = ConnectionPhase::Lingering;
            c.deadline = secondsFromNow(kLingerSeconds);
            continue;
          }
          if (c.closeAfterWrite || (draining && !c.bodyAfterWrite)) {
            SSL_shutdown(c.ssl);
            closeConnection(c);
            return;
          }
          if (c.bodyAfterWrite) {
            c.bodyAfterWrite = false;
            c.phase = ConnectionPhase::Body;
            c.deadline = secondsFromNow(server.limits_.bodySeconds);
            continue;
          }
          // Kept alive: the next request.
          c.request = HttpRequest();
          c.route = nullptr;
          c.bodyLength = 0;
          c.phase = ConnectionPhase::Head;
          c.deadline = secondsFromNow(server.limits_.headerSeconds);
          // The client sends its next request only once it has read this
          // answer: unless some of it came already, wait for it rather
          // than try a read that finds nothing.
          if (c.in.empty() && !SSL_has_pending(c.ssl)) {
            want(c, EPOLLIN);
            return;
          }
          continue;
        }
        case ConnectionPhase::Lingering: {
          ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
          if (n > 0) {
            c.dropped += static_cast<std::size_t>(n);
            if (c.dropped > kLingerBytes) {
              closeConnection(c);
              return;
            }
            continue;
          }
          if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            want(c, EPOLLIN);
            return;
          }
          closeConnection(c);
          return;
        }
      }
    }
  }

  // Takes what the bytes read so far allow: the head, then the body; a
  // whole request goes to the workers.
  void parse(HttpsConnection& c) {
    const HttpsServerLimits& limits = server.limits_;
    if (c.phase == ConnectionPhase::Head) {
      auto end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (c.in.size() > limits.maxHeaderBytes)
          refuse(c, 431, "the request head is larger than " + std::to_string(limits.maxHeaderBytes) +
                             " bytes");
        return;
      }
      if (end + 4 > limits.maxHeaderBytes) {
        refuse(c, 431, "the request head is larger than " + std::to_string(limits.maxHeaderBytes) +
                           " bytes");
        return;
      }
      std::string head = c.in.substr(0, end);
      c.in.erase(0, end + 4);
      readHead(c, head);
      if (c.phase != ConnectionPhase::Body) return;  // refused, or "100 Continue" goes out first
    }
    if (c.phase == ConnectionPhase::Body && c.afterDrop) {
      std::size_t taken = std::min(c.in.size(), c.dropLeft);
      c.in.erase(0, taken);
      c.dropLeft -= taken;
      if (c.dropLeft == 0) {
        HttpResponse response = std::move(*c.afterDrop);
        c.afterDrop.reset();
        refuse(c, response.status, std::move(response.body));
      }
      return;
    }
    if (c.phase == ConnectionPhase::Body && c.in.size() >= c.bodyLength) {
      c.request.body = c.in.substr(0, c.bodyLength);
      c.in.erase(0, c.bodyLength);
      c.phase = ConnectionPhase::Handling;
      want(c, 0);
      server.workers_->push(
          {this, c.tag, std::move(c.request), static_cast<const Route*>(c.route)});
      c.request = HttpRequest();
    }
  }

  void readHead(HttpsConnection& c, std::string_view head) {
    const HttpsServerLimits& limits = server.limits_;
    auto lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    auto s1 = line.find(' ');
    auto s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
    if (s1 == std::string_view::npos || s2 == std::string_view::npos) {
      refuse(c, 400, "the request line is not \"METHOD TARGET HTTP/1.1\"");
      return;
    }
    std::string_view version = line.substr(s2 + 1);
    if (!version.starts_with("HTTP/1.")) {
      refuse(c, 505, "only HTTP/1.x is served");
      return;
    }
    HttpRequest& r = c.request;
    r.method = std::string(line.substr(0, s1));
    r.target = std::string(line.substr(s1 + 1, s2 - s1 - 1));
    r.path = r.target.substr(0, r.target.find('?'));
    r.headers.clear();
    r.remoteAddress = c.remote;
    while (!rest.empty()) {
      auto next = rest.find("\r\n");
      std::string_view h = rest.substr(0, next);
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
      auto colon = h.find(':');
      if (colon == std::string_view::npos || colon == 0 || h.front() == ' ' || h.front() == '\t') {
        refuse(c, 400, "a header line is malformed");
        return;
      }
      r.headers.emplace_back(lowerCased(trimmedSpaces(h.substr(0, colon))),
                             std::string(trimmedSpaces(h.substr(colon + 1))));
    }

    const std::string* connection = r.header("connection");
    std::string connectionValue = connection ? lowerCased(*connection) : "";
    c.keepAlive = version == "HTTP/1.1" ? connectionValue.find("close") == std::string::npos
                                        : connectionValue.find("keep-alive") != std::string::npos;

    bool pathKnown = false;
    const Route* route = server.findRoute(r, &pathKnown);
    if (!route) {
      // An unknown path is not echoed: every one is answered alike.
      refuse(c, pathKnown ? 405 : 404,
             pathKnown ? r.method + " is not served on " + r.path : "nothing is served on this path");
      return;
    }
    if (r.header("transfer-encoding")) {
      refuse(c, 411, "send the body with a Content-Length; chunked bodies are not taken");
      return;
    }
    std::size_t length = 0;
    bool hasLength = false;
    for (const auto& [name, value] : r.headers) {
      if (name != "content-length") continue;
      std::size_t parsed = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      if (ec != std::errc() || end != value.data() + value.size() || value.empty() ||
          (hasLength && parsed != length)) {
        refuse(c, 400, "the Content-Length is not one decimal number");
        return;
      }
      length = parsed;
      hasLength = true;
    }
    if (!hasLength && route->method == "POST") {
      refuse(c, 411, "a request body needs a Content-Length");
      return;
    }
    const std::string* expect = r.header("expect");
    const bool continues = expect && lowerCased(*expect) == "100-continue";
    if (length > limits.maxBodyBytes) {
      std::string text = "the body of " + std::to_string(length) +
                         " bytes is larger than the limit of " +
                         std::to_string(limits.maxBodyBytes) + " bytes";
      // A client that sends its body without waiting for "100 Continue"
      // reads the answer only once the body is out: a body within reach is
      // read and dropped first, so that the refusal reaches it.
      if (!continues && length <= limits.maxDroppedBodyBytes) {
        c.afterDrop = HttpResponse{413, std::move(text), ""};
        c.dropLeft = length;
        c.phase = ConnectionPhase::Body;
        c.deadline = secondsFromNow(limits.bodySeconds);
        return;
      }
      refuse(c, 413, std::move(text));
      return;
    }
    if (!route->mediaType.empty()) {
      const std::string* type = r.header("content-type");
      std::string given = type ? lowerCased(trimmedSpaces(std::string_view(*type).substr(0, type->find(';')))) : "";
      if (given != route->mediaType) {
        refuse(c, 415, "only " + route->mediaType + " bodies are taken on " + r.path +
                           (given.empty() ? " (no Content-Type was sent)" : " (not " + given + ")"));
        return;
      }
    }
    c.route = route;
    c.bodyLength = length;
    c.phase = ConnectionPhase::Body;
    c.deadline = secondsFromNow(limits.bodySeconds);
    if (continues && c.in.size() < length) {
      c.out = "HTTP/1.1 100 Continue\r\n\r\n";
      c.sent = 0;
      c.bodyAfterWrite = true;
      c.phase = ConnectionPhase::Writing;
      c.deadline = secondsFromNow(limits.writeSeconds);
    }
  }
};

// A thread counts as free from its start and again before its answer
// leaves: a client that sends its next request as soon as the answer
// comes finds it free, however late the thread gets back to waiting.
void HttpsServer::Workers::startThread() {
  ++idle;
  threads.emplace_back([this] {
    std::unique_lock lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return ending || !jobs.empty(); });
      --idle;
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      HttpResponse response;
      try {
        response = job.route->handler(job.request);
      } catch (const std::exception& e) {
        response = {500, std::string("the handler failed: ") + e.what() + "\n", "text/plain; charset=UTF-8"};
      }
      lock.lock();
      ++idle;
      lock.unlock();
      job.loop->deliver(job.tag, std::move(response));
      lock.lock();
    }
  });
}

HttpsServer::HttpsServer(HttpsServerLimits limits)
    : limits_(limits), workers_(std::make_unique<Workers>()) {}

HttpsServer::~HttpsServer() {
  loops_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

bool HttpsServer::useCertificate(const std::string& certFile, const std::string& keyFile,
                                 std::string* error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    if (error) *error = "cannot make a TLS context";
    return false;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // A record is read with the bytes that follow it in one read, not its
  // header and then its body. What is read ahead is the connection's
  // (SSL_has_pending) before its socket is waited for again.
  SSL_CTX_set_read_ahead(ctx, 1);
  if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    SSL_CTX_free(ctx);
    if (error) *error = "cannot use the certificate " + certFile + " with the key " + keyFile;
    return false;
  }
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
  tls_ = ctx;
  return true;
}

void HttpsServer::post(std::string path, std::string mediaType, Handler handler, Admits admits) {
  routes_.push_back(std::make_unique<Route>(
      Route{"POST", std::move(path), lowerCased(mediaType), std::move(handler), std::move(admits)}));
}

void HttpsServer::get(std::string path, Handler handler) {
  routes_.push_back(std::make_unique<Route>(Route{"GET", std::move(path), "", std::move(handler), {}}));
}

const HttpsServer::Route* HttpsServer::findRoute(const HttpRequest& request, bool* pathKnown) const {
  for (const auto& route : routes_) {
    if (route->path != request.path) continue;
    if (route->admits && !route->admits(request)) continue;
    *pathKnown = true;
    if (request.method == route->method) return route.get();
  }
  return nullptr;
}

bool HttpsServer::bind(int port, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  if (!tls_) return fail("no certificate was given");
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail(std::string("cannot make a socket: ") + std::strerror(errno));
  // Address reuse lets a restarted server take its port while connections
  // of the previous one linger; on Linux it never lets a second listener
  // share the port (port reuse would, and is not asked for).
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int e = errno;
    if (e == EADDRINUSE)
      return fail("port " + std::to_string(port) + " on 127.0.0.1 is already in use");
    return fail("cannot bind port " + std::to_string(port) + " on 127.0.0.1: " + std::strerror(e));
  }
  if (::listen(listenFd_, limits_.backlog) != 0)
    return fail(std::string("cannot listen: ") + std::strerror(errno));
  socklen_t length = sizeof address;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);

  loops_.clear();
  for (int i = 0; i < std::max(1, limits_.loops); ++i) {
    auto loop = std::make_unique<Loop>(*this);
    if (!loop->open(error)) {
      loops_.clear();
      return fail(error ? *error : "cannot make an event loop");
    }
    loops_.push_back(std::move(loop));
  }
  return true;
}

void HttpsServer::run() {
  if (listenFd_ < 0) return;
  workers_->start(limits_.workers);
  for (auto& loop : loops_) {
    Loop* l = loop.get();
    loop->thread = std::thread([l] { l->run(); });
  }
  for (auto& loop : loops_) loop->thread.join();
  workers_->end();
}

void HttpsServer::stop() {
  stopping_.store(true);
  for (auto& loop : loops_) loop->wakeUp();
}

}  // namespace standin
