/*
 * Turns PEM text into DER bytes, DER bytes into the modulus and exponent, and those into the
 * fixed-size record. The parser walks the outer SEQUENCE and its two INTEGERs with readDerElement,
 * passing each element's end as the next start or limit, so a nested element cannot run past its
 * parent. Each stage reports bad input as an empty optional, except publicKeyRecord, which has no
 * failure result.
 */
#include "server/crypto/public_key.h"

#include <algorithm>
#include <bit>
#include <string>

namespace server::crypto {
namespace {

bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

// A positive INTEGER's value without leading zero bytes; nothing for a
// negative or zero value.
std::optional<Bytes> positiveInteger(ByteView data, const DerElement& element) {
  if (element.tag != kDerTagInteger || element.contentLength == 0) return std::nullopt;
  ByteView content = data.subspan(element.contentStart, element.contentLength);
  // A set top bit marks a negative INTEGER. Positive values that would start with one carry a zero
  // byte in front: 00 C1 stands for C1, and the loop below strips that byte.
  if (content[0] & 0x80) return std::nullopt;
  while (!content.empty() && content[0] == 0) content = content.subspan(1);
  if (content.empty()) return std::nullopt;
  return Bytes(content.begin(), content.end());
}

}  // namespace

std::optional<Bytes> publicKeyDerFromPem(std::string_view pem) {
  std::string_view body = pem;
  const std::size_t begin = pem.find(kPemPublicKeyBegin);
  const std::size_t end = pem.find(kPemPublicKeyEnd);
  if (begin != std::string_view::npos && end != std::string_view::npos) {
    const std::size_t start = begin + kPemPublicKeyBegin.size();
    // An end line found before the begin line is complete leaves an empty body, which also keeps
    // the subtraction from wrapping.
    body = end >= start ? pem.substr(start, end - start) : std::string_view{};
  }

  std::string base64;
  base64.reserve(body.size());
  for (char c : body) {
    if (isBase64Character(c)) base64 += c;
  }
  return platform::bytes::base64Decode(base64);
}

std::optional<DerElement> readDerElement(ByteView data, std::size_t pos, std::size_t limit) {
  if (limit > data.size() || pos >= limit || limit - pos < 2) return std::nullopt;
  DerElement element;
  element.tag = data[pos];
  const std::uint8_t first = data[pos + 1];
  std::size_t at = pos + 2;
  std::size_t length = first;
  // In the long form the low seven bits count the length bytes. For 30 82 01 0A the count is 2,
  // the length 0x010A = 266, and the content starts 4 bytes after pos.
  if (first & 0x80) {
    const std::size_t count = first & 0x7F;
    if (count == 0 || count > 4 || limit - at < count) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < count; ++i) length = (length << 8) | data[at + i];
    at += count;
  }
  // Compared with the room left, not added to at, so a huge length cannot overflow the test.
  if (length > limit - at) return std::nullopt;
  element.contentStart = at;
  element.contentLength = length;
  return element;
}

unsigned int RsaPublicKey::bits() const {
  if (modulus.empty()) return 0;
  // Relies on the first byte not being zero: 01 00 01 gives 2 * 8 + 1 = 17 bits.
  return static_cast<unsigned int>((modulus.size() - 1) * 8 + std::bit_width(modulus[0]));
}

std::optional<RsaPublicKey> parseRsaPublicKey(ByteView der) {
  const auto sequence = readDerElement(der, 0, der.size());
  if (!sequence || sequence->tag != kDerTagSequence || sequence->end() != der.size())
    return std::nullopt;
  const auto modulus = readDerElement(der, sequence->contentStart, sequence->end());
  if (!modulus) return std::nullopt;
  const auto exponent = readDerElement(der, modulus->end(), sequence->end());
  // Bytes after the exponent inside the SEQUENCE are refused, as are bytes after the SEQUENCE
  // above.
  if (!exponent || exponent->end() != sequence->end()) return std::nullopt;

  RsaPublicKey key;
  auto n = positiveInteger(der, *modulus);
  auto e = positiveInteger(der, *exponent);
  if (!n || !e) return std::nullopt;
  key.modulus = std::move(*n);
  key.exponent = std::move(*e);
  if (key.bits() > MAX_RSA_MODULUS_BITS || key.exponent.size() > MAX_RSA_MODULUS_LEN) {
    return std::nullopt;
  }
  return key;
}

// Numbers are right-aligned in zero-filled fields, so a three-byte exponent takes the last three
// of the 128 bytes. A longer number would keep only its low-order bytes.
R_RSA_PUBLIC_KEY publicKeyRecord(const RsaPublicKey& key) {
  R_RSA_PUBLIC_KEY record{};
  record.bits = static_cast<unsigned short>(key.bits());
  const std::size_t modulusLen = std::min<std::size_t>(key.modulus.size(), MAX_RSA_MODULUS_LEN);
  const std::size_t exponentLen = std::min<std::size_t>(key.exponent.size(), MAX_RSA_MODULUS_LEN);
  std::copy(key.modulus.end() - static_cast<std::ptrdiff_t>(modulusLen), key.modulus.end(),
            record.modulus + MAX_RSA_MODULUS_LEN - modulusLen);
  std::copy(key.exponent.end() - static_cast<std::ptrdiff_t>(exponentLen), key.exponent.end(),
            record.exponent + MAX_RSA_MODULUS_LEN - exponentLen);
  return record;
}

}  // namespace server::crypto
