#include "tools/payserver/owner_files.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/foundation/paths.h"

namespace payserver {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string statusProblem(const struct stat& status);

std::string openFailure(const std::string& path, int reason) {
  // O_NOFOLLOW answers ELOOP for a symbolic link in place of the file; a
  // directory or a pipe in its place fails otherwise, and is told as such.
  struct stat status {};
  if (reason != ENOENT && ::lstat(path.c_str(), &status) == 0) {
    if (std::string why = statusProblem(status); !why.empty()) return path + " " + why + ": refused";
  }
  if (reason == ELOOP) return path + " is a symbolic link: refused";
  return path + ": " + std::strerror(reason);
}

// Why a file of this status may not hold the bank's secrets; empty when
// it may.
std::string statusProblem(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return "is a symbolic link";
  if (!S_ISREG(status.st_mode)) return "is not a regular file";
  if (status.st_uid != ::geteuid())
    return "belongs to another user (uid " + std::to_string(status.st_uid) + ")";
  return {};
}

// Why a key of this status may not be taken; empty when it may. A key
// is its owner's alone: any permission of its group or of others is
// refused, whoever has read it since could.
std::string keyStatusProblem(const struct stat& status) {
  if (std::string why = statusProblem(status); !why.empty()) return why;
  if ((status.st_mode & 077) != 0)
    return "may be read or written by others than its owner (mode " + octal(status.st_mode) +
           "; a key is its owner's alone)";
  return {};
}

// Whether the open file is one the rules take, made exactly 0600 when it
// has another mode; the reason when it is not.
std::string ownerOnlyProblem(int fd, const std::string& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return path + ": " + std::strerror(errno);
  if (std::string why = statusProblem(status); !why.empty()) return path + " " + why + ": refused";
  if ((status.st_mode & 07777) != kOwnerOnly && ::fchmod(fd, kOwnerOnly) != 0)
    return "cannot make " + path + " readable by its owner alone: " + std::strerror(errno);
  return {};
}

// Opens a file without following a symbolic link and without waiting on
// a pipe put in its place.
int openNoFollow(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kOwnerOnly);
}

// Opens with `flags` and checks; -1 with the reason.
int openChecked(const std::string& path, int flags, std::string* error) {
  const int fd = openNoFollow(path, flags);
  if (fd < 0) {
    if (error) *error = openFailure(path, errno);
    return -1;
  }
  if (std::string problem = ownerOnlyProblem(fd, path); !problem.empty()) {
    ::close(fd);
    if (error) *error = std::move(problem);
    return -1;
  }
  return fd;
}

enum class KeyRead { Read, Missing, Refused };

KeyRead readSecretKey(const std::string& path, std::string* key, std::string* error) {
  const int fd = openNoFollow(path, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) return KeyRead::Missing;
    *error = "the secret key " + openFailure(path, errno);
    return KeyRead::Refused;
  }
  struct stat status {};
  std::string problem;
  if (::fstat(fd, &status) != 0)
    problem = std::strerror(errno);
  else
    problem = keyStatusProblem(status);
  if (problem.empty() && status.st_size != static_cast<off_t>(kSecretKeyBytes))
    problem = "is not " + std::to_string(kSecretKeyBytes) + " bytes long";
  std::string bytes(kSecretKeyBytes, '\0');
  std::size_t got = 0;
  while (problem.empty() && got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) problem = "cannot be read whole";
    else got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!problem.empty()) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    *error = "the secret key " + path + " " + problem + ": refused";
    return KeyRead::Refused;
  }
  *key = std::move(bytes);
  return KeyRead::Read;
}

}  // namespace

int openPrivateKey(const std::string& path, std::string* error) {
  const int fd = openNoFollow(path, O_RDONLY);
  if (fd < 0) {
    if (error)
      *error = errno == ENOENT ? "the private key " + path + " is missing" : "the private key " + openFailure(path, errno);
    return -1;
  }
  struct stat status {};
  std::string problem = ::fstat(fd, &status) != 0 ? std::strerror(errno) : keyStatusProblem(status);
  if (problem.empty()) return fd;
  ::close(fd);
  if (error) *error = "the private key " + path + " " + problem + ": refused";
  return -1;
}

