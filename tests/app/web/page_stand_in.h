// Runs scripts in a stand-in page under Node.js (tests/app/web/js/
// page_stand_in.js): the frame addresses the page made the browser load,
// the answers the page's functions received, and script errors.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"

namespace page_stand_in {

struct PageRun {
  bool ran = false;
  std::vector<std::string> navigations;
  platform::Value answers = platform::Value::array();
  std::vector<std::string> errors;
};

inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The address a browser requests for the page's hidden bridge frame: the
// request text after "nvurl://?json=", with what an address cannot hold
// escaped (as js/page_stand_in.js does).
inline std::string bridgeFrameURL(const std::string& json) {
  std::string url = "nvurl://?json=";
  for (unsigned char c : json) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    } else {
      url += static_cast<char>(c);
    }
  }
  return url;
}

// Each script is written to a file under the test's data root and run in
// order in one page.
inline PageRun run(const std::vector<std::string>& scripts) {
  PageRun result;
  auto* env = platform::TestEnvironment::current();
  const std::filesystem::path dir = std::filesystem::path(env->dataRoot()) / "page_stand_in";
  std::filesystem::create_directories(dir);
  std::string command = "node " + shellQuote(platform::TestEnvironment::sourceRoot() +
                                             "/tests/app/web/js/page_stand_in.js");
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const auto file = dir / ("script" + std::to_string(i) + ".js");
    std::ofstream(file, std::ios::binary) << scripts[i];
    command += " " + shellQuote(file.string());
  }
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pclose(pipe) != 0) return result;
  auto parsed = platform::parseJson(output);
  if (!parsed || !parsed->is_object()) return result;
  result.ran = true;
  for (const auto& n : (*parsed)["navigations"]) result.navigations.push_back(n.get<std::string>());
  result.answers = (*parsed)["answers"];
  for (const auto& e : (*parsed)["errors"]) result.errors.push_back(e.get<std::string>());
  return result;
}

}  // namespace page_stand_in
