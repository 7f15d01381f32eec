// The indented blocks of the documents that show the app host at work
// (docs/host.md, then docs/consoles.md, to which the README points), read
// as they are printed: the README test runs each of them, and a host test
// that runs one of the documents' scripts reads it here by name, so that
// the script it runs is the one the document shows.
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
  std::string name;      // from the heading of its paragraph, e.g. "PayURLs", "ServicesAndTravel_2"
  std::string heading;   // "Pay URLs"
  std::string document;  // "docs/host.md"
  int line = 0;          // where the block starts in its document (1-based)
  std::vector<std::string> lines;
};

// A block prints as its name (in the names of test cases too).
inline void PrintTo(const Block& block, std::ostream* out) { *out << block.name; }

// The documents whose blocks are the host's examples, in the order their
// examples run, from the source root.
inline const std::vector<std::string>& documents() {
  static const std::vector<std::string> all = {"docs/host.md", "docs/consoles.md"};
  return all;
}

inline std::string pathOf(const std::string& document) {
  return platform::TestEnvironment::sourceRoot() + "/" + document;
}

// "docs/host.md and docs/consoles.md", for messages.
inline std::string documentNames() {
  std::string names;
  for (std::size_t i = 0; i < documents().size(); ++i)
    names += (i == 0 ? "" : i + 1 == documents().size() ? " and " : ", ") + documents()[i];
  return names;
}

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

// The blocks of one document, appended to `blocks`, each named after the
// bold heading ("**Pay URLs.**") of the paragraph it belongs to, with
// "_2", "_3" ... for the later blocks under one heading (`perName` counts
// them across the documents). False when the document cannot be read.
inline bool readBlocks(const std::string& document, std::vector<Block>& blocks,
                       std::map<std::string, int>& perName) {
  std::ifstream in(pathOf(document));
  if (!in) return false;
  std::string heading;
  bool previousBlank = true;
  bool open = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    if (line.starts_with("    ") && !blank && (open || previousBlank)) {
      if (!open) {
        Block block;
        block.heading = heading;
        block.name = nameOf(heading);
        if (int n = ++perName[block.name]; n > 1) block.name += "_" + std::to_string(n);
        block.document = document;
        block.line = number;
        blocks.push_back(std::move(block));
        open = true;
      }
      blocks.back().lines.push_back(line.substr(4));
    } else if (!blank) {
      open = false;
      if (line.starts_with("**")) {
        auto end = line.find(".**");
        if (end != std::string::npos) heading = line.substr(2, end - 2);
      }
    }
    previousBlank = blank;
  }
  return true;
}

// The documents that cannot be read or hold no block: each of them is a
// failure of whoever runs the examples, never a reason to run fewer.
inline std::vector<std::string> missingDocuments() {
  std::vector<std::string> missing;
  for (const auto& document : documents()) {
    std::vector<Block> blocks;
    std::map<std::string, int> perName;
    if (!readBlocks(document, blocks, perName) || blocks.empty()) missing.push_back(document);
  }
  return missing;
}

// The blocks of every document, in the order of documents().
inline std::vector<Block> hostBlocks() {
  std::vector<Block> blocks;
  std::map<std::string, int> perName;
  for (const auto& document : documents()) readBlocks(document, blocks, perName);
  return blocks;
}

// The block named `name` as a script, each line ended by a newline; empty
// when no document has such a block.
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
