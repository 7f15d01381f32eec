// The indented blocks of the README's section "## The app host", read from
// README.md as it is printed: the README test runs each of them, and a
// host test that runs one of the README's scripts reads it here by name,
// so that the script it runs is the one the README shows.
#pragma once

#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/test_environment.h"

namespace readme {

struct Block {
  std::string name;     // from the heading of its paragraph, e.g. "PayURLs", "ServicesAndTravel_2"
  std::string heading;  // "Pay URLs"
  int readmeLine = 0;   // where the block starts (1-based)
  std::vector<std::string> lines;
};

// A block prints as its name (in the names of test cases too).
inline void PrintTo(const Block& block, std::ostream* out) { *out << block.name; }

inline std::string path() { return platform::TestEnvironment::sourceRoot() + "/README.md"; }

// "A card payment with the Tavro audio reader" -> "ACardPaymentWithTheTavroAudioReader".
inline std::string nameOf(const std::string& heading) {
  std::string name;
  bool upper = true;
  for (char c : heading) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name.empty() ? "Introduction" : name;
}

// The blocks of the host's section, each named after the bold heading
// ("**Pay URLs.**") of the paragraph it belongs to, with "_2", "_3" ... for
// the later blocks under one heading.
inline std::vector<Block> hostBlocks() {
  std::ifstream in(path());
  std::vector<Block> blocks;
  std::map<std::string, int> perName;
  std::string heading;
  bool inSection = false;
  bool previousBlank = true;
  Block* open = nullptr;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.starts_with("## ")) {
      inSection = line == "## The app host";
      open = nullptr;
      continue;
    }
    if (!inSection) continue;
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    if (line.starts_with("    ") && !blank && (open || previousBlank)) {
      if (!open) {
        Block block;
        block.heading = heading;
        block.name = nameOf(heading);
        if (int n = ++perName[block.name]; n > 1) block.name += "_" + std::to_string(n);
        block.readmeLine = number;
        blocks.push_back(std::move(block));
        open = &blocks.back();
      }
      open->lines.push_back(line.substr(4));
    } else if (!blank) {
      open = nullptr;
      if (line.starts_with("**")) {
        auto end = line.find(".**");
        if (end != std::string::npos) heading = line.substr(2, end - 2);
      }
    }
    previousBlank = blank;
  }
  return blocks;
}

// The block of the host's section named `name` as a script, each line
// ended by a newline; empty when the README has no such block.
inline std::string hostScript(const std::string& name) {
  for (const auto& block : hostBlocks()) {
    if (block.name != name) continue;
    std::string script;
    for (const auto& line : block.lines) script += line + "\n";
    return script;
  }
  return {};
}

}  // namespace readme
