// The stand-in payment server as a child process of a test: started on an
// ephemeral loopback port with the test PKI made by scripts/setup, steered
// through its control endpoint, stopped with SIGTERM. The server writes
// the secret of its control endpoint at each start to a file in a
// temporary directory of this object's own; control() sends it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"
#include "tests/support/orin_test.h"
#include "tests/support/server_process.h"

class PayServerProcess {
 public:
  struct Options {
    bool rogue = false;     // present the self-signed certificate no CA vouches for
    int port = 0;           // 0: an ephemeral port
    std::string stateFile;  // empty: no persistent state
    // The server's clock at start (seconds since the epoch); by default the
    // test environment's clock, so that requests stamped by the virtual
    // clock are of the server's time.
    std::optional<double> clock;
    std::vector<std::string> extraArguments;
  };

  // The request header that carries the control secret.
  static constexpr const char* kControlSecretHeader = "X-Control-Secret";

  PayServerProcess();
  ~PayServerProcess();  // stops a running server and removes the secret's directory
  // The stand-in server's program, for tests that start it themselves.
  static std::string programPath();
  PayServerProcess(const PayServerProcess&) = delete;
  PayServerProcess& operator=(const PayServerProcess&) = delete;

  // ${ORIN_DATA_DIR:-$HOME/.local/share/orin}/pki, and whether it is complete.
  static std::string pkiDir();
  static bool pkiAvailable();
  // What a test says when the PKI is missing: where, and how to make it.
  static std::string missingPkiText();

  // Spawns the server and waits (real time, bounded) for "listening on
  // PORT". False with lastError() when it does not come up.
  bool start(const Options& options);
  bool start() { return start(Options{}); }
  // SIGTERM and wait; the port then refuses connections.
  void stop() { process_.stop(); }
  bool isRunning() const { return process_.isRunning(); }
  pid_t pid() const { return process_.pid(); }

  int port() const { return process_.port(); }
  // "https://127.0.0.1:PORT/unifiedAction.do"
  std::string baseUrl() const;
  std::string caFile() const;
  const std::string& lastError() const { return process_.lastError(); }

  // Where the server writes the secret of its control endpoint, and the
  // secret it wrote at its last start (read once it listens).
  const std::string& controlSecretFile() const { return secretFile_; }
  const std::string& controlSecret() const { return secret_; }

  // Posts one control command synchronously, with the secret; the server's
  // JSON answer, or {"ok": false, "error": ...} when it could not be
  // reached.
  platform::Value control(const platform::Value& command) const;

 private:
  std::string secretDir_;
  std::string secretFile_;
  std::string secret_;
  ServerProcess process_;
};

// A test with a running server whose CA the shared HTTP client trusts.
// Without the test PKI the test fails, saying how to make it.
class PayServerTest : public OrinTest {
 protected:
  void SetUp() override;
  // Runs the loops until the server holds at least `count` unanswered
  // requests (a held one stays so), for at most 10 s of real time, and
  // answers the number then. The loops run meanwhile: a request the phone
  // sends only once it has handled an earlier answer gets there too.
  int runUntilInFlight(int count);
  // How SetUp starts the server (by default: a fresh state in memory).
  virtual PayServerProcess::Options serverOptions() { return {}; }
  PayServerProcess server;
};
