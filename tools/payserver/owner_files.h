// The bank's files as its owner alone may read them: every file the
// server writes (the state and the files SQLite keeps beside it, the
// outbox, the secret key) is made with mode 0600, an existing one is made
// so before anything goes in, and none is reached through a symbolic link
// (a link in place of a file is refused: whatever it points to stays as
// it was).
#pragma once

#include <optional>
#include <string>

namespace payserver {

// The size of the bank's secret key, in bytes.
inline constexpr std::size_t kSecretKeyBytes = 32;

// Opens `path` to append to: made 0600 when new, made 0600 when it exists
// with another mode. A symbolic link, anything but a regular file or a
// file of another user is refused. The descriptor, or -1 with a one-line
// reason.
int openOwnerOnlyToAppend(const std::string& path, std::string* error);

// Makes sure `path` is a regular file of this user with mode 0600: an
// existing one is made so; a missing one is made empty when `create`
// (else left missing). A symbolic link, anything but a regular file or a
// file of another user is refused. False with a one-line reason.
bool ensureOwnerOnlyFile(const std::string& path, bool create, std::string* error);

// The bank's secret key (kSecretKeyBytes random bytes) kept in `path`:
// read when the file is there, made once when it is not (written whole
// beside it, then linked into place, so that two servers starting at once
// read the same key and nobody reads a part). A file of another size, of
// another mode than 0600, of another user, or a symbolic link is refused
// with a one-line reason, and nothing.
std::optional<std::string> loadOrMakeSecretKey(const std::string& path, std::string* error);

}  // namespace payserver
