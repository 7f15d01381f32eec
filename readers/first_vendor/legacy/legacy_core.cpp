/*
 * Stores the callbacks through which the legacy cores reach the layer above, in one process-wide
 * record under one mutex. The setters replace a callback, and the callers copy it out under the
 * lock and run it afterwards.
 */
#include "readers/first_vendor/legacy/legacy_core.h"

namespace {

struct LegacyHooks {
  std::mutex mutex;
  LegacyCoreHooks::Reset reset;
  LegacyCoreHooks::VersionQuery version;
  LegacyCoreHooks::VersionQuery buildNumber;
};

LegacyHooks& legacyHooks() {
  static LegacyHooks hooks;
  return hooks;
}

}  // namespace

void LegacyCoreHooks::setResetUnifiedController(Reset reset) {
  std::lock_guard lock(legacyHooks().mutex);
  legacyHooks().reset = std::move(reset);
}

void LegacyCoreHooks::resetUnifiedController() {
  Reset reset;
  {
    std::lock_guard lock(legacyHooks().mutex);
    // Running the copy outside the lock lets a callback install or call hooks itself without
    // deadlocking on this non-recursive mutex.
    reset = legacyHooks().reset;
  }
  if (reset) reset();
}

void LegacyCoreHooks::setIntegratedApiQueries(VersionQuery version, VersionQuery buildNumber) {
  std::lock_guard lock(legacyHooks().mutex);
  legacyHooks().version = std::move(version);
  legacyHooks().buildNumber = std::move(buildNumber);
}

platform::Value LegacyCoreHooks::integratedApiVersion() {
  VersionQuery query;
  {
    std::lock_guard lock(legacyHooks().mutex);
    query = legacyHooks().version;
  }
  // Without an installed query the caller still gets an object, just an empty one.
  return query ? query() : platform::Value::object();
}

platform::Value LegacyCoreHooks::integratedApiBuildNumber() {
  VersionQuery query;
  {
    std::lock_guard lock(legacyHooks().mutex);
    query = legacyHooks().buildNumber;
  }
  return query ? query() : platform::Value::object();
}
