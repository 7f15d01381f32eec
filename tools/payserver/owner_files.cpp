#include "tools/payserver/owner_files.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/foundation/paths.h"

namespace payserver {

namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

std::string openFailure(const std::string& path, int reason) {
  // O_NOFOLLOW answers ELOOP for a symbolic link in place of the file.
  if (reason == ELOOP) return path + " is a symbolic link: refused";
  return path + ": " + std::strerror(reason);
}

// Whether the open file is a regular file of this user, made 0600 when it
// has another mode; the reason when it is not.
std::string ownerOnlyProblem(int fd, const std::string& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return path + " is not a regular file: refused";
  if (status.st_uid != ::geteuid()) return path + " belongs to another user: refused";
  if ((status.st_mode & 07777) != kOwnerOnly && ::fchmod(fd, kOwnerOnly) != 0)
    return "cannot make " + path + " readable by its owner alone: " + std::strerror(errno);
  return {};
}

// Opens a file without following a symbolic link and without waiting on
// a pipe put in its place.
int openNoFollow(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kOwnerOnly);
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
  else if (!S_ISREG(status.st_mode))
    problem = "is not a regular file";
  else if (status.st_uid != ::geteuid())
    problem = "belongs to another user";
  else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    problem = "may be read by others than its owner (it must be mode 0600)";
  else if (status.st_size != static_cast<off_t>(kSecretKeyBytes))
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

int openOwnerOnlyToAppend(const std::string& path, std::string* error) {
  const int fd = openNoFollow(path, O_WRONLY | O_CREAT | O_APPEND);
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

bool ensureOwnerOnlyFile(const std::string& path, bool create, std::string* error) {
  const int fd = openNoFollow(path, O_RDONLY | (create ? O_CREAT : 0));
  if (fd < 0) {
    if (!create && errno == ENOENT) return true;
    if (error) *error = openFailure(path, errno);
    return false;
  }
  std::string problem = ownerOnlyProblem(fd, path);
  ::close(fd);
  if (!problem.empty() && error) *error = std::move(problem);
  return problem.empty();
}

std::optional<std::string> loadOrMakeSecretKey(const std::string& path, std::string* error) {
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

}  // namespace payserver
