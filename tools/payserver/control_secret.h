// The secret that opens the server's control interface: made afresh at
// each start, written to a file only its owner reads, and sent back by the
// tests and tools that steer the server in the request header below.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace payserver {

// The request header that carries the secret to "/__control".
inline constexpr std::string_view kControlSecretHeader = "x-control-secret";

// 32 bytes (256 bits) from the system's cryptographic random source, as 64
// lowercase hex digits; nothing when the source fails.
std::optional<std::string> makeControlSecret();

// Writes the secret and a newline to `path`, readable and writable by its
// owner alone (0600), whole: a reader finds the old secret or the new
// one, never a part. What has the name already is replaced only when it
// is a secret an earlier start wrote; anything else (a state, its log, a
// link, a file of another user: owner_files.h) is refused, named, and
// left as it was. False with a one-line reason.
bool writeControlSecret(const std::string& path, const std::string& secret, std::string* error);

// Whether writeControlSecret would write at `path` now, without writing:
// false with the reason it would give.
bool mayWriteControlSecret(const std::string& path, std::string* error);

// Whether `given` is the secret, compared in time that does not depend on
// where they differ (only on the secret's length, which is no secret).
bool controlSecretMatches(std::string_view secret, std::string_view given);

}  // namespace payserver
