/*
 * Encrypts and decrypts through one routine, run, to which both public functions pass their
 * arguments with only the direction flag differing. OpenSSL's EVP layer does the cipher work and
 * the padding. A failed size check or EVP call ends in an empty optional.
 */
#include "server/crypto/aes_additions.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "server/crypto/r_stdlib.h"

namespace server::crypto {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kBlockSize = 16;

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<platform::bytes::Bytes> run(platform::bytes::ByteView data, std::string_view keyText,
                                          bool encrypt) {
  // Leaving one block spare below INT_MAX keeps both the int length that EVP takes and the padded
  // output length in range.
  if (keyText.size() > kKeySize || data.size() > static_cast<std::size_t>(INT_MAX) - kBlockSize) {
    return std::nullopt;
  }
  std::array<unsigned char, kKeySize> key{};
  std::copy(keyText.begin(), keyText.end(), key.begin());
  const std::array<unsigned char, kBlockSize> iv{};

  std::unique_ptr<EVP_CIPHER_CTX, ContextFree> ctx(EVP_CIPHER_CTX_new());
  // Padding adds 1 to 16 bytes (20 bytes become 32, 32 become 48), so one extra block is enough.
  platform::bytes::Bytes out(data.size() + kBlockSize);
  int written = 0;
  int last = 0;
  const bool ok =
      ctx &&
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) == 1 &&
      EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
      EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) == 1;
  // Wiped before the result is tested, so the key copy is cleared on failure too.
  R_memset(key.data(), 0, kKeySize);
  if (!ok) return std::nullopt;
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

}  // namespace

std::optional<platform::bytes::Bytes> AES256EncryptWithKey(platform::bytes::ByteView data,
                                                          std::string_view key) {
  return run(data, key, true);
}

std::optional<platform::bytes::Bytes> AES256DecryptWithKey(platform::bytes::ByteView data,
                                                          std::string_view key) {
  return run(data, key, false);
}

}  // namespace server::crypto
