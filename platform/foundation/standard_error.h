// Where the process's standard error goes: the log's lines and every other
// line written there.
#pragma once

#include <string_view>

namespace platform {

// Reopens standard error (descriptor 2) appending to the file `name` in the
// Documents folder, made when missing and kept as it is when present: every
// later line written to standard error, the log's among them, is appended
// there. Answers false, and leaves standard error as it was, for a name
// that is empty or holds a "/", or a file that cannot be opened.
bool redirectStandardErrorToDocuments(std::string_view name);

}  // namespace platform
