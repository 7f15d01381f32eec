// The simulated terminal's encryption commands (type 0x06), computed with
// OpenSSL:
// - ids 1 and 2: SHA-1 and SHA-256 of a message sent in chunks (marker 0
//   first, 1 between, 2 last); each answer counts the chunks, the last adds
//   the digest;
// - ids 3 and 4: DES and triple DES in ECB with the caller's key, mode 0
//   encrypting and 1 decrypting;
// - under key 1 (terminalKey(), triple DES): an 8-byte parameter block
//   makes the session key 3DES(key 1, P) || 3DES(key 1, P XOR FF..FF);
//   without one key 1 itself serves. MACs are ISO/IEC 9797-1 MAC algorithm
//   3 with padding method 1 (id 5 the 8 bytes, id 9 the first 4 as 8
//   upper-case hex characters); encryptions are CBC with a zero IV over the
//   data padded with zeros (ids 7 and 11 raw, id 10 as upper-case hex
//   characters; id 11 encrypts track 2 followed by track 3); the PIN block
//   of id 6 is the ISO 9564-1 format 0 block under key 1 itself.
#include "tests/sim/zf200/sim_zf200.h"

#include <openssl/evp.h>

#include <memory>

namespace sim {

namespace {

constexpr std::uint16_t kCryptoDesKey = 0x0601;
constexpr std::uint16_t kCryptoDesFailed = 0x0602;
constexpr std::uint16_t kCryptoTripleDesKey = 0x0603;
constexpr std::uint16_t kCryptoTripleDesFailed = 0x0604;
constexpr std::uint16_t kCryptoNoSuchKey = 0x0605;
constexpr std::uint16_t kCryptoBadParameter = 0x0606;
constexpr std::uint16_t kCryptoNoDigest = 0x0607;

struct CryptoContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

Bytes cryptoDigest(const EVP_MD* md, ByteView data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1) return {};
  out.resize(size);
  return out;
}

// Zeros up to a whole number of blocks (at least one).
Bytes cryptoPadded(Bytes data) {
  data.resize(data.empty() ? 8 : (data.size() + 7) / 8 * 8, 0);
  return data;
}

Bytes cryptoHexText(const Bytes& bytes) {
  return platform::bytes::fromString(platform::bytes::hexEncode(bytes, true));
}

}  // namespace

