/*
 * Keeps each accepted start configuration in one process-wide list guarded by a mutex. Starting
 * appends to it, and the recorder reads it back as a whole or as its last entry, so being started
 * simply means the list is not empty.
 */
#include "platform/device/statistics_sdk.h"

#include <memory>
#include <mutex>

#include "platform/foundation/singleton.h"

namespace device {

namespace {

struct StatisticsState {
  std::mutex mutex;
  std::vector<StatisticsConfiguration> starts;
};

std::shared_ptr<StatisticsState> statisticsState() {
  static platform::Singleton<StatisticsState> s;
  return s.get([] { return std::make_shared<StatisticsState>(); });
}

}  // namespace

bool Statistics::startWithConfiguration(const StatisticsConfiguration& configuration) {
  // Refused before the state is touched, so a failed start leaves the earlier configuration in
  // force.
  if (configuration.appKey.empty()) return false;
  auto s = statisticsState();
  std::lock_guard lock(s->mutex);
  s->starts.push_back(configuration);
  return true;
}

bool Statistics::isStarted() { return StatisticsRecorder::current().has_value(); }

std::vector<StatisticsConfiguration> StatisticsRecorder::starts() {
  auto s = statisticsState();
  std::lock_guard lock(s->mutex);
  // The copy is made while the lock is held.
  return s->starts;
}

std::optional<StatisticsConfiguration> StatisticsRecorder::current() {
  auto s = statisticsState();
  std::lock_guard lock(s->mutex);
  if (s->starts.empty()) return std::nullopt;
  return s->starts.back();
}

}  // namespace device
