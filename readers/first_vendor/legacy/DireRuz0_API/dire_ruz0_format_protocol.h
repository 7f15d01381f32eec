// The command table of the old PIN pad's one-byte protocol: command name to
// its one-byte ID. Every name is "kCmdSet_", a word, "_0x" and the ID in
// two upper-case hex digits ("kCmdSet_SetAmount_0x04"), except
// "kCmdSet_ClearDisplayMessage_23" (ID 0x23). 74 names map to 71 IDs: 0x90,
// 0x91 and 0x5C carry two names each, and the name tells which operation is
// under way.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/singleton.h"

// Name to ID, in the order of the names.
using DireRuz0CmdSetDict = std::map<std::string, std::uint8_t, std::less<>>;

class DireRuz0_FormatProtocol {
 public:
  // The shared table object, made on first use.
  static std::shared_ptr<DireRuz0_FormatProtocol> sharedInstance();
  // A new table object, which becomes the shared one.
  static std::shared_ptr<DireRuz0_FormatProtocol> init();

  // The table: a new copy on every call.
  DireRuz0CmdSetDict GetCmdSetDict() const;

  // Lookups over the same table without copying it: the ID of a name, and
  // the first name (in the table's order) of an ID, "" when none has it.
  static const DireRuz0CmdSetDict& table();
  static bool idOfName(std::string_view name, std::uint8_t& id);
  static const std::string& nameOfId(std::uint8_t id);

 private:
  DireRuz0_FormatProtocol() = default;
  static platform::Singleton<DireRuz0_FormatProtocol>& sharedSlot();
};
