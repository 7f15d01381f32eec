// The bank's files as its owner alone may read them: every file the
// server writes (the state and the files SQLite keeps beside it, the
// outbox, the secret key, the control secret) is made with mode 0600, and
// none is reached through a symbolic link.
//
// A file found there already is taken only when it is a regular file of
// the user the bank runs as; anything else is refused with a line naming
// the file and why: a symbolic link (whatever it points to stays as it
// was), something that is not a regular file, a file of another user
// (even an empty one: its owner may read what goes in, or write into it).
// A file of the bank's own user with a looser mode is made 0600 before
// anything goes in: the state keeps no secret in clear (passwords hashed,
// sessions and codes as digests under the key), so what anybody read of
// it before gives nothing back without the key. The key itself is refused
// when its mode is looser than 0600: whoever read it could, and only a new
// key (and the state it keeps) mends that, which is its operator's call.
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
// touching the locks anyone holds on it); a missing file passes. A mode
// other than 0600 is refused when `exactMode` (nothing is made so). False
// with a one-line reason.
bool checkOwnerOnlyPath(const std::string& path, bool exactMode, std::string* error);

// The bank's secret key (kSecretKeyBytes random bytes) kept in `path`:
// read when the file is there; when it is not, made once if `make`
// (written whole beside it, then linked into place, so that two servers
// starting at once read the same key and nobody reads a part), else
// refused as missing. A file of another size, of a mode other than 0600,
// or one the rules above refuse is refused with a one-line
// reason, and nothing.
std::optional<std::string> loadSecretKey(const std::string& path, bool make, std::string* error);

// Moves a key that an earlier version kept beside its state (`from`) to
// the key store's `to`: when `to` is free the key is placed there, when it
// holds the same key the copy beside the state goes; either way nothing of
// the key stays in the state's folder. A key `to` holds already that is
// another one is refused (the operator names the state's own with
// --state-key), as is a `from` the key rules refuse. True when there is
// nothing at `from` any more, else false with a one-line reason.
bool moveKeyInto(const std::string& from, const std::string& to, std::string* error);

}  // namespace payserver
