/*
 * Makes random secrets, compares them, and stores them through the owner-file helpers, where the
 * advance check and the write pass the same size and form test and so agree on which files may be
 * replaced.
 */
#include "tools/payserver/control_secret.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/foundation/bytes.h"
#include "tools/payserver/owner_files.h"

namespace payserver {

std::optional<std::string> makeControlSecret() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  std::string secret = platform::bytes::hexEncode(platform::bytes::ByteView(bytes, sizeof bytes));
  // Wipes only the raw bytes; the returned string still holds the secret as hex.
  OPENSSL_cleanse(bytes, sizeof bytes);
  return secret;
}

namespace {

// A secret of an earlier start, as writeControlSecret writes it; anything
// else under the name (a state, its log, the outbox) is not the bank's to
// replace.
constexpr std::size_t kSecretFileBytes = 65;

bool ofASecretsForm(std::string_view held) {
  // The size test comes first, so back() never sees an empty view. The first non-hex character
  // must be at index 64, the newline; an upper-case digit fails.
  return held.size() == kSecretFileBytes && held.back() == '\n' &&
         held.find_first_not_of("0123456789abcdef") == kSecretFileBytes - 1;
}

}  // namespace

bool mayWriteControlSecret(const std::string& path, std::string* error) {
  std::string why;
  if (mayReplaceOwnFile(path, kSecretFileBytes, "a control secret", ofASecretsForm, &why)) return true;
  if (error) *error = "cannot write the control secret: " + why;
  return false;
}

bool writeControlSecret(const std::string& path, const std::string& secret, std::string* error) {
  std::string why;
  // 64 digits plus the newline make the 65 bytes a later start recognises.
  if (replaceOwnFile(path, secret + "\n", kSecretFileBytes, "a control secret", ofASecretsForm, &why)) return true;
  if (error) *error = "cannot write the control secret: " + why;
  return false;
}

bool controlSecretMatches(std::string_view secret, std::string_view given) {
  // Without the empty test, an empty secret would match an empty header. Equal sizes keep
  // CRYPTO_memcmp within both buffers.
  return !secret.empty() && given.size() == secret.size() &&
         CRYPTO_memcmp(secret.data(), given.data(), secret.size()) == 0;
}

}  // namespace payserver
