// The application's own process.
#pragma once

#include <cstddef>
#include <optional>

namespace platform {

class Process {
 public:
  // Sends `signal` to the own process: 9 ends it at once, with no handler
  // run and nothing saved. Under the test face the request is only
  // recorded and the process goes on.
  static void terminateSelf(int signal);

  // ---- Test face ----
  // On by default while a test environment exists, so that a test never
  // ends its own runner; off, the signal is sent even there (a test whose
  // child process is to end). The test environment drops the setting and
  // the records between tests.
  static void setTestFace(bool recordOnly);
  // The signal of the last recorded request; nothing when none was made.
  static std::optional<int> lastTermination();
  static std::size_t terminationCount();
};

}  // namespace platform
