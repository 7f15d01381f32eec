/*
 * Numbers the entries and drops the oldest beyond the size limit; one mutex guards the queue, the
 * counter and the secrets flag.
 */
#include "tools/payserver/request_log.h"

namespace payserver {

// ---- The log ----

void RequestLog::log(platform::Value entry) {
  std::lock_guard lock(mutex_);
  // Numbered under the lock, so queue order and number order agree.
  entry["seq"] = ++logSeq_;
  log_.push_back(std::move(entry));
  while (log_.size() > logSize_) log_.pop_front();
}

platform::Value RequestLog::logEntries() const {
  std::lock_guard lock(mutex_);
  platform::Value out = platform::Value::array();
  for (const auto& entry : log_) out.push_back(entry);
  return out;
}

void RequestLog::setKeepSecrets(bool keep) {
  std::lock_guard lock(mutex_);
  keepSecrets_ = keep;
}

bool RequestLog::keepSecrets() const {
  std::lock_guard lock(mutex_);
  return keepSecrets_;
}

}  // namespace payserver
