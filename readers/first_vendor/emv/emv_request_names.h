// The names a tester reads for the requests asked of the EMV reader's
// controller: the name its caller gives a request while asking it (a
// console's button title), else the controller's own words for it. The
// controller says them when it refuses one request because another waits.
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

// The words for the request an operation of the controller asks
// (`functionName`, such as "getKsn" or "startEmv_Internal:"): the caller's
// name when one is given, else the words the consoles show for it.
std::string emvRequestWords(std::string_view functionName);
