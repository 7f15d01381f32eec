// RSA encryption of a text or bytes under a public key given as PEM, with a
// Base64 result. The key passes through the key store under one tag; each
// encryption replaces the stored key. Padding is PKCS#1 v1.5 (block type 2)
// with random non-zero bytes, so every encryption differs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"
#include "server/crypto/public_key.h"

namespace server::crypto {

// Application tag of the one key-store item.
inline constexpr std::string_view kRSAEncKeyTag = "yvnb_nug_cqsy_gv_semg";

class RSAEnc {
 public:
  // Base64 of the cipher bytes of the text's UTF-8 bytes, or nothing.
  static std::optional<std::string> encryptString(std::string_view str, std::string_view pubKey);
  // Base64 of the cipher bytes, or nothing for a key that is not an RSA
  // public key of up to 1024 bits or data longer than the block size - 11.
  static std::optional<std::string> encryptData(platform::bytes::ByteView data,
                                                std::string_view pubKey);
  // Stores the key of the PEM text under the tag, replacing the one stored
  // before, and returns the stored key; nothing when the text holds no RSA
  // public key.
  static std::shared_ptr<const RsaPublicKey> addPublicKey(std::string_view key);
  // The RSAPublicKey bytes inside a DER SubjectPublicKeyInfo of an RSA key,
  // or nothing for any other, truncated or malformed data.
  static std::optional<platform::bytes::Bytes> stripPublicKeyHeader(platform::bytes::ByteView d_key);
};

}  // namespace server::crypto
