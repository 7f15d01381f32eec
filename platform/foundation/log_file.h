// Where the log's lines go, for a program that keeps them in a file of its
// run: standard error by default.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The lines are appended to the file at `path` (made if missing), and also
// written to standard error when `alsoStandardError`. Answers false, and
// changes nothing, when the file cannot be opened. An empty path brings
// back standard error alone.
bool setLogFile(const std::string& path, bool alsoStandardError);

// The lines go to standard error as well when they go to a file (what
// --verbose asks for at the start, asked for later).
void logAlsoOnStandardError();

// A whole line of another library's log (ending in a line feed, or given
// one), written where the log's lines go.
void logLine(std::string_view line);

}  // namespace platform
