/*
 * Starts the payment server with the test PKI, a clock, a time zone and a file for its control
 * secret, then reads that secret back so that control commands can carry it. The secret changes
 * hands through a directory that lives as long as the object, so control() depends on a successful
 * start(). The fixture adds the CA to the shared HTTP client and can run the test's loops while a
 * control command blocks.
 */
#include "tests/support/payserver_process.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "platform/net/http_client.h"
#include "server/shell_services.h"

#ifndef ORIN_PAYSERVER_PATH
#error "ORIN_PAYSERVER_PATH must name the payserver binary"
#endif

namespace {

// A directory of its own under $TMPDIR (or /tmp) for one server's control
// secret; empty when none can be made (the server then says it cannot
// write the secret, and does not start).
std::string makeSecretDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orin-payserver-XXXXXX";
  // mkdtemp replaces the six X's in place, so on success the pattern itself holds the directory's
  // path.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

// secretFile_ is built from secretDir_, which must therefore stay declared before it in the class.
PayServerProcess::PayServerProcess()
    : secretDir_(makeSecretDir()),
      secretFile_((secretDir_.empty() ? std::string("/nonexistent") : secretDir_) + "/control-secret"),
      process_("payserver", ORIN_PAYSERVER_PATH) {}

// The server is stopped first, so that it no longer uses the directory being removed. The
// error_code overload keeps a failed removal from throwing out of the destructor.
PayServerProcess::~PayServerProcess() {
  process_.stop();
  if (!secretDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(secretDir_, ignored);
  }
}

std::string PayServerProcess::programPath() { return ORIN_PAYSERVER_PATH; }

std::string PayServerProcess::pkiDir() {
  const char* dataDir = std::getenv("ORIN_DATA_DIR");
  std::string base;
  if (dataDir && *dataDir) {
    base = dataDir;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share/orin";
  }
  return base + "/pki";
}

bool PayServerProcess::pkiAvailable() { return std::filesystem::exists(pkiDir() + "/.complete"); }

std::string PayServerProcess::baseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port()) + "/unifiedAction.do";
}

std::string PayServerProcess::caFile() const { return pkiDir() + "/ca.pem"; }

bool PayServerProcess::start(const Options& options) {
  std::vector<std::string> args = {"--pki", pkiDir(), "--port", std::to_string(options.port)};
  if (options.rogue) args.push_back("--rogue");
  if (!options.stateFile.empty()) {
    args.push_back("--state");
    args.push_back(options.stateFile);
  }
  // A clock given in the options wins over the test environment's; with neither, no --clock is
  // passed. The time goes over with millisecond digits: 1700000000.5 becomes "1700000000.500".
  std::optional<double> clock = options.clock;
  if (!clock && platform::TestEnvironment::current())
    clock = platform::TestEnvironment::current()->now();
  if (clock) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", *clock);
    args.push_back("--clock");
    args.push_back(text);
  }
  // Request times are read in the zone this process's phone writes them in.
  args.push_back("--time-zone");
  args.push_back(platform::deviceTimeZone());
  args.push_back("--control-secret");
  args.push_back(secretFile_);
  args.insert(args.end(), options.extraArguments.begin(), options.extraArguments.end());
  // Cleared before the attempt, so a failed restart does not leave the previous run's secret
  // behind.
  secret_.clear();
  if (!process_.start(args, "PKI " + pkiDir())) return false;
  // Written before the server said it listens.
  std::ifstream file(secretFile_);
  std::getline(file, secret_);
  return true;
}

platform::Value PayServerProcess::control(const platform::Value& command) const {
  return process_.control("https://127.0.0.1:" + std::to_string(port()) + "/__control", command,
                          caFile(), {std::string(kControlSecretHeader) + ": " + secret_});
}

std::string PayServerProcess::missingPkiText() {
  return "no test PKI in " + pkiDir() +
         ": run scripts/setup to make it (scripts/test runs it first)";
}

void PayServerTest::SetUp() {
  // Without the PKI nothing here can be tested: that is a failure, never a
  // quiet pass.
  ASSERT_TRUE(PayServerProcess::pkiAvailable()) << PayServerProcess::missingPkiText();
  ASSERT_TRUE(server.start(serverOptions())) << server.lastError();
  net::Client::shared()->setCAFile(server.caFile());
}

// The control call blocks its thread until the server answers, so it runs on a helper while this
// thread keeps the loops going. `answer` is read only after the join, which also keeps the locals
// captured by reference alive until the helper is done, even when the wait runs out first.
int PayServerTest::runUntilInFlight(int count) {
  std::atomic<bool> answered{false};
  platform::Value answer;
  std::thread waiter([&] {
    answer = server.control({{"waitInFlight", count}});
    answered.store(true);
  });
  env.runUntil([&] { return answered.load(); }, 20);
  waiter.join();
  return platform::intOf(answer, "inFlight");
}
