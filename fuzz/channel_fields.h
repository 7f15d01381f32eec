// The fields the first vendor's channel check hands over for a checked
// channel frame: flags, block byte, then the data (kind 1 of the EMV
// receive harness; what the simulated reader's frames must read as).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/foundation/bytes.h"
#include "platform/foundation/value.h"

namespace fuzz {

inline platform::Value channelFields(const platform::bytes::Bytes& frame) {
  const std::uint8_t flags = frame.size() > 0 ? frame[0] : 0;
  const std::uint8_t block = frame.size() > 1 ? frame[1] : 0;
  const platform::bytes::Bytes data(frame.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(frame.size())),
                                    frame.end());
  return platform::Value{
      {"firstByte", static_cast<int>(flags)},
      {"isResend", (flags & 0x40) != 0},
      {"isEncrypted", (flags & 0x80) != 0},
      {"maxBlockIndex", block >> 4},
      {"currentBlockIndex", block & 0x0F},
      {"channelStatus", flags & 0x07},
      {"channelDataLength", static_cast<int>(data.size())},
      {"channelData", platform::makeData(data)},
  };
}

}  // namespace fuzz
