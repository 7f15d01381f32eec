// Test-only RSA keys made with OpenSSL, and OpenSSL's side of the checks:
// raw and PKCS#1 decryption, public encryption, the key's DER forms.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/foundation/bytes.h"

namespace rsakeys {

using platform::bytes::Bytes;
using platform::bytes::ByteView;

// Lets Pkey release its key through OpenSSL's own free function, since an EVP_PKEY is
// reference-counted and must not be passed to delete.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// One key pair with its public half in the forms a test may compare against. All four forms are
// derived from `pkey` in describeKey. The unique_ptr inside makes the struct movable but not
// copyable.
struct TestKey {
  Pkey pkey;
  std::string publicPem;  // SubjectPublicKeyInfo, wrapped at 64 columns
  Bytes spki;             // DER SubjectPublicKeyInfo
  Bytes pkcs1;            // DER RSAPublicKey
  Bytes modulus;          // big-endian
};

// Returns an owned key or throws, so callers need no null check.
inline Pkey generateRsaKey(int bits, unsigned long exponent) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
  BIGNUM* e = BN_new();
  EVP_PKEY* key = nullptr;
  // The && chain stops at the first failing step, and keygen comes last, so a size or exponent
  // that was refused never yields a key with defaults. The set1 call copies the exponent, which is
  // why `e` is still freed here.
  const bool ok = ctx && e && BN_set_word(e, exponent) == 1 && EVP_PKEY_keygen_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) == 1 &&
                  EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1 &&
                  EVP_PKEY_keygen(ctx, &key) == 1;
  // Both free functions accept null, so the cleanup also serves the paths where an allocation
  // failed.
  BN_free(e);
  EVP_PKEY_CTX_free(ctx);
  if (!ok) throw std::runtime_error("RSA key generation failed");
  return Pkey(key);
}

// Takes ownership of the key, reads each form through the raw pointer and moves the key into the
// result at the end.
inline TestKey describeKey(Pkey pkey) {
  TestKey key;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, pkey.get());
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, which has no terminating zero. The text is
  // therefore copied by length, and before BIO_free.
  const long len = BIO_get_mem_data(bio, &data);
  key.publicPem.assign(data, static_cast<std::size_t>(len));
  BIO_free(bio);

  // A null pointer asks i2d to allocate the buffer, which the caller then releases with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  int derLen = i2d_PUBKEY(pkey.get(), &der);
  key.spki.assign(der, der + derLen);
  OPENSSL_free(der);
  // Must be null again: given a non-null pointer, i2d writes to that address, here memory already
  // freed.
  der = nullptr;
  derLen = i2d_PublicKey(pkey.get(), &der);
  key.pkcs1.assign(der, der + derLen);
  OPENSSL_free(der);

  // With a null `n` OpenSSL allocates the number, and it is freed below.
  BIGNUM* n = nullptr;
  EVP_PKEY_get_bn_param(pkey.get(), OSSL_PKEY_PARAM_RSA_N, &n);
  // BN_num_bytes counts no leading zeros, so a 1024-bit key gives exactly 128 bytes, without the
  // sign byte that DER puts in front.
  key.modulus.resize(static_cast<std::size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, key.modulus.data());
  BN_free(n);
  // Has to follow every read above, as `pkey` is null after the move.
  key.pkey = std::move(pkey);
  return key;
}

// Keys made once per test program, by name and size.
inline const TestKey& testKey(const std::string& name, int bits = 1024,
                              unsigned long exponent = 65537) {
  static std::mutex mutex;
  static std::map<std::string, TestKey> keys;
  // Held during generation too, so two threads asking for the same key cannot make it twice.
  std::lock_guard lock(mutex);
  // For example "pin/1024/65537". The same name with another size or exponent is a different key.
  const std::string id = name + "/" + std::to_string(bits) + "/" + std::to_string(exponent);
  auto it = keys.find(id);
  if (it == keys.end()) {
    it = keys.emplace(id, describeKey(generateRsaKey(bits, exponent))).first;
  }
  // Map nodes do not move on later insertions, so the reference stays valid while other keys are
  // added.
  return it->second;
}

// Any failing step gives nullopt. The buffer starts at the key's size, and OpenSSL lowers `outLen`
// to the bytes it wrote.
inline std::optional<Bytes> decrypt(const TestKey& key, ByteView cipher, int padding) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key.pkey.get(), nullptr);
  Bytes out(static_cast<std::size_t>(EVP_PKEY_get_size(key.pkey.get())));
  std::size_t outLen = out.size();
  const bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1 &&
                  EVP_PKEY_decrypt(ctx, out.data(), &outLen, cipher.data(), cipher.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(outLen);
  return out;
}

// The encryption block under the cipher text, padding left in place.
inline std::optional<Bytes> rawDecrypt(const TestKey& key, ByteView cipher) {
  return decrypt(key, cipher, RSA_NO_PADDING);
}

// OpenSSL strips the padding here, so the result is just the data.
inline std::optional<Bytes> pkcs1Decrypt(const TestKey& key, ByteView cipher) {
  return decrypt(key, cipher, RSA_PKCS1_PADDING);
}

// Uses the public half. PKCS#1 padding is random, so equal inputs give different cipher texts, and
// it takes 11 bytes: a 1024-bit key holds at most 117 bytes of data.
inline std::optional<Bytes> encrypt(const TestKey& key, ByteView plain, int padding) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key.pkey.get(), nullptr);
  Bytes out(static_cast<std::size_t>(EVP_PKEY_get_size(key.pkey.get())));
  std::size_t outLen = out.size();
  const bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1 &&
                  EVP_PKEY_encrypt(ctx, out.data(), &outLen, plain.data(), plain.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(outLen);
  return out;
}

// Checks an encryption block 00 02 || padding || 00 || data: the padding is
// `paddingLength` non-zero bytes. Empty text when it is; else what is wrong.
inline std::string checkEncryptionBlock(const Bytes& block, ByteView data,
                                        std::size_t paddingLength) {
  // Checked first, because the indexing below relies on it. With 16 bytes of data in a 128-byte
  // block, `paddingLength` must be 109, as 3 + 109 + 16 = 128.
  if (block.size() != 3 + paddingLength + data.size()) {
    return "block of " + std::to_string(block.size()) + " bytes";
  }
  if (block[0] != 0x00 || block[1] != 0x02) return "block type bytes wrong";
  for (std::size_t i = 2; i < 2 + paddingLength; ++i) {
    if (block[i] == 0) return "zero padding byte at " + std::to_string(i);
  }
  // In that example the padding fills indexes 2 to 110, the separator is at 111 and the data
  // starts at 112.
  if (block[2 + paddingLength] != 0x00) return "no separator after the padding";
  if (!std::equal(data.begin(), data.end(), block.begin() + static_cast<std::ptrdiff_t>(3 + paddingLength))) {
    return "data changed";
  }
  return {};
}

}  // namespace rsakeys
