/*
 * Converts bytes to and from hex and Base64, and wraps OpenSSL for digests, DES and random
 * numbers. Decoders and ciphers answer nothing on bad input, while a failed digest gives empty
 * bytes. Both DES families check their sizes first and then share one cipher routine, which relies
 * on those checks. Random numbers all come from one filling routine.
 */
#include "platform/foundation/bytes.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

namespace platform::bytes {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A character's position is its 6-bit value; base64Digit is the inverse and must stay in step with
// it.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

Bytes digest(const EVP_MD* md, ByteView data) {
  // Sized for the largest digest, then cut to the length OpenSSL reports.
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1) return {};
  out.resize(size);
  return out;
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The key length must already match the cipher, since OpenSSL is handed only a pointer and reads
// as many bytes as the cipher needs.
std::optional<Bytes> runCipher(const EVP_CIPHER* cipher, ByteView key, ByteView data, ByteView iv,
                               bool encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || !cipher) return std::nullopt;
  const int enc = encrypt ? 1 : 0;
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                        enc) != 1)
    return std::nullopt;
  // Without this, encryption would add a padding block and decryption would try to strip one.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  // Leaves one block of room beyond the data; with whole blocks and no padding the result is as
  // long as the input.
  Bytes out(data.size() + 8);
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(),
                       static_cast<int>(data.size())) != 1)
    return std::nullopt;
  int tail = 0;
  // With padding off this adds no bytes, but it fails if a partial block is left over.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1) return std::nullopt;
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}

// The checks shared by every DES entry: whole blocks, and an 8-byte IV for
// CBC (none for ECB).
bool validBlocks(ByteView data, CipherMode mode, ByteView iv) {
  if (data.size() % 8 != 0) return false;
  // OpenSSL takes the length as an int, so the cast in runCipher must not overflow.
  if (data.size() > static_cast<std::size_t>(INT32_MAX - 16)) return false;
  if (mode == CipherMode::CBC) return iv.size() == 8;
  return true;
}

// Triple DES with K1 = K2 = K3 is single DES (the first two passes cancel),
// which keeps single DES available without the legacy provider.
std::optional<Bytes> singleDes(ByteView key, ByteView data, CipherMode mode, ByteView iv,
                               bool encrypt) {
  if (key.size() != 8 || !validBlocks(data, mode, iv)) return std::nullopt;
  // The 8-byte key is repeated to the 24 bytes that the three-key cipher reads.
  Bytes tripled;
  tripled.reserve(24);
  for (int i = 0; i < 3; ++i) tripled.insert(tripled.end(), key.begin(), key.end());
  const EVP_CIPHER* cipher = mode == CipherMode::ECB ? EVP_des_ede3_ecb() : EVP_des_ede3_cbc();
  return runCipher(cipher, tripled, data, iv, encrypt);
}

std::optional<Bytes> tripleDes(ByteView key, ByteView data, CipherMode mode, ByteView iv,
                               bool encrypt) {
  if (!validBlocks(data, mode, iv)) return std::nullopt;
  const EVP_CIPHER* cipher = nullptr;
  // With two keys, the first one serves again for the third pass.
  if (key.size() == 16) {
    cipher = mode == CipherMode::ECB ? EVP_des_ede_ecb() : EVP_des_ede_cbc();
  } else if (key.size() == 24) {
    cipher = mode == CipherMode::ECB ? EVP_des_ede3_ecb() : EVP_des_ede3_cbc();
  } else {
    return std::nullopt;
  }
  return runCipher(cipher, key, data, iv, encrypt);
}

void fillRandom(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    // RAND_bytes takes an int count, so large requests go in pieces of at most 1048576 bytes:
    // 2500000 becomes two full pieces and one of 402848.
    int chunk = static_cast<int>(std::min<std::size_t>(count, 1 << 20));
    if (RAND_bytes(out, chunk) != 1) {
      // The OpenSSL generator failed (it should not): the kernel's source.
      std::random_device device;
      for (int i = 0; i < chunk; ++i) out[i] = static_cast<std::uint8_t>(device());
    }
    out += chunk;
    count -= static_cast<std::size_t>(chunk);
  }
}

}  // namespace

