/*
 * Turns a PEM public key and some data into Base64 cipher text. encryptData has addPublicKey
 * unwrap the key, pass it through the shared key store and parse it, then pads the data to the
 * key's block size and gives the block to rsapublicfunc. A failed step comes back as an empty
 * result without an error code.
 */
#include "server/crypto/rsa_enc.h"

#include <algorithm>
#include <array>

#include "server/crypto/key_store.h"
#include "server/crypto/r_stdlib.h"

namespace server::crypto {
namespace {

// AlgorithmIdentifier of rsaEncryption with NULL parameters.
constexpr std::array<std::uint8_t, 15> kRsaEncryptionPrefix = {
    0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01, 0x05, 0x00};
// Three fixed bytes (00, 02 and the 00 separator) plus at least 8 bytes of padding.
constexpr std::size_t kPkcs1Overhead = 11;

// Fills `out` with random bytes none of which is zero.
void nonZeroRandomBytes(std::uint8_t* out, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    // The 8 spare bytes usually make up for dropped zeros in one pass; if they do not, the outer
    // loop draws again for the rest.
    platform::bytes::Bytes random = platform::bytes::randomBytes(count - filled + 8);
    for (std::uint8_t b : random) {
      if (b != 0 && filled < count) out[filled++] = b;
    }
    R_memset(random.data(), 0, static_cast<unsigned int>(random.size()));
  }
}

}  // namespace

std::optional<std::string> RSAEnc::encryptString(std::string_view str, std::string_view pubKey) {
  return encryptData(platform::bytes::view(str), pubKey);
}

std::optional<std::string> RSAEnc::encryptData(platform::bytes::ByteView data,
                                               std::string_view pubKey) {
  const std::shared_ptr<const RsaPublicKey> key = addPublicKey(pubKey);
  if (!key) return std::nullopt;

  const std::size_t blockSize = key->blockSize();
  // The first test keeps the unsigned subtraction in the second from wrapping around.
  if (blockSize < kPkcs1Overhead || data.size() > blockSize - kPkcs1Overhead) return std::nullopt;

  // 00 02, non-zero random padding, 00, the data.
  std::array<unsigned char, MAX_RSA_MODULUS_LEN> block{};
  // A 128-byte block with 5 data bytes has its separator at 122: padding fills 2 to 121 and the
  // data 123 to 127.
  const std::size_t paddingEnd = blockSize - data.size() - 1;
  block[0] = 0x00;
  block[1] = 0x02;
  nonZeroRandomBytes(&block[2], paddingEnd - 2);
  block[paddingEnd] = 0x00;
  std::copy(data.begin(), data.end(), block.begin() + static_cast<std::ptrdiff_t>(paddingEnd + 1));

  const R_RSA_PUBLIC_KEY record = publicKeyRecord(*key);
  std::array<unsigned char, MAX_RSA_MODULUS_LEN> cipher{};
  unsigned int cipherLen = 0;
  const int status = rsapublicfunc(cipher.data(), &cipherLen, block.data(),
                                   static_cast<unsigned int>(blockSize), &record);
  // Cleared before the status is looked at, so a failed call leaves no plain text in the block
  // either.
  R_memset(block.data(), 0, static_cast<unsigned int>(block.size()));
  if (status != 0) return std::nullopt;
  return platform::bytes::base64Encode(platform::bytes::ByteView(cipher.data(), cipherLen));
}

std::shared_ptr<const RsaPublicKey> RSAEnc::addPublicKey(std::string_view key) {
  const std::optional<platform::bytes::Bytes> der = publicKeyDerFromPem(key);
  if (!der) return nullptr;
  std::optional<platform::bytes::Bytes> pkcs1 = stripPublicKeyHeader(*der);
  if (!pkcs1) return nullptr;

  const std::shared_ptr<KeyStore> store = KeyStore::shared();
  // The removal comes after the PEM and header checks, so a text that fails them leaves the stored
  // key in place.
  store->remove(kRSAEncKeyTag);
  // An item already there (added by another caller in between) is used as it is.
  store->add(kRSAEncKeyTag, std::move(*pkcs1));

  const std::optional<platform::bytes::Bytes> stored = store->find(kRSAEncKeyTag);
  if (!stored) return nullptr;
  std::optional<RsaPublicKey> parsed = parseRsaPublicKey(*stored);
  if (!parsed) return nullptr;
  return std::make_shared<const RsaPublicKey>(std::move(*parsed));
}

std::optional<platform::bytes::Bytes> RSAEnc::stripPublicKeyHeader(platform::bytes::ByteView d_key) {
  // SubjectPublicKeyInfo ::= SEQUENCE { algorithm, subjectPublicKey BIT STRING }
  const auto info = readDerElement(d_key, 0, d_key.size());
  if (!info || info->tag != kDerTagSequence) return std::nullopt;

  std::size_t pos = info->contentStart;
  // The size test must come first, or the comparison could read past the end of the sequence.
  if (info->end() - pos < kRsaEncryptionPrefix.size() ||
      !std::equal(kRsaEncryptionPrefix.begin(), kRsaEncryptionPrefix.end(), d_key.begin() + static_cast<std::ptrdiff_t>(pos))) {
    return std::nullopt;
  }
  pos += kRsaEncryptionPrefix.size();

  const auto bits = readDerElement(d_key, pos, info->end());
  // The first content byte counts the unused bits of the last byte: none.
  if (!bits || bits->tag != kDerTagBitString || bits->contentLength == 0 ||
      d_key[bits->contentStart] != 0x00) {
    return std::nullopt;
  }
  // Skips the unused-bits byte, so a bit string of 141 content bytes yields 140 key bytes.
  const auto first = d_key.begin() + static_cast<std::ptrdiff_t>(bits->contentStart + 1);
  const auto last = d_key.begin() + static_cast<std::ptrdiff_t>(bits->end());
  return platform::bytes::Bytes(first, last);
}

}  // namespace server::crypto
