// The app's data directories under one data root, and file helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The data root holds Documents, Library, Library/Caches and tmp. It is
// chosen once at start-up (tests use a fresh temporary root); setting it
// creates the directories.
void setDataRoot(const std::string& root);
std::string dataRoot();
std::string documentsDirectory();
std::string libraryDirectory();
std::string cachesDirectory();
std::string temporaryDirectory();

// Joins path components with one "/".
std::string pathJoin(std::string_view a, std::string_view b);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
bool createDirectories(const std::string& path);
bool removeItem(const std::string& path);  // a file or a whole directory
// Whether `path` is a regular file itself (not a link to one).
bool isRegularFile(const std::string& path);
// Removes `path` when it is a regular file: never a directory, never
// through a link (nor the link), never anything else. True when the file
// is gone or was never there.
bool removeRegularFile(const std::string& path);
std::optional<std::string> readFile(const std::string& path);
// Writes to a temporary file beside `path`, flushes it and renames it over
// `path`, so readers see the old content or the new one, never a part.
bool writeFileAtomically(const std::string& path, std::string_view contents);

enum class NewFile {
  Written,  // the file is there whole
  Exists,   // a file (or anything else) has the path already: left as it is
  Failed,   // it could not be written
};
// Writes a file that must not replace another: the same, but put in place
// only when nothing has the path yet (linked, not renamed, so that a file
// made there meanwhile is never written over).
NewFile writeNewFileAtomically(const std::string& path, std::string_view contents);

}  // namespace platform
