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
// it before gives nothing back without the key. A key (the state's key,
// the private keys of the key store) is refused when its group or others
// have any permission on it: whoever read it could, and only a new key
// (and the state it keeps) mends that, which is its operator's call. The
// folders keys are kept in are refused when others may write to them:
// whoever may could take a key away, or put his own in its place.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace payserver {

// The size of the bank's secret key, in bytes.
inline constexpr std::size_t kSecretKeyBytes = 32;

// Opens the private key at `path` to read, as the rules above take a key
// (a mode of 0600 or 0400). The descriptor, or -1 with a one-line reason
// naming it (a missing key too).
int openPrivateKey(const std::string& path, std::string* error);

// Whether `dir` may keep the bank's keys: a folder of the bank's user
// that neither its group nor others may write to (they may read the names
// in it: each key in it is checked as its owner's alone). False with a
// one-line reason naming it: a symbolic link, not a folder, another
// user's, or one others may write to.
bool checkKeyFolder(const std::string& dir, std::string* error);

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

// Writes `contents` to `path` whole (a reader finds the text that was
// there or the new one, never a part), 0600: a new file linked into place
// when nothing has the name; a file there already is replaced (renamed
// over) only when it is one the rules above take and `ofItsForm` says the
// bank wrote it (a file of more than `largest` bytes is not;
// std::string::npos: of any size). The bank
// renames over nothing but its own: a file of another form there (a
// state, its log, a key) is refused with a one-line reason naming it and
// `form` (what the bank writes there), and stays as it was.
bool replaceOwnFile(const std::string& path, std::string_view contents, std::size_t largest, std::string_view form,
                    const std::function<bool(std::string_view)>& ofItsForm, std::string* error);

// Whether replaceOwnFile would write at `path` now (nothing is written):
// the same check, for a start that refuses before it opens anything.
bool mayReplaceOwnFile(const std::string& path, std::size_t largest, std::string_view form,
                       const std::function<bool(std::string_view)>& ofItsForm, std::string* error);

// The bank's secret key (kSecretKeyBytes random bytes) kept in `path`:
// read when the file is there; when it is not, made once if `make`
// (written whole beside it, then linked into place, so that two servers
// starting at once read the same key and nobody reads a part), else
// refused as missing. A file of another size, or one the key rules above
// refuse is refused with a one-line reason, and nothing.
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
