// The command table of the EMV controller's TLV protocol: message name to
// two-byte command ID, and back.
//
// Names tell who sends a message: HostCmd_ (a phone request, ID 0x8nnn),
// DeviceAck_ (the reader accepted it, ID 0x0nnn + 1), DeviceResult_ (its
// outcome, or a spontaneous report), DeviceCmd_ (a reader request to the
// phone), HostAck_ (the phone accepted a reader message, its ID with bit 15
// set, plus 1) and HostResult_ (the phone's answer to a reader request).
// The name ends in _0x and the ID.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/singleton.h"

// Message name to command ID as upper-case hexadecimal text without prefix:
// four digits for the TLV protocol, two ("50", "55", "66") for the three
// messages of the older one-byte protocol, "" for the six placeholders.
using EmvCmdSetDict = std::map<std::string, std::string>;

class EmvDevice_FormatProtocol {
 public:
  // The shared table object, made on first use.
  static std::shared_ptr<EmvDevice_FormatProtocol> sharedInstance();
  // A new table object, which becomes the shared one.
  static std::shared_ptr<EmvDevice_FormatProtocol> init();

  // The table of the 115 names, made once (a caller that changes its copy
  // changes no one else's).
  const EmvCmdSetDict& GetCmdSetDict() const;
  // The name whose ID is `commandID` ("0102"), or "" when none has it
  // (also for the empty ID).
  std::string getCommandNameByCommandID(std::string_view commandID) const;

 private:
  EmvDevice_FormatProtocol() = default;
  static platform::Singleton<EmvDevice_FormatProtocol>& sharedSlot();
};
