/*
 * Filters log lines by level and hands them to one replaceable sink. The three log methods all go
 * through aDriverForward, which reads the switches and the sink from a single shared state. The
 * setters change that state under the same mutex, so they may be called while other threads are
 * logging.
 */
#include "readers/second_vendor/driver_api/a_driver_log_util.h"

#include <mutex>

#include "platform/foundation/singleton.h"

namespace {

struct ADriverLogState {
  std::mutex mutex;
  std::shared_ptr<ADriverLog> sink;
  bool debug = false;
  bool info = false;
};

// The switchboard of the process (fresh in each test).
std::shared_ptr<ADriverLogState> aDriverLogState() {
  static platform::Singleton<ADriverLogState> s;
  return s.get([] { return std::make_shared<ADriverLogState>(); });
}

enum class ADriverLevel { Debug, Info, Error };

void aDriverForward(ADriverLevel level, const std::string& tag, const std::string& message,
                    const std::optional<std::string>& exception) {
  // The sink pointer is copied under the lock and called after it is released. A sink may
  // therefore log or flip a switch itself without deadlocking on the non-recursive mutex, and the
  // copy keeps it alive if setAdriverLog replaces it meanwhile.
  auto state = aDriverLogState();
  std::shared_ptr<ADriverLog> sink;
  {
    std::lock_guard lock(state->mutex);
    // Error has no test here, so it passes whatever the switches say.
    if (level == ADriverLevel::Debug && !state->debug) return;
    if (level == ADriverLevel::Info && !state->info) return;
    sink = state->sink;
  }
  if (!sink) return;
  switch (level) {
    case ADriverLevel::Debug:
      sink->logDebug(tag, message, exception);
      break;
    case ADriverLevel::Info:
      sink->logInfo(tag, message, exception);
      break;
    case ADriverLevel::Error:
      sink->logError(tag, message, exception);
      break;
  }
}

}  // namespace

void ADriverLogUtil::setAdriverLog(std::shared_ptr<ADriverLog> log) {
  auto state = aDriverLogState();
  std::lock_guard lock(state->mutex);
  state->sink = std::move(log);
}

void ADriverLogUtil::setDebugFlag(bool on) {
  auto state = aDriverLogState();
  std::lock_guard lock(state->mutex);
  state->debug = on;
}

void ADriverLogUtil::setInfoFlag(bool on) {
  auto state = aDriverLogState();
  std::lock_guard lock(state->mutex);
  state->info = on;
}

void ADriverLogUtil::logDebug(const std::string& tag, const std::string& message,
                              const std::optional<std::string>& exception) {
  aDriverForward(ADriverLevel::Debug, tag, message, exception);
}

void ADriverLogUtil::logInfo(const std::string& tag, const std::string& message,
                             const std::optional<std::string>& exception) {
  aDriverForward(ADriverLevel::Info, tag, message, exception);
}

void ADriverLogUtil::logError(const std::string& tag, const std::string& message,
                              const std::optional<std::string>& exception) {
  aDriverForward(ADriverLevel::Error, tag, message, exception);
}
