// What a validation found, before it reaches the validator's fields: the
// checks of each format are plain functions of the received bytes.
#pragma once

#include <optional>

#include "readers/first_vendor/link/validate_signal_result.h"

struct GA_ValidateSignalResult::Outcome {
  // The state to publish; 0 publishes nothing.
  int state = 0;
  std::optional<std::uint8_t> cmdID;
  std::optional<std::uint8_t> resendByte;
  Bytes result;
  std::optional<platform::Value> dict;
  // The log line that goes with the state, if any.
  const char* log = nullptr;
};

namespace first_vendor_link {

using ValidationOutcome = GA_ValidateSignalResult::Outcome;

inline constexpr int kValidateStateValid = 1;
inline constexpr int kValidateStateChecksum = 2;
inline constexpr int kValidateStateLength = 3;
inline constexpr int kValidateStateFormat = 4;
inline constexpr int kValidateStateChannel = 5;

// The bytes [from, to) of a view as a byte string.
inline platform::bytes::Bytes bytesOf(platform::bytes::ByteView view, std::size_t from,
                                      std::size_t to) {
  return platform::bytes::Bytes(view.begin() + static_cast<std::ptrdiff_t>(from),
                                view.begin() + static_cast<std::ptrdiff_t>(to));
}

// The format checks the formats share (C07 routes to the others).
ValidationOutcome checkC04(platform::bytes::ByteView b,
                           const GA_ValidateSignalResult::CmdSetDict& cmdSet);
ValidationOutcome checkGenericCommand(platform::bytes::ByteView b);
ValidationOutcome checkC05(platform::bytes::ByteView b, bool specialChecking);

}  // namespace first_vendor_link
