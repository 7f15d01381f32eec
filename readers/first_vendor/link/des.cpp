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

enum class DesDirection { Encrypt, Decrypt };

Bytes runSingleDes(DesDirection direction, ByteView data, ByteView key, CipherMode mode,
                   ByteView iv) {
  if (data.empty()) return {};
  const Bytes prepared = GA_DES_SC::CheckKey(key);
  if (prepared.empty()) return {};
  return orEmpty(direction == DesDirection::Encrypt
                     ? platform::bytes::desEncrypt(prepared, data, mode, iv)
                     : platform::bytes::desDecrypt(prepared, data, mode, iv));
}

Bytes runTripleDes(DesDirection direction, ByteView data, ByteView key, CipherMode mode,
                   ByteView iv) {
  if (data.empty()) return {};
  const Bytes prepared = GA_TripleDES_SC::CheckKey(key);
  if (prepared.empty()) return {};
  return orEmpty(direction == DesDirection::Encrypt
                     ? platform::bytes::tripleDesEncrypt(prepared, data, mode, iv)
                     : platform::bytes::tripleDesDecrypt(prepared, data, mode, iv));
}

}  // namespace

// ---- Single DES ----

Bytes GA_DES_SC::CheckKey(ByteView key) {
  if (key.size() < 8) return {};
  return Bytes(key.begin(), key.begin() + 8);
}

Bytes GA_DES_SC::encrypt(ByteView data, ByteView key) {
  return runSingleDes(DesDirection::Encrypt, data, key, CipherMode::ECB, {});
}

Bytes GA_DES_SC::decrypt(ByteView data, ByteView key) {
  return runSingleDes(DesDirection::Decrypt, data, key, CipherMode::ECB, {});
}

Bytes GA_DES_SC::encrypt_CBC(ByteView data, ByteView key) {
  return runSingleDes(DesDirection::Encrypt, data, key, CipherMode::CBC, kDesZeroIV);
}

Bytes GA_DES_SC::encrypt_CBC(ByteView data, ByteView key, ByteView IV) {
  const auto iv = desVector(IV);
  if (!iv) return {};
  return runSingleDes(DesDirection::Encrypt, data, key, CipherMode::CBC, *iv);
}

Bytes GA_DES_SC::decrypt_CBC(ByteView data, ByteView key) {
  return runSingleDes(DesDirection::Decrypt, data, key, CipherMode::CBC, kDesZeroIV);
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
  return runTripleDes(DesDirection::Encrypt, data, key, CipherMode::ECB, {});
}

Bytes GA_TripleDES_SC::decrypt(ByteView data, ByteView key) {
  return runTripleDes(DesDirection::Decrypt, data, key, CipherMode::ECB, {});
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
  return runTripleDes(DesDirection::Encrypt, data, key, CipherMode::CBC, *iv);
}

Bytes GA_TripleDES_SC::decrypt_CBC(ByteView data, ByteView key) {
  return runTripleDes(DesDirection::Decrypt, data, key, CipherMode::CBC, kDesZeroIV);
}