bool checkKeyFolder(const std::string& dir, std::string* error) {
  struct stat status {};
  std::string problem;
  if (::lstat(dir.c_str(), &status) != 0)
    problem = std::string(": ") + std::strerror(errno);
  else if (S_ISLNK(status.st_mode))
    problem = " is a symbolic link: refused";
  else if (!S_ISDIR(status.st_mode))
    problem = " is not a folder: refused";
  else if (status.st_uid != ::geteuid())
    problem = " belongs to another user (uid " + std::to_string(status.st_uid) + "): refused";
  else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    problem = " may be written by others than its owner (mode " + octal(status.st_mode) +
              "; they could take a key away or put one in its place): refused";
  if (problem.empty()) return true;
  if (error) *error = "the key store " + dir + problem;
  return false;
}

int openOwnerOnlyToAppend(const std::string& path, std::string* error) {
  return openChecked(path, O_WRONLY | O_CREAT | O_APPEND, error);
}

int openOwnerOnly(const std::string& path, bool create, std::string* error) {
  return openChecked(path, O_RDWR | (create ? O_CREAT : 0), error);
}

bool ensureOwnerOnlyFile(const std::string& path, bool create, std::string* error) {
  const int fd = openNoFollow(path, O_RDONLY | (create ? O_CREAT : 0));
  if (fd < 0) {
    if (!create && errno == ENOENT) return true;
    if (error) *error = openFailure(path, errno);
    return false;
  }
  std::string problem = ownerOnlyProblem(fd, path);
  ::close(fd);
  if (problem.empty()) return true;
  if (error) *error = std::move(problem);
  return false;
}

bool checkOwnerOnlyPath(const std::string& path, bool exactMode, std::string* error) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return true;
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string why = statusProblem(status);
  if (why.empty() && exactMode && (status.st_mode & 07777) != kOwnerOnly)
    why = "has mode " + octal(status.st_mode) + " (it must be 0600)";
  if (why.empty()) return true;
  if (error) *error = path + " " + why + ": refused";
  return false;
}