Bytes zf200TripleDes(ByteView key, ByteView data, bool encrypt, bool cbc) {
  Bytes key24(key.begin(), key.end());
  if (key24.size() == 8)
    key24 = zf200Append(zf200Append(key24, key24), key24);
  else if (key24.size() == 16)
    key24 = zf200Append(key24, Bytes(key.begin(), key.begin() + 8));
  const Bytes iv(8, 0);
  std::unique_ptr<EVP_CIPHER_CTX, CryptoContextFree> ctx(EVP_CIPHER_CTX_new());
  Bytes out(data.size() + 8);
  int n = 0, tail = 0;
  if (!ctx || key24.size() != 24 || data.size() % 8 != 0 ||
      EVP_CipherInit_ex(ctx.get(), cbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb(), nullptr,
                        key24.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) !=
          1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
    return {};
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

Bytes zf200SessionKey(const Bytes& para) {
  if (para.empty()) return SimZF200::terminalKey();
  Bytes inverted = para;
  for (auto& b : inverted) b = static_cast<std::uint8_t>(~b);
  return zf200Append(zf200TripleDes(SimZF200::terminalKey(), para, true),
                     zf200TripleDes(SimZF200::terminalKey(), inverted, true));
}

// DES-CBC under the left half, the last block then decrypted under the
// right half and encrypted under the left.
Bytes zf200RetailMac(const Bytes& key, const Bytes& data) {
  if (key.size() != 16) return {};
  const ByteView left(key.data(), 8), right(key.data() + 8, 8);
  const Bytes chained = zf200TripleDes(left, cryptoPadded(data), true, true);
  if (chained.size() < 8) return {};
  const Bytes last(chained.end() - 8, chained.end());
  return zf200TripleDes(left, zf200TripleDes(right, last, false), true);
}

Bytes zf200Sha1(ByteView data) { return cryptoDigest(EVP_sha1(), data); }

Bytes zf200EncryptPinBlock(const Bytes& block, const Bytes& parameter) {
  return zf200TripleDes(zf200SessionKey(parameter), block, true);
}

const Bytes& SimZF200::terminalKey() {
  static const Bytes key = platform::bytes::hexDecode("0123456789ABCDEFFEDCBA9876543210").value();
  return key;
}

SimZF200::Answer SimZF200::crypto(const Zf200Request& r) {
  switch (r.id) {
    case 0x01:
    case 0x02:
      return digest(r);
    case 0x03:
    case 0x04: {
      Zf200Reader in{r.data};
      const int mode = in.byte();
      const bool single = r.id == 0x03;
      const std::size_t keyLength = single ? 8 : in.byte();
      const Bytes key = in.take(keyLength);
      if (!in.ok) return {kBadRequest, {}};
      const Bytes data(r.data.begin() + static_cast<std::ptrdiff_t>(in.at), r.data.end());
      if (!single && keyLength != 16 && keyLength != 24) return {kCryptoTripleDesKey, {}};
      if (mode > 1 || data.size() % 8 != 0)
        return {single ? kCryptoDesFailed : kCryptoTripleDesFailed, {}};
      return {0, zf200TripleDes(key, data, mode == 0)};
    }
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x09:
    case 0x0A:
    case 0x0B:
      return keyedCrypto(r);
    default:
      return {kUnknownCommand, {}};
  }
}

SimZF200::Answer SimZF200::digest(const Zf200Request& r) {
  Zf200Reader in{r.data};
  const int marker = in.byte();
  const Bytes chunk(r.data.begin() + (r.data.empty() ? 0 : 1), r.data.end());
  if (!in.ok || marker > 2 || chunk.size() > 1023) return {kBadRequest, {}};
  if (marker == 0 || (marker == 2 && !(digest_ && digest_->id == r.id))) {
    digest_ = DigestSession{r.id, 0, {}};
  } else if (!digest_ || digest_->id != r.id) {
    return {kCryptoNoDigest, {}};
  }
  digest_->message = zf200Append(std::move(digest_->message), chunk);
  const Bytes counter = zf200Bcd(static_cast<std::uint64_t>(++digest_->chunks), 2);
  if (marker != 2) return {0, counter};
  const Bytes sum = cryptoDigest(r.id == 0x01 ? EVP_sha1() : EVP_sha256(), digest_->message);
  digest_.reset();
  return {0, zf200Append(counter, sum)};
}

SimZF200::Answer SimZF200::keyedCrypto(const Zf200Request& r) {
  Zf200Reader in{r.data};
  const int index = in.byte();
  Bytes data;
  std::string pin, pan;
  if (r.id == 0x06) {
    const Bytes pinBytes = in.take(in.byte());
    const Bytes panBytes = in.take(in.byte());
    pin.assign(pinBytes.begin(), pinBytes.end());
    pan.assign(panBytes.begin(), panBytes.end());
  } else if (r.id == 0x0B) {
    const std::size_t total = in.bcd(2);
    const std::size_t start = in.at;
    data = in.take(in.byte());
    data = zf200Append(data, in.take(in.byte()));
    if (in.ok && in.at - start != total) return {kBadRequest, {}};
  } else {
    data = in.take(in.bcd(2));
  }
  const Bytes para = r.id == 0x06 ? Bytes{} : in.take(in.bcd(2));
  if (!in.complete()) return {kBadRequest, {}};
  if (index != 1) return {kCryptoNoSuchKey, {}};
  if (!para.empty() && para.size() != 8) return {kCryptoBadParameter, {}};
  const Bytes sessionKey = zf200SessionKey(para);
  switch (r.id) {
    case 0x05:
      return {0, zf200RetailMac(sessionKey, data)};
    case 0x09: {
      const Bytes mac = zf200RetailMac(sessionKey, data);
      return {0, cryptoHexText(Bytes(mac.begin(), mac.begin() + 4))};
    }
    case 0x06: {
      const bool digits = pin.find_first_not_of("0123456789") == std::string::npos;
      if (pin.size() < 4 || pin.size() > 12 || !digits) return {kCryptoBadParameter, {}};
      return {0, zf200EncryptPinBlock(zf200PinBlock(pin, pan), {})};
    }
    case 0x0A:
      return {0, cryptoHexText(zf200TripleDes(sessionKey, cryptoPadded(data), true, true))};
    default:
      return {0, zf200TripleDes(sessionKey, cryptoPadded(data), true, true)};
  }
}

}  // namespace sim
