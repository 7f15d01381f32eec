#include "tools/payserver/passwords.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "tools/payserver/keyed_hmac.h"

namespace payserver {

namespace {

constexpr const char* kHashScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Kept forms with more iterations are refused as unreadable: a check
// costs at most this much.
constexpr int kMostIterations = 1000000;

std::atomic<std::uint64_t> iterationsWorked{0};

// PBKDF2-HMAC-SHA256 (RFC 8018) of one block of kHashBytes, the bytes
// PKCS5_PBKDF2_HMAC makes, at a fraction of its cost: HMAC's key is hashed
// into its inner and outer states once (HmacKeyStates), and each iteration is the two
// compressions of 64 bytes that HMAC of a digest takes, no more: the 32
// bytes of the digest before, padded as SHA-256 pads a message of 96
// bytes (the key's block and the digest), compressed from a copy of the
// inner state, and that digest so from a copy of the outer one. A new
// HMAC computation per iteration (or a hash's update and final steps)
// sets up, pads, copies and wipes buffers again around the same two
// compressions. The work an iteration asks, and so what a guess costs, is
// the same. The low-level hash functions are the library's own (the fast
// code of the machine's SHA extensions included); they are deprecated
// only in favour of the EVP interface, which offers no single compression.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// The 32 bytes of a digest whose compressions are done: its state words,
// big-endian.
void digestOfState(const SHA256_CTX& state, std::uint8_t* out) {
  for (std::size_t i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(state.h[i] >> 24);
    out[4 * i + 1] = static_cast<std::uint8_t>(state.h[i] >> 16);
    out[4 * i + 2] = static_cast<std::uint8_t>(state.h[i] >> 8);
    out[4 * i + 3] = static_cast<std::uint8_t>(state.h[i]);
  }
}

std::vector<std::uint8_t> derive(const std::string& password, platform::bytes::ByteView salt,
                                 int iterations) {
  static_assert(kHashBytes == SHA256_DIGEST_LENGTH);
  iterationsWorked.fetch_add(static_cast<std::uint64_t>(std::max(iterations, 1)), std::memory_order_relaxed);
  constexpr std::size_t kBlockBytes = SHA256_CBLOCK;
  const HmacKeyStates keyed(password);
  const SHA256_CTX& inner = keyed.inner;
  const SHA256_CTX& outer = keyed.outer;
  SHA256_CTX work;

  // U1 = HMAC(password, salt || INT(1)); Ui = HMAC(password, Ui-1); the
  // block is U1 ^ U2 ^ ... ^ Uc.
  const std::uint8_t blockIndex[4] = {0, 0, 0, 1};
  std::uint8_t u[kHashBytes];
  work = inner;
  SHA256_Update(&work, salt.data(), salt.size());
  SHA256_Update(&work, blockIndex, sizeof blockIndex);
  SHA256_Final(u, &work);
  work = outer;
  SHA256_Update(&work, u, sizeof u);
  SHA256_Final(u, &work);
  std::vector<std::uint8_t> out(u, u + kHashBytes);

  // The one block of a hash of the key's block and a digest: the digest,
  // then SHA-256's padding of a 96-byte message (0x80, zeros, its length
  // in bits, 768, big-endian).
  std::uint8_t block[kBlockBytes] = {};
  std::memcpy(block, u, kHashBytes);
  block[kHashBytes] = 0x80;
  constexpr std::uint32_t kMessageBits = (kBlockBytes + kHashBytes) * 8;
  block[kBlockBytes - 2] = static_cast<std::uint8_t>(kMessageBits >> 8);
  block[kBlockBytes - 1] = static_cast<std::uint8_t>(kMessageBits);
  for (int i = 1; i < iterations; ++i) {
    work = inner;
    SHA256_Transform(&work, block);
    digestOfState(work, block);
    work = outer;
    SHA256_Transform(&work, block);
    digestOfState(work, block);
    for (std::size_t j = 0; j < kHashBytes; ++j) out[j] ^= block[j];
  }
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(block, sizeof block);
  OPENSSL_cleanse(&work, sizeof work);
  return out;
}
#pragma GCC diagnostic pop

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

std::uint64_t passwordHashIterations() { return iterationsWorked.load(std::memory_order_relaxed); }

}  // namespace payserver