Bytes fromString(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string toString(ByteView b) {
  // The length is passed explicitly, so zero bytes inside the data are kept.
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string hexEncode(ByteView data, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    // High half first: 0x0A gives "0a", so each byte takes exactly two characters.
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

std::optional<Bytes> hexDecode(std::string_view hex) {
  // Empty text passes and decodes to empty bytes, which differs from the nothing given for bad
  // text.
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexDigit(hex[i]);
    int lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string base64Encode(ByteView data) {
  // Rounds up to whole groups, so 4 bytes give 8 characters. Filling with '=' first means the tail
  // below writes only the real digits.
  std::string out((data.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3, o += 4) {
    const std::uint32_t n = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    o[0] = kBase64Alphabet[n >> 18 & 63];
    o[1] = kBase64Alphabet[n >> 12 & 63];
    o[2] = kBase64Alphabet[n >> 6 & 63];
    o[3] = kBase64Alphabet[n & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    // One or two bytes are left, and missing bits count as zero: "Ma" is 0x4D6100, giving "TWE"
    // with the prefilled "=" after it.
    const std::uint32_t n = data[i] << 16 | (rest == 2 ? data[i + 1] << 8 : 0);
    o[0] = kBase64Alphabet[n >> 18 & 63];
    o[1] = kBase64Alphabet[n >> 12 & 63];
    if (rest == 2) o[2] = kBase64Alphabet[n >> 6 & 63];
  }
  return out;
}

std::optional<Bytes> base64Decode(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (!isSpace(c)) compact += c;
  }
  // Counted after white space is dropped, so wrapped text is accepted but omitted padding is not.
  if (compact.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(compact.size() / 4 * 3);
  for (std::size_t i = 0; i < compact.size(); i += 4) {
    const bool last = i + 4 == compact.size();
    int padding = 0;
    std::uint32_t n = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = compact[i + j];
      int d;
      if (c == '=') {
        // Padding only ends the text, in the last one or two places.
        if (!last || j < 2) return std::nullopt;
        ++padding;
        d = 0;
      } else {
        // A digit after padding, as in "TW=E", is refused.
        if (padding > 0) return std::nullopt;
        d = base64Digit(c);
        if (d < 0) return std::nullopt;
      }
      // Padding shifts in six zero bits, so the bytes sit at the same places in a short group as
      // in a full one.
      n = n << 6 | static_cast<std::uint32_t>(d);
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    // Each "=" drops one byte: "TWE=" yields 0x4D and 0x61, and no third byte.
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

Bytes md5(ByteView data) { return digest(EVP_md5(), data); }
Bytes sha1(ByteView data) { return digest(EVP_sha1(), data); }
Bytes sha256(ByteView data) { return digest(EVP_sha256(), data); }

// Gives 32 characters, or an empty string if the digest failed.
std::string md5Hex(std::string_view s, bool upperCase) { return hexEncode(md5(s), upperCase); }

std::optional<Bytes> desEncrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
  return singleDes(key, data, mode, iv, true);
}

std::optional<Bytes> desDecrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
  return singleDes(key, data, mode, iv, false);
}

std::optional<Bytes> tripleDesEncrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
  return tripleDes(key, data, mode, iv, true);
}

std::optional<Bytes> tripleDesDecrypt(ByteView key, ByteView data, CipherMode mode, ByteView iv) {
  return tripleDes(key, data, mode, iv, false);
}

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
  if (count > 0) fillRandom(out.data(), count);
  return out;
}

// Rejects draws below the threshold so that the values left are a multiple of the bound. For a
// bound of 6 the threshold is 4: draws 0 to 3 are dropped, leaving 4294967292 values, exactly
// 715827882 for each result.
std::uint32_t randomUniform(std::uint32_t bound) {
  if (bound < 2) return 0;
  // Draws below 2^32 mod bound would make the low results likelier; skip them.
  const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
  // The threshold is always less than half the range, so a draw is more likely kept than not and
  // repeats are few.
  for (;;) {
    std::uint8_t raw[4];
    fillRandom(raw, sizeof raw);
    // Each byte is widened to unsigned first, because shifting a promoted int by 24 could reach
    // its sign bit.
    std::uint32_t r = static_cast<std::uint32_t>(raw[0]) | static_cast<std::uint32_t>(raw[1]) << 8 |
                      static_cast<std::uint32_t>(raw[2]) << 16 |
                      static_cast<std::uint32_t>(raw[3]) << 24;
    if (r >= threshold) return r % bound;
  }
}

}  // namespace platform::bytes
