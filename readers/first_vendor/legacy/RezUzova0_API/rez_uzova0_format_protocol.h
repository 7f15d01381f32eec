// The vocabulary of the old EMV audio reader's one-byte protocol: every
// command name with its one-byte identifier. The host sends the even
// identifier of most pairs and the reader the odd one that follows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class RezUzova0_FormatProtocol {
 public:
  using CmdSetDict = std::map<std::string, std::uint8_t>;

  // Name to identifier, a copy of its own for the caller: 70 names, 69
  // identifiers (the start-EMV result and the start of EMV with data share
  // 0x87).
  CmdSetDict GetCmdSetDict() const;

  // The lookups of the table, made once: the identifier of a name, and the
  // first name (in the table's order) of an identifier, "" for none.
  static std::optional<std::uint8_t> idOfName(const std::string& name);
  static const std::string& nameOfID(std::uint8_t id);
};
