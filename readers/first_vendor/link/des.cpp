#include "readers/first_vendor/link/des.h"

#include <algorithm>
#include <optional>

namespace {

using platform::bytes::Bytes;
using platform::bytes::ByteView;
using platform::bytes::CipherMode;

constexpr std::uint8_t kDesZeroIV[8] = {};

// The vector of a CBC call: its first 8 bytes, or nothing when shorter.
std::optional<ByteView> desVector(ByteView iv) {
  if (iv.size() < 8) return std::nullopt;
  return iv.first(8);
}

Bytes orEmpty(std::optional<Bytes> result) { return result ? std::move(*result) : Bytes{}; }

// The platform's one-shot cipher calls.
using PlatformCipher = std::optional<Bytes> (*)(ByteView key, ByteView data, CipherMode mode,
                                                ByteView iv);

// Runs a cipher under a prepared key; empty bytes for no data, a key that
// could not be prepared or a failing cipher.
Bytes runDes(PlatformCipher cipher, const Bytes& preparedKey, ByteView data, CipherMode mode,
             ByteView iv) {
  if (data.empty() || preparedKey.empty()) return {};
  return orEmpty(cipher(preparedKey, data, mode, iv));
}

}  // namespace

// ---- Single DES ----

Bytes GA_DES_SC::CheckKey(ByteView key) {
  if (key.size() < 8) return {};
  return Bytes(key.begin(), key.begin() + 8);
}

Bytes GA_DES_SC::encrypt(ByteView data, ByteView key) {
  return runDes(platform::bytes::desEncrypt, CheckKey(key), data, CipherMode::ECB, {});
}

Bytes GA_DES_SC::decrypt(ByteView data, ByteView key) {
  return runDes(platform::bytes::desDecrypt, CheckKey(key), data, CipherMode::ECB, {});
}

Bytes GA_DES_SC::encrypt_CBC(ByteView data, ByteView key) {
  return runDes(platform::bytes::desEncrypt, CheckKey(key), data, CipherMode::CBC, kDesZeroIV);
}

Bytes GA_DES_SC::encrypt_CBC(ByteView data, ByteView key, ByteView IV) {
  const auto iv = desVector(IV);
  if (!iv) return {};
  return runDes(platform::bytes::desEncrypt, CheckKey(key), data, CipherMode::CBC, *iv);
}

Bytes GA_DES_SC::decrypt_CBC(ByteView data, ByteView key) {
  return runDes(platform::bytes::desDecrypt, CheckKey(key), data, CipherMode::CBC, kDesZeroIV);
}

// ---- Triple DES ----

Bytes GA_TripleDES_SC::CheckKey(ByteView key) {
  if (key.size() < 16) return {};
  if (key.size() == 24) return Bytes(key.begin(), key.end());
  Bytes prepared(key.begin(), key.begin() + 16);
  if (key.size() == 16) {
    prepared.insert(prepared.end(), key.begin(), key.begin() + 8);
  } else {
    prepared.resize(24, 0);
  }
  return prepared;
}

Bytes GA_TripleDES_SC::encrypt(ByteView data, ByteView key) {
  return runDes(platform::bytes::tripleDesEncrypt, CheckKey(key), data, CipherMode::ECB, {});
}

Bytes GA_TripleDES_SC::decrypt(ByteView data, ByteView key) {
  return runDes(platform::bytes::tripleDesDecrypt, CheckKey(key), data, CipherMode::ECB, {});
}

Bytes GA_TripleDES_SC::encrypt_CBC(ByteView data, ByteView key) {
  return encrypt_CBC(data, key, kDesZeroIV);
}

Bytes GA_TripleDES_SC::encrypt_CBC(ByteView data, ByteView key, ByteView IV) {
  const auto iv = desVector(IV);
  if (!iv) return {};
  const Bytes prepared = CheckKey(key);
  if (prepared.empty()) return {};
  const ByteView parts(prepared);
  if (std::equal(parts.begin(), parts.begin() + 8, parts.begin() + 8) &&
      std::equal(parts.begin(), parts.begin() + 8, parts.begin() + 16))
    return GA_DES_SC::encrypt_CBC(data, key, IV);
  return runDes(platform::bytes::tripleDesEncrypt, prepared, data, CipherMode::CBC, *iv);
}

Bytes GA_TripleDES_SC::decrypt_CBC(ByteView data, ByteView key) {
  return runDes(platform::bytes::tripleDesDecrypt, CheckKey(key), data, CipherMode::CBC,
                kDesZeroIV);
}
