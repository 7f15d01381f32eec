/*
 * Sends a signal to the application's own process or, under the test face, records the request
 * instead. The static methods share one ProcessTestFace and take its mutex for each access.
 */
#include "platform/foundation/process.h"

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/foundation/singleton.h"
#include "platform/foundation/test_environment.h"

namespace platform {

namespace {

struct ProcessTestFace {
  std::mutex mutex;
  std::optional<bool> recordOnly;  // unset: on while a test environment exists
  std::optional<int> lastSignal;
  std::size_t count = 0;
};

std::shared_ptr<ProcessTestFace> processTestFace() {
  static Singleton<ProcessTestFace> instance;
  return instance.get([] { return std::make_shared<ProcessTestFace>(); });
}

}  // namespace

void Process::terminateSelf(int signal) {
  auto face = processTestFace();
  {
    // The lock is let go before the signal is sent, so a handler that calls back into these
    // methods does not find the mutex held.
    std::lock_guard lock(face->mutex);
    // A value from setTestFace wins, even false; left unset, the test environment's existence
    // decides.
    if (face->recordOnly.value_or(TestEnvironment::current() != nullptr)) {
      face->lastSignal = signal;
      ++face->count;
      return;
    }
  }
  ::kill(::getpid(), signal);
}

void Process::setTestFace(bool recordOnly) {
  auto face = processTestFace();
  std::lock_guard lock(face->mutex);
  face->recordOnly = recordOnly;
}

std::optional<int> Process::lastTermination() {
  auto face = processTestFace();
  std::lock_guard lock(face->mutex);
  return face->lastSignal;
}

std::size_t Process::terminationCount() {
  auto face = processTestFace();
  std::lock_guard lock(face->mutex);
  return face->count;
}

}  // namespace platform
