// Login passwords as the server keeps them: a salted PBKDF2-HMAC-SHA256
// hash, never the password itself. A kept hash reads
// "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in hex), so that a
// later count of iterations still checks the hashes made before it.
#pragma once

#include <cstdint>
#include <string>

namespace payserver {

// Iterations of a new hash: a check is 6,000 compressions of SHA-256,
// about 2.3 ms of one core of a 2 GHz processor without SHA instructions,
// several times less with them (the tests sign in very often).
inline constexpr int kPasswordHashIterations = 3000;

// The kept form of a password, with a new random salt.
std::string hashPassword(const std::string& password);
// Whether `password` is the one `kept` was made of. An empty or unreadable
// kept form matches nothing.
bool passwordMatches(const std::string& kept, const std::string& password);
// Whether the text is of the kept form (a state of an earlier version
// holds passwords in clear).
bool isPasswordHash(const std::string& kept);
// The kept form of a random password nobody knows (made once): what a
// number without an account is checked against, so that its check does
// what an account's does and the time of an answer does not tell whether
// the number has one.
const std::string& standInPasswordHash();

// How many PBKDF2 iterations this process has worked through, every hash
// made or checked counted: the work a check costs, as the tests weigh it.
std::uint64_t passwordHashIterations();

}  // namespace payserver
