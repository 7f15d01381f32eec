// A small HTTP(S) server on 127.0.0.1 and an ephemeral port for the client
// tests. Routes:
//   POST /echo      answers 200 with the decoded form ("name=value" lines)
//                   and the header "X-Reply: yes"
//   GET  /status/N  answers status N with the body "status N"
//   GET  /hang      never answers (until the server stops)
//   GET  /held/ID   waits until the test releases ID, then answers "ID"
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nettest {

struct SeenRequest {
  std::string method;
  std::string path;
  std::string contentType;
  std::string body;
  std::map<std::string, std::string> form;
  std::map<std::string, std::string> headers;
};

class LoopbackServer {
 public:
  struct Options {
    bool tls = false;
    std::string certFile;  // PEM certificate and key presented over TLS
    std::string keyFile;
  };

  LoopbackServer();
  explicit LoopbackServer(Options options);
  ~LoopbackServer();  // releases every waiting request and stops

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<SeenRequest> seen() const;

  // Held requests: the IDs in arrival order, how many wait now, the most
  // that ever waited at once.
  std::vector<std::string> heldArrivals() const;
  int maxHeld() const;
  // Waits (real time, bounded) until exactly `count` requests are held.
  bool waitUntilHeld(int count) const;
  void release(const std::string& id);

  // A loopback port on which nothing listens.
  static int closedPort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace nettest
