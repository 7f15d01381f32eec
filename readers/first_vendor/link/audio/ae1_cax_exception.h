// The error record of a failed audio call: what failed (at most 255
// characters are kept) and the status the call answered.
#pragma once

#include <string>
#include <string_view>

#include "platform/audio/audio_types.h"
#include "platform/foundation/format.h"

class AE1_CAXException {
 public:
  static constexpr std::size_t kMaxText = 255;

  AE1_CAXException(std::string_view operation, audio::OSStatus status)
      : operation_(operation.substr(0, kMaxText)), status_(status) {}

  const std::string& operation() const { return operation_; }
  audio::OSStatus status() const { return status_; }
  // "<operation> (<status>)", for the log.
  std::string describe() const { return platform::format("%@ (%d)", operation_, static_cast<int>(status_)); }

 private:
  std::string operation_;
  audio::OSStatus status_;
};
