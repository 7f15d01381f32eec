// One hand-driven connection to a loopback server, for the behaviours an
// ordinary client never shows: a client that connects and stays silent,
// one that sends its request a line at a time, one that announces a body
// it never sends. Blocking calls bounded by real-time limits, which guard
// against a hang and are never what a test judges by on a normal machine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

class TlsProbe {
 public:
  TlsProbe() = default;
  TlsProbe(const TlsProbe&) = delete;
  TlsProbe& operator=(const TlsProbe&) = delete;
  ~TlsProbe() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) ::close(fd_);
  }

  // A TCP connection to 127.0.0.1:port, nothing sent.
  bool connect(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }

  // The TLS handshake (the server's certificate is not checked here).
  bool handshake(double seconds = 30) {
    setTimeouts(seconds);
    ctx_ = SSL_CTX_new(TLS_client_method());
    ssl_ = ctx_ ? SSL_new(ctx_) : nullptr;
    if (!ssl_) return false;
    SSL_set_fd(ssl_, fd_);
    return SSL_connect(ssl_) == 1;
  }

  bool send(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      int n = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // What arrives within `seconds`: until the peer closes, or a whole answer
  // (its head and the body of its Content-Length) is in.
  std::string readAnswer(double seconds) {
    std::string in;
    auto end = after(seconds);
    while (std::chrono::steady_clock::now() < end && !wholeAnswer(in)) {
      if (SSL_pending(ssl_) == 0 && !readable(end)) break;
      char buffer[4096];
      int n = SSL_read(ssl_, buffer, sizeof buffer);
      if (n <= 0) break;
      in.append(buffer, static_cast<std::size_t>(n));
    }
    return in;
  }

  // Whether the peer still holds the connection, looked at now without
  // waiting (what it sent, if anything, is left unread).
  bool open() const {
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }

  // Whether the peer closes the connection within `seconds`.
  bool closedWithin(double seconds) {
    auto end = after(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (!readable(end)) return false;
      char buffer[4096];
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
    }
    return false;
  }

 private:
  static std::chrono::steady_clock::time_point after(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(seconds));
  }

  static bool wholeAnswer(const std::string& in) {
    auto head = in.find("\r\n\r\n");
    if (head == std::string::npos) return false;
    auto at = in.find("Content-Length: ");
    if (at == std::string::npos || at > head) return true;
    std::size_t length = std::stoul(in.substr(at + 16));
    return in.size() >= head + 4 + length;
  }

  bool readable(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
  }

  void setTimeouts(double seconds) {
    timeval tv{static_cast<time_t>(seconds),
               static_cast<suseconds_t>((seconds - static_cast<time_t>(seconds)) * 1e6)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
};
