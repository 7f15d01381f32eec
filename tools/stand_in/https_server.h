// A small HTTPS/1.1 server for the stand-in payment server, built to stay
// answerable under load and abuse:
//
// - Connections are read by a few event loops (epoll, non-blocking TLS):
//   an idle or slow client costs a socket, never a worker. The TLS
//   handshake and the request head must arrive within `headerSeconds` of
//   the accept (or of the previous answer on a kept-alive connection), the
//   body within `bodySeconds` of the head; a connection that misses its
//   deadline is closed.
// - A whole request is handed to a pool of at most `workers` threads that
//   run the route's handler (a thread is started when a request finds none
//   free, and kept); the answer goes back to the connection's loop, which
//   writes it. Connections are kept alive between requests.
// - A body is refused by its declared length (413), its media type (415)
//   or a missing length (411) before any of it is taken. A client that
//   sends a body too large without waiting for "100 Continue" gets its 413
//   once the body is read and dropped, up to `maxDroppedBodyBytes`; beyond
//   that, at once.
// - The port is bound exclusively on 127.0.0.1: a port another program
//   listens on fails at bind(), it is not shared.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // the target up to "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;
  std::string remoteAddress;

  // The first header of the name (given in lower case), if any.
  const std::string* header(std::string_view lowerName) const;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=UTF-8";
};

struct HttpsServerLimits {
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxBodyBytes = 1024 * 1024;
  std::size_t maxDroppedBodyBytes = 16 * 1024 * 1024;
  double headerSeconds = 5;
  double bodySeconds = 10;
  double writeSeconds = 10;
  int backlog = 1024;
  int workers = 32;
  int loops = 4;
};

class HttpsServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Whether a request is the route's, judged by its head (method, path,
  // headers, remote address) before its body is read. Called on the
  // connections' loops: it must be quick and must not block.
  using Admits = std::function<bool(const HttpRequest&)>;

  explicit HttpsServer(HttpsServerLimits limits = {});
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  const HttpsServerLimits& limits() const { return limits_; }

  // The certificate chain and private key (PEM); false with a reason.
  bool useCertificate(const std::string& certFile, const std::string& keyFile, std::string* error);

  // POST on exactly `path`. A non-empty `mediaType` is the only body type
  // taken ("application/x-www-form-urlencoded"); parameters after ";" are
  // not compared. With `admits`, a request it does not admit is answered
  // exactly as one of a path the server does not serve (404), so that the
  // route's existence is not told. Routes are added before run().
  void post(std::string path, std::string mediaType, Handler handler, Admits admits = {});
  // GET on exactly `path` (the query is the handler's); no body is taken.
  void get(std::string path, Handler handler);

  // Binds 127.0.0.1:`port` (0: a free port) for this process alone and
  // listens; false with a one-line reason.
  bool bind(int port, std::string* error);
  int port() const { return port_; }

  // Serves until stop(); answers once every loop and worker has ended.
  void run();
  // Stops accepting, closes idle and reading connections, lets the
  // requests being handled finish and their answers go out (for at most
  // the write time), then ends run(). Safe from any thread.
  void stop();

 private:
  struct Route;
  struct Loop;
  struct Workers;
  friend struct Loop;

  // The route of the request's method and path; `pathKnown` tells whether
  // a route (admitting the request) serves the path by another method.
  const Route* findRoute(const HttpRequest& request, bool* pathKnown) const;

  HttpsServerLimits limits_;
  void* tls_ = nullptr;  // SSL_CTX
  int listenFd_ = -1;
  int port_ = 0;
  std::vector<std::unique_ptr<Route>> routes_;
  std::vector<std::unique_ptr<Loop>> loops_;
  std::unique_ptr<Workers> workers_;
  std::atomic<bool> stopping_{false};
};

// The text of a reason phrase for the status codes the server writes.
std::string_view httpStatusText(int status);

// Splits an "application/x-www-form-urlencoded" body into its fields
// ("+" read as a space, "%XX" decoded); a field that does not decode to
// UTF-8 text is kept as it came.
std::vector<std::pair<std::string, std::string>> parseFormBody(std::string_view body);

}  // namespace standin
