#include "tools/payserver/control_secret.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/bytes.h"
#include "tools/payserver/owner_files.h"

namespace payserver {

std::optional<std::string> makeControlSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  std::string secret = platform::bytes::hexEncode(platform::bytes::ByteView(bytes, sizeof bytes));
  OPENSSL_cleanse(bytes, sizeof bytes);
  return secret;
}

bool writeControlSecret(const std::string& path, const std::string& secret, std::string* error) {
  // What has the name already is replaced, never written into; still, one
  // that is not the bank's alone tells of someone else in the folder.
  std::string why;
  if (!checkOwnerOnlyPath(path, false, &why)) {
    if (error) *error = "cannot write the control secret: " + why;
    return false;
  }
  // mkstemp makes the file with mode 0600, beside `path`, so that the
  // rename stays on one file system.
  std::string temporary = path + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    if (error) *error = "cannot write the control secret " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = secret + "\n";
  std::size_t written = 0;
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  while (ok && written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    if (error) *error = "cannot write the control secret " + path + ": " + std::strerror(reason);
  }
  return ok;
}

bool controlSecretMatches(std::string_view secret, std::string_view given) {
  return !secret.empty() && given.size() == secret.size() &&
         CRYPTO_memcmp(secret.data(), given.data(), secret.size()) == 0;
}

}  // namespace payserver
