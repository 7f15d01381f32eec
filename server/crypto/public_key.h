// Public keys in PEM and DER form: the PEM text of a public key to its DER
// bytes, a bounded DER reader, and the RSAPublicKey numbers as the rsa
// module takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/foundation/bytes.h"
#include "server/crypto/rsa.h"

namespace server::crypto {

using platform::bytes::Bytes;
using platform::bytes::ByteView;

inline constexpr std::string_view kPemPublicKeyBegin = "-----BEGIN PUBLIC KEY-----";
inline constexpr std::string_view kPemPublicKeyEnd = "-----END PUBLIC KEY-----";

// The Base64 body of a public-key PEM (the whole text when the begin and
// end lines are not both there), with carriage returns, line feeds, tabs
// and spaces removed and other characters outside the Base64 alphabet
// skipped, decoded. Nothing when the body does not decode.
std::optional<Bytes> publicKeyDerFromPem(std::string_view pem);

// The DER tags the key formats use.
inline constexpr std::uint8_t kDerTagInteger = 0x02;
inline constexpr std::uint8_t kDerTagBitString = 0x03;
inline constexpr std::uint8_t kDerTagSequence = 0x30;

// One DER element: its tag and where its content lies in the data.
struct DerElement {
  std::uint8_t tag = 0;
  std::size_t contentStart = 0;
  std::size_t contentLength = 0;
  std::size_t end() const { return contentStart + contentLength; }
};

// Reads the element at `pos`, which must end at or before `limit` (itself
// at most data.size()). Lengths are the short form or the long form with
// one to four length bytes; the indefinite form is refused. Nothing when
// the element does not fit.
std::optional<DerElement> readDerElement(ByteView data, std::size_t pos, std::size_t limit);

// The numbers of an RSA public key, big-endian without leading zero bytes.
struct RsaPublicKey {
  Bytes modulus;
  Bytes exponent;

  unsigned int bits() const;
  // The modulus length in bytes.
  std::size_t blockSize() const { return modulus.size(); }
  bool operator==(const RsaPublicKey&) const = default;
};

// Reads RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
// filling the data exactly. Nothing for other data, negative or zero
// numbers, or a modulus of more than MAX_RSA_MODULUS_BITS bits.
std::optional<RsaPublicKey> parseRsaPublicKey(ByteView der);

// The key record of the rsa module for the key.
R_RSA_PUBLIC_KEY publicKeyRecord(const RsaPublicKey& key);

}  // namespace server::crypto
