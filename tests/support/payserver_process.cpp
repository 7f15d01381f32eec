#include "tests/support/payserver_process.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/net/http_client.h"

#ifndef ORIN_PAYSERVER_PATH
#error "ORIN_PAYSERVER_PATH must name the payserver binary"
#endif

PayServerProcess::PayServerProcess() : process_("payserver", ORIN_PAYSERVER_PATH) {}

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
  return process_.start(args, "PKI " + pkiDir());
}

platform::Value PayServerProcess::control(const platform::Value& command) const {
  return process_.control("https://127.0.0.1:" + std::to_string(port()) + "/__control", command,
                          caFile());
}

std::string PayServerProcess::missingPkiText() {
  return "no test PKI in " + pkiDir() +
         ": run scripts/setup to make it (scripts/test runs it first)";
}

void PayServerTest::SetUp() {
  // Without the PKI nothing here can be tested: that is a failure, never a
  // quiet pass.
  ASSERT_TRUE(PayServerProcess::pkiAvailable()) << PayServerProcess::missingPkiText();
  ASSERT_TRUE(server.start()) << server.lastError();
  net::Client::shared()->setCAFile(server.caFile());
}
