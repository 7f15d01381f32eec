// The names a tester reads for the requests asked of the first vendor's
// EMV readers, whichever core sends them: the name its caller gives a
// request while asking it (a console's button title), else the one table
// of console titles. A core says them when it refuses one request because
// another waits.
#pragma once

#include <string>
#include <string_view>

// While it lives, the requests this thread asks are named `words` (the
// name given before comes back when it goes). Names the request; asks
// nothing.
class EmvRequestAskedAs {
 public:
  explicit EmvRequestAskedAs(std::string words);
  ~EmvRequestAskedAs();
  EmvRequestAskedAs(const EmvRequestAskedAs&) = delete;
  EmvRequestAskedAs& operator=(const EmvRequestAskedAs&) = delete;

  // The name this thread's caller gives the request it asks now, or "".
  static const std::string& current();

 private:
  std::string before_;
};

// The console title of a request, by the unified controller's operation
// ("getKsn", "startEmv_Internal:") or the old PIN pad core's command
// ("kCmdSet_GetDeviceInfo_0x08"): one table for every core, in the words
// of the unified console's buttons. A request no button asks (an answer
// to the reader, the link's own) has words of its own; one without any is
// named by its operation.
std::string requestTitle(std::string_view operationOrCommand);

// The words for a request asked now: the caller's name when one is given,
// else requestTitle.
std::string emvRequestWords(std::string_view operationOrCommand);
