#include "tools/payserver/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <optional>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"

namespace payserver {

namespace {

constexpr const char* kHashScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Kept forms with more iterations are refused as unreadable: a check
// costs at most this much.
constexpr int kMostIterations = 1000000;

std::vector<std::uint8_t> derive(const std::string& password, platform::bytes::ByteView salt,
                                 int iterations) {
  std::vector<std::uint8_t> out(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(out.size()), out.data()) != 1)
    out.clear();
  return out;
}

struct KeptHash {
  int iterations = 0;
  platform::bytes::Bytes salt;
  platform::bytes::Bytes hash;
};

std::optional<KeptHash> readKeptHash(const std::string& kept) {
  const std::vector<std::string> parts = platform::text::split(kept, "$");
  if (parts.size() != 4 || parts[0] != kHashScheme) return std::nullopt;
  KeptHash out;
  const std::string& count = parts[1];
  auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), out.iterations);
  if (ec != std::errc() || end != count.data() + count.size() || out.iterations < 1 ||
      out.iterations > kMostIterations)
    return std::nullopt;
  auto salt = platform::bytes::hexDecode(parts[2]);
  auto hash = platform::bytes::hexDecode(parts[3]);
  if (!salt || salt->empty() || !hash || hash->size() != kHashBytes) return std::nullopt;
  out.salt = std::move(*salt);
  out.hash = std::move(*hash);
  return out;
}

}  // namespace

std::string hashPassword(const std::string& password) {
  const platform::bytes::Bytes salt = platform::bytes::randomBytes(kSaltBytes);
  const auto hash = derive(password, salt, kPasswordHashIterations);
  return std::string(kHashScheme) + "$" + std::to_string(kPasswordHashIterations) + "$" +
         platform::bytes::hexEncode(salt) + "$" + platform::bytes::hexEncode(hash);
}

bool passwordMatches(const std::string& kept, const std::string& password) {
  const auto read = readKeptHash(kept);
  if (!read) return false;
  const auto hash = derive(password, read->salt, read->iterations);
  return hash.size() == read->hash.size() &&
         CRYPTO_memcmp(hash.data(), read->hash.data(), hash.size()) == 0;
}

bool isPasswordHash(const std::string& kept) { return readKeptHash(kept).has_value(); }

const std::string& standInPasswordHash() {
  static const std::string kept =
      hashPassword(platform::bytes::hexEncode(platform::bytes::randomBytes(kSaltBytes)));
  return kept;
}

}  // namespace payserver
