// A stand-in server as a child process of a test: spawned with its
// arguments, ready once it prints "listening on PORT", steered through its
// JSON control endpoint, stopped with SIGTERM. The payment server and the
// news platform stand-ins build on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"

class ServerProcess {
 public:
  // `name` appears in error texts; `binary` is the program's path.
  ServerProcess(std::string name, std::string binary);
  ~ServerProcess();  // stops a running server
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Spawns the program with `args` and waits (real time, bounded) for
  // "listening on PORT". False with lastError() when it does not come up;
  // `context` is added to that text.
  bool start(const std::vector<std::string>& args, const std::string& context = {});
  // SIGTERM and wait; the port then refuses connections.
  void stop();
  bool isRunning() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  const std::string& lastError() const { return lastError_; }

  // Posts one JSON command to `url` synchronously (trusting `caFile` for
  // HTTPS when given, with the `headers` given: "Name: value"); the JSON
  // answer, or {"ok": false, "error": ...}.
  platform::Value control(const std::string& url, const platform::Value& command,
                          const std::string& caFile = {},
                          const std::vector<std::string>& headers = {}) const;

 private:
  std::string name_;
  std::string binary_;
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  int port_ = 0;
  std::string lastError_;
};
