/*
 * Duplicates a newly opened file's descriptor onto descriptor 2, so code that already writes to
 * standard error needs no change.
 */
#include "platform/foundation/standard_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/foundation/paths.h"

namespace platform {

bool redirectStandardErrorToDocuments(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return false;
  const std::string path = pathJoin(documentsDirectory(), name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // What is still buffered belongs where standard error went before.
  std::fflush(stderr);
  int result;
  // A signal can interrupt dup2; just that failure is tried again, any other ends the loop.
  do {
    result = ::dup2(fd, STDERR_FILENO);
  } while (result < 0 && errno == EINTR);
  ::close(fd);
  return result >= 0;
}

}  // namespace platform
