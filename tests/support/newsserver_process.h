// The stand-in news platform as a child process of a test: plain HTTP on
// an ephemeral loopback port, steered through its control endpoint,
// stopped with SIGTERM.
#pragma once

#include <string>

#include "platform/foundation/value_fwd.h"
#include "tests/support/orin_test.h"
#include "tests/support/server_process.h"

class NewsServerProcess {
 public:
  struct Options {
    int port = 0;              // 0: an ephemeral port
    std::string editionsFile;  // JSON object of agent records; empty: the built-in "orinpay"
  };

  NewsServerProcess();
  NewsServerProcess(const NewsServerProcess&) = delete;
  NewsServerProcess& operator=(const NewsServerProcess&) = delete;

  // Spawns the server and waits (real time, bounded) for "listening on
  // PORT". False with lastError() when it does not come up.
  bool start(const Options& options);
  bool start() { return start(Options{}); }
  // SIGTERM and wait; the port then refuses connections.
  void stop() { process_.stop(); }
  bool isRunning() const { return process_.isRunning(); }

  int port() const { return process_.port(); }
  // "http://127.0.0.1:PORT": the news platform's base address.
  std::string baseUrl() const;
  const std::string& lastError() const { return process_.lastError(); }

  // Posts one control command synchronously; the server's JSON answer, or
  // {"ok": false, "error": ...} when it could not be reached.
  platform::Value control(const platform::Value& command) const;

 private:
  ServerProcess process_;
};

// A test with a running news platform.
class NewsServerTest : public OrinTest {
 protected:
  void SetUp() override;
  NewsServerProcess news;
};
