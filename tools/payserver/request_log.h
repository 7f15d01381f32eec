// The log of decoded requests, kept in memory. Safe to call from the
// request threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/foundation/value.h"

namespace payserver {

class RequestLog {
 public:
  static constexpr std::size_t kDefaultLogSize = 1000;

  explicit RequestLog(std::size_t logSize) : logSize_(logSize) {}

  // The log of decoded requests: the last entries only (see the
  // constructor), each numbered by `seq` from 1 on.
  void log(platform::Value entry);
  platform::Value logEntries() const;
  // Whether entries keep the decrypted passwords and PINs (for a test that
  // asks; off at start).
  void setKeepSecrets(bool keep);
  bool keepSecrets() const;

 private:
  mutable std::mutex mutex_;
  std::deque<platform::Value> log_;
  std::size_t logSize_;
  std::uint64_t logSeq_ = 0;
  bool keepSecrets_ = false;
};

}  // namespace payserver
