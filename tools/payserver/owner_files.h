// The bank's files as its owner alone may read them: every file the
// server writes (the state and the files SQLite keeps beside it, the
// outbox, the secret key, the control secret) is made with mode 0600, and
// none is reached through a symbolic link.
//
// A file found there already is taken only when it is a regular file of
// the user the bank runs as, that nobody else may read or write (no
// permission bit for the group or others). Anything else is refused with a
// line naming the file and why: a symbolic link (whatever it points to
// stays as it was), something that is not a regular file, a file of
// another user (even an empty one: its owner may read what goes in, or
// write into it), a file others may read or write. A file of the bank's
// own user with a loose mode is refused rather than tightened, as a bank
// treats a key or a ledger found readable: what it held may have been read
// already, and only its operator can tell; he makes it 0600 once he knows.
#pragma once

#include <optional>
#include <string>

namespace payserver {

// The size of the bank's secret key, in bytes.
inline constexpr std::size_t kSecretKeyBytes = 32;

// Opens `path` to append to: made 0600 when new; an existing file as the
// rules above take it. The descriptor, or -1 with a one-line reason.
int openOwnerOnlyToAppend(const std::string& path, std::string* error);

// Opens `path` to read and write, made empty (0600) when missing and
// `create`; an existing file as the rules above take it. The descriptor,
// or -1 with a one-line reason (a missing file without `create` too).
int openOwnerOnly(const std::string& path, bool create, std::string* error);

// Makes sure `path` is a file the rules above take, made 0600: a missing
// one is made empty when `create`, else left missing. It opens and closes
// the file: never for a file this process holds a lock on (closing any
// descriptor of a file drops the process's locks on it; see
// checkOwnerOnlyPath). False with a one-line reason.
bool ensureOwnerOnlyFile(const std::string& path, bool create, std::string* error);

// The same rules by the path alone, without opening the file (so without
// touching the locks anyone holds on it); a missing file passes. False
// with a one-line reason.
bool checkOwnerOnlyPath(const std::string& path, std::string* error);

// The bank's secret key (kSecretKeyBytes random bytes) kept in `path`:
// read when the file is there; when it is not, made once if `make`
// (written whole beside it, then linked into place, so that two servers
// starting at once read the same key and nobody reads a part), else
// refused as missing. A file of another size, a file the rules above
// refuse (a mode other than 0600 included) is refused with a one-line
// reason, and nothing.
std::optional<std::string> loadSecretKey(const std::string& path, bool make, std::string* error);

}  // namespace payserver
