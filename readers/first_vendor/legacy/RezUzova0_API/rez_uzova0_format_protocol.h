// The vocabulary of the old EMV audio reader's one-byte protocol: every
// command name with its one-byte identifier. The host sends the even
// identifier of most pairs and the reader the odd one that follows.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class RezUzova0_FormatProtocol {
 public:
  using CmdSetDict = std::map<std::string, std::uint8_t>;

  // Name to identifier, made anew on each call: 70 names, 69 identifiers
  // (the start-EMV result and the start of EMV with data share 0x87).
  CmdSetDict GetCmdSetDict() const;
};