namespace {

enum class Held { Nothing, Ours, Refused };

// What has `path`: nothing, a file the rules take that `ofItsForm` (of at
// most `largest` bytes) says the bank wrote, or anything else (refused,
// with the reason).
Held heldAt(const std::string& path, std::size_t largest, std::string_view form,
            const std::function<bool(std::string_view)>& ofItsForm, std::string* error) {
  const int fd = openNoFollow(path, O_RDONLY);
  if (fd < 0 && errno == ENOENT) return Held::Nothing;
  if (fd < 0) {
    if (error) *error = openFailure(path, errno);
    return Held::Refused;
  }
  struct stat status {};
  std::string problem = ::fstat(fd, &status) != 0 ? std::strerror(errno) : statusProblem(status);
  if (problem.empty()) {
    bool ours = static_cast<std::size_t>(status.st_size) <= largest;
    if (ours) {
      std::string held(static_cast<std::size_t>(status.st_size), '\0');
      std::size_t got = 0;
      while (got < held.size()) {
        const ssize_t n = ::pread(fd, held.data() + got, held.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      held.resize(got);
      ours = ofItsForm(held);
      OPENSSL_cleanse(held.data(), held.size());
    }
    if (!ours)
      problem = "holds something other than " + std::string(form) +
                " (the bank writes over nothing but what it wrote there)";
  }
  ::close(fd);
  if (problem.empty()) return Held::Ours;
  if (error) *error = path + " " + problem + ": refused";
  return Held::Refused;
}

}  // namespace

bool mayReplaceOwnFile(const std::string& path, std::size_t largest, std::string_view form,
                       const std::function<bool(std::string_view)>& ofItsForm, std::string* error) {
  return heldAt(path, largest, form, ofItsForm, error) != Held::Refused;
}

bool replaceOwnFile(const std::string& path, std::string_view contents, std::size_t largest, std::string_view form,
                    const std::function<bool(std::string_view)>& ofItsForm, std::string* error) {
  // Twice at most: a file made under the name meanwhile is looked at as
  // one found there.
  for (int round = 0; round < 2; ++round) {
    switch (heldAt(path, largest, form, ofItsForm, error)) {
      case Held::Refused:
        return false;
      case Held::Ours:
        if (platform::writeFileAtomically(path, contents)) return true;
        if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
      case Held::Nothing:
        switch (platform::writeNewFileAtomically(path, contents)) {
          case platform::NewFile::Written:
            return true;
          case platform::NewFile::Exists:
            continue;
          case platform::NewFile::Failed:
            if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
  }
  if (error) *error = "cannot write " + path + ": it changed as it was written";
  return false;
}

std::optional<std::string> loadSecretKey(const std::string& path, bool make, std::string* error) {
  std::string key;
  std::string why;
  auto refused = [&](std::string reason) -> std::optional<std::string> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  switch (readSecretKey(path, &key, &why)) {
    case KeyRead::Read:
      return key;
    case KeyRead::Refused:
      return refused(why);
    case KeyRead::Missing:
      if (!make) return refused("the secret key " + path + " is missing");
      break;
  }
  // Made whole in a file of its own beside `path` (mode 0600), then linked
  // into place: the name is made only if nothing, not even a symbolic
  // link, has it; when another server was first, its key is read instead.
  unsigned char bytes[kSecretKeyBytes];
  const bool made = RAND_bytes(bytes, sizeof bytes) == 1 &&
                    platform::writeNewFileAtomically(
                        path, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)) !=
                        platform::NewFile::Failed;
  OPENSSL_cleanse(bytes, sizeof bytes);
  if (!made) return refused("cannot make the secret key " + path);
  if (readSecretKey(path, &key, &why) != KeyRead::Read)
    return refused(why.empty() ? "the secret key " + path + " vanished as it was made" : why);
  return key;
}

bool moveKeyInto(const std::string& from, const std::string& to, std::string* error) {
  auto refused = [&](std::string reason) {
    if (error) *error = std::move(reason);
    return false;
  };
  std::string moved;
  std::string why;
  switch (readSecretKey(from, &moved, &why)) {
    case KeyRead::Missing:
      return true;
    case KeyRead::Refused:
      return refused(why);
    case KeyRead::Read:
      break;
  }
  std::string kept;
  KeyRead there = readSecretKey(to, &kept, &why);
  if (there == KeyRead::Missing) {
    // The new name is made only if nothing has it (a key made meanwhile is
    // compared below); across file systems the bytes are written anew.
    bool placed = ::link(from.c_str(), to.c_str()) == 0;
    int reason = errno;
    if (!placed && reason == EXDEV) {
      const platform::NewFile written = platform::writeNewFileAtomically(to, moved);
      placed = written == platform::NewFile::Written;
      reason = written == platform::NewFile::Exists ? EEXIST : EIO;
    }
    if (!placed && reason != EEXIST) {
      OPENSSL_cleanse(moved.data(), moved.size());
      return refused("cannot move the key " + from + " to " + to + ": " + std::strerror(reason));
    }
    there = readSecretKey(to, &kept, &why);
  }
  const bool same = there == KeyRead::Read && CRYPTO_memcmp(kept.data(), moved.data(), kSecretKeyBytes) == 0;
  OPENSSL_cleanse(kept.data(), kept.size());
  OPENSSL_cleanse(moved.data(), moved.size());
  if (there == KeyRead::Refused) return refused(why);
  if (!same)
    return refused("the key " + from + " lies beside the state, where every copy of its folder carries it, and " +
                   to + " is another key: move it apart and name it with --state-key");
  if (::unlink(from.c_str()) != 0)
    return refused("cannot remove the key " + from + " from beside the state: " + std::strerror(errno));
  return true;
}

}  // namespace payserver
