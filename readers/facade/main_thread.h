// Screen work of the reader code, which is called from reader threads.
#pragma once

#include "platform/foundation/run_loop.h"

namespace readers {

// Runs the task now on the main thread, else posts it to the main run loop.
inline void runOnMain(platform::Task task) {
  if (platform::RunLoop::isMainThread()) {
    task();
  } else {
    platform::performOnMain(std::move(task));
  }
}

}  // namespace readers
