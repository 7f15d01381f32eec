/*
 * Settles one root directory for the process and builds the data directories' paths from it, then
 * offers file helpers that report trouble by their result. The root is shared state behind one
 * mutex, chosen by setDataRoot() or, failing that, by the first dataRoot() call. Both atomic
 * writers put the contents in a flushed temporary beside the target, give it its final name in one
 * step, and then sync the directory.
 */
#include "platform/foundation/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::mutex& rootMutex() {
  static std::mutex m;
  return m;
}

// Read and written only with rootMutex() held; an empty string means that no root is settled yet.
std::string& rootStorage() {
  static std::string root;
  return root;
}

// Errors are dropped here. Library itself appears as the parent of Library/Caches.
void createLayout(const std::string& root) {
  std::error_code ec;
  for (const char* sub : {"Documents", "Library/Caches", "tmp"}) {
    fs::create_directories(fs::path(root) / sub, ec);
  }
}

// Where the data lives when start-up chose no root: the user's data
// directory, as desktop programs keep theirs.
std::string defaultRoot() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return pathJoin(xdg, "orin");
  if (const char* home = std::getenv("HOME"); home && *home)
    return pathJoin(home, ".local/share/orin");
  std::error_code ec;
  return pathJoin(fs::temp_directory_path(ec).string(), "orin");
}

bool writeAll(int fd, std::string_view contents) {
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // broken off by a signal is tried again.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void setDataRoot(const std::string& root) {
  std::lock_guard lock(rootMutex());
  rootStorage() = root;
  createLayout(root);
}

std::string dataRoot() {
  std::lock_guard lock(rootMutex());
  if (rootStorage().empty()) {
    rootStorage() = defaultRoot();
    createLayout(rootStorage());
  }
  // A copy, made before the lock goes, so a later setDataRoot() cannot change it under the caller.
  return rootStorage();
}

std::string documentsDirectory() { return pathJoin(dataRoot(), "Documents"); }
std::string libraryDirectory() { return pathJoin(dataRoot(), "Library"); }
std::string cachesDirectory() { return pathJoin(dataRoot(), "Library/Caches"); }
std::string temporaryDirectory() { return pathJoin(dataRoot(), "tmp"); }

// An empty side gives the other unchanged. Otherwise the slashes where they meet become one:
// "/a//" and "/b" give "/a/b", and "/" and "b" give "/b".
std::string pathJoin(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  while (a.size() > 1 && a.back() == '/') a.remove_suffix(1);
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  std::string out(a);
  if (out != "/") out += '/';
  out += b;
  return out;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool createDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return !ec && fs::is_directory(path, ec);
}

bool removeItem(const std::string& path) {
  std::error_code ec;
  // Looks at the path itself, so a link whose target is gone still counts as there and is removed.
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  fs::remove_all(path, ec);
  return !ec;
}

bool isRegularFile(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

bool removeRegularFile(const std::string& path) {
  std::error_code ec;
  const auto type = fs::symlink_status(path, ec).type();
  // Tested before `ec`, which may be set for a missing path too.
  if (type == fs::file_type::not_found) return true;
  if (ec || type != fs::file_type::regular) return false;
  // unlink() never removes a directory nor follows a link, whatever took
  // the path since the look above.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::optional<std::string> readFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  // An empty file inserts nothing and sets failbit on `out` alone, so it still reads as an empty
  // string.
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

namespace {

// A temporary file beside `target` holding `contents`, flushed; its path,
// or nothing when it could not be written.
std::optional<std::string> writeBeside(const fs::path& target, std::string_view contents) {
  if (target.filename().empty()) return std::nullopt;
  // rename() and link() work only within one file system, hence the same directory. For "/d/a.txt"
  // the pattern is "/d/.a.txt.tmp-XXXXXX", whose last six characters mkstemp() overwrites in
  // place.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::nullopt;
  bool ok = writeAll(fd, contents) && ::fsync(fd) == 0;
  // close() stands first in the expression so that it runs even after a failed write; its own
  // failure counts too.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return temp;
}

// Makes a change of the directory's entries durable.
void syncDirectory(const fs::path& target) {
  const fs::path dir = target.parent_path();
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view contents) {
  const fs::path target(path);
  auto temp = writeBeside(target, contents);
  if (!temp) return false;
  if (::rename(temp->c_str(), path.c_str()) != 0) {
    ::unlink(temp->c_str());
    return false;
  }
  syncDirectory(target);
  return true;
}

NewFile writeNewFileAtomically(const std::string& path, std::string_view contents) {
  const fs::path target(path);
  std::error_code ec;
  // An early look that spares writing the temporary; link() below decides.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) return ec ? NewFile::Failed : NewFile::Exists;
  auto temp = writeBeside(target, contents);
  if (!temp) return NewFile::Failed;
  // link() never replaces what has the path, whatever came there since.
  const int linked = ::link(temp->c_str(), path.c_str());
  // Saved at once, since unlink() may overwrite errno.
  const int error = errno;
  ::unlink(temp->c_str());
  if (linked != 0) return error == EEXIST ? NewFile::Exists : NewFile::Failed;
  syncDirectory(target);
  return NewFile::Written;
}

}  // namespace platform
