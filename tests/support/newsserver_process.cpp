/*
 * Runs the newsserver binary through a ServerProcess, turning options into command-line arguments
 * and sending control commands to a path under the server's base address.
 */
#include "tests/support/newsserver_process.h"

#include <vector>

#include "platform/foundation/value.h"

#ifndef ORIN_NEWSSERVER_PATH
#error "ORIN_NEWSSERVER_PATH must name the newsserver binary"
#endif

NewsServerProcess::NewsServerProcess() : process_("newsserver", ORIN_NEWSSERVER_PATH) {}

std::string NewsServerProcess::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

bool NewsServerProcess::start(const Options& options) {
  std::vector<std::string> args = {"--port", std::to_string(options.port)};
  // With no editions file the flag is left out altogether, so the server never receives an empty
  // path.
  if (!options.editionsFile.empty()) {
    args.push_back("--editions");
    args.push_back(options.editionsFile);
  }
  return process_.start(args);
}

platform::Value NewsServerProcess::control(const platform::Value& command) const {
  return process_.control(baseUrl() + "/__control", command);
}

void NewsServerTest::SetUp() { ASSERT_TRUE(news.start()) << news.lastError(); }
