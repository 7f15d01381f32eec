// GlobalInfo: digests, URL escaping, password and PIN encryption, DES and Base64.

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "platform/foundation/singleton.h"
#include "server/crypto/public_key.h"
#include "server/crypto/r_random.h"
#include "server/crypto/r_stdlib.h"
#include "server/crypto/rsa.h"
#include "server/crypto/rsa_enc.h"
#include "server/global_info.h"

namespace {

namespace bytes = platform::bytes;

// A key of this size gives 128 cipher bytes, which encryptBlock prints as 256 hex digits.
constexpr unsigned int kServerKeyBits = 1024;
const bytes::Bytes kServerKeyExponent = {0x01, 0x00, 0x01};

// The server's two public keys, set once from the configuration and read by
// every encryption, from any thread.
class ServerKeys {
 public:
  static std::shared_ptr<ServerKeys> shared() {
    static platform::Singleton<ServerKeys> instance;
    return instance.get([] { return std::make_shared<ServerKeys>(); });
  }

  enum class Role { Password, CardPin };

  // Replaces the whole key under the lock, so a concurrent get sees either the old key or the new
  // one, not a mixture.
  void set(Role role, server::crypto::RsaPublicKey key) {
    std::lock_guard lock(mutex_);
    slot(role) = std::move(key);
  }

  // Returns a copy, so the caller can encrypt without holding the lock while another thread sets a
  // new key. Empty until a key has been set for the role.
  std::optional<server::crypto::RsaPublicKey> get(Role role) {
    std::lock_guard lock(mutex_);
    return slot(role);
  }

 private:
  // Hands out a reference to guarded data, so the caller must hold mutex_ for as long as it uses
  // it.
  std::optional<server::crypto::RsaPublicKey>& slot(Role role) {
    return role == Role::Password ? password_ : cardPin_;
  }

  std::mutex mutex_;
  std::optional<server::crypto::RsaPublicKey> password_;
  std::optional<server::crypto::RsaPublicKey> cardPin_;
};

// Unwraps PEM to DER to the inner RSA key and stores it only after every check has passed, so a
// refused text leaves the earlier key in use.
bool setServerKey(ServerKeys::Role role, std::string_view pem) {
  const auto der = server::crypto::publicKeyDerFromPem(pem);
  if (!der) return false;
  const auto pkcs1 = server::crypto::RSAEnc::stripPublicKeyHeader(*der);
  if (!pkcs1) return false;
  auto key = server::crypto::parseRsaPublicKey(*pkcs1);
  if (!key || key->bits() != kServerKeyBits || key->exponent != kServerKeyExponent) return false;
  ServerKeys::shared()->set(role, std::move(*key));
  return true;
}

// Without a NUL, find gives npos and substr then keeps the whole text.
std::string_view upToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// Every failure, from a missing key to an error status, ends as the empty text, so callers cannot
// tell the causes apart.
std::string encryptBlock(ServerKeys::Role role, std::string_view str) {
  const std::optional<server::crypto::RsaPublicKey> key = ServerKeys::shared()->get(role);
  if (!key) return {};
  const std::string_view block = upToNul(str);
  // A coarse bound that also keeps the later cast to unsigned int exact. Blocks of 118 to 128
  // bytes pass here and are refused by RSAPublicEncrypt with RE_LEN.
  if (block.size() > server::crypto::MAX_RSA_MODULUS_LEN) return {};

  const server::crypto::R_RSA_PUBLIC_KEY record = server::crypto::publicKeyRecord(*key);

  // Each call seeds its own generator with fresh bytes from the system's
  // secure source, so the padding, and with it the cipher text, is new on
  // every call.
  server::crypto::R_RANDOM_STRUCT generator;
  server::crypto::R_RandomInit(&generator);
  unsigned int needed = 0;
  server::crypto::R_GetRandomBytesNeeded(&needed, &generator);
  // RSAPublicEncrypt refuses a generator that still needs seed, so feeding goes on until the need
  // is 0. Each pass asks for just the amount still missing and wipes its seed bytes after use.
  while (needed > 0) {
    bytes::Bytes seed = bytes::randomBytes(needed);
    server::crypto::R_RandomUpdate(&generator, seed.data(), static_cast<unsigned int>(seed.size()));
    server::crypto::R_memset(seed.data(), 0, static_cast<unsigned int>(seed.size()));
    server::crypto::R_GetRandomBytesNeeded(&needed, &generator);
  }

  std::array<unsigned char, server::crypto::MAX_RSA_MODULUS_LEN> cipher{};
  unsigned int cipherLen = 0;
  const int status = server::crypto::RSAPublicEncrypt(
      cipher.data(), &cipherLen, reinterpret_cast<const unsigned char*>(block.data()),
      static_cast<unsigned int>(block.size()), &record, &generator);
  // The state could reproduce the padding, so it is wiped before the status is checked, on success
  // and failure alike.
  server::crypto::R_memset(&generator, 0, sizeof generator);
  if (status != 0) return {};
  return bytes::hexEncode(bytes::ByteView(cipher.data(), cipherLen));
}

// Bytes of 0x80 and above match no case, so each byte of a multi-byte UTF-8 character gets
// escaped, as do '+', '/' and '%'.
bool keptByEncodeUrl(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '&':
    case '(':
    case ')':
    case '-':
    case '.':
    case ';':
    case '=':
    case '@':
    case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string GlobalInfo::MD5(std::string_view str) { return bytes::md5Hex(upToNul(str), true); }

std::string GlobalInfo::MD5Eightbytes(std::string_view str) {
  const bytes::Bytes digest = bytes::md5(upToNul(str));
  // Takes 8 of the 16 digest bytes, so the result equals the first half of what MD5 returns for
  // the same text.
  return bytes::hexEncode(bytes::ByteView(digest.data(), 8), true);
}

std::string GlobalInfo::encodeurl(std::string_view str) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Three characters per byte is the worst case, so the string does not grow again inside the
  // loop.
  out.reserve(str.size() * 3);
  for (char ch : str) {
    // A plain char may be negative, and the shift below would then give an index outside kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') continue;
    if (keptByEncodeUrl(c)) {
      out += ch;
    } else {
      out += '%';
      // High half first: the byte 0x2F becomes "%2F".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

bool GlobalInfo::setPasswordPublicKey(std::string_view pem) {
  return setServerKey(ServerKeys::Role::Password, pem);
}

bool GlobalInfo::setCardPinPublicKey(std::string_view pem) {
  return setServerKey(ServerKeys::Role::CardPin, pem);
}

std::string GlobalInfo::EnCodeRegistPassword(std::string_view str) {
  return encryptBlock(ServerKeys::Role::Password, str);
}

std::string GlobalInfo::EnCodeCardPassword(std::string_view str) {
  return encryptBlock(ServerKeys::Role::CardPin, str);
}

std::string GlobalInfo::RSA(std::string_view) { return {}; }

std::string GlobalInfo::Des(std::string_view str, std::string_view key) {
  constexpr std::size_t kBlock = 8;
  std::array<std::uint8_t, kBlock> keyBytes{};
  // Copies at most 8 bytes; the array starts zeroed, so a shorter key keeps zeros at its end.
  std::copy_n(key.begin(), std::min(key.size(), kBlock), keyBytes.begin());

  // PKCS#7: 1 to 8 bytes, each holding the count.
  bytes::Bytes data = bytes::fromString(str);
  // The count is never 0: 5 bytes of text get three bytes of 03, and 8 bytes get a whole extra
  // block of 08.
  const std::size_t padding = kBlock - data.size() % kBlock;
  data.insert(data.end(), padding, static_cast<std::uint8_t>(padding));

  const auto cipher = bytes::desEncrypt(keyBytes, data, bytes::CipherMode::ECB);
  server::crypto::R_memset(keyBytes.data(), 0, kBlock);
  // Padding makes even an empty text encrypt to one full block, so an empty result can only mean
  // that the encryption failed.
  if (!cipher) return {};
  return bytes::hexEncode(*cipher, true);
}

std::string GlobalInfo::encodeBase64WithData(bytes::ByteView data) { return bytes::base64Encode(data); }

std::string GlobalInfo::encodeBase64WithString(std::string_view str) { return bytes::base64Encode(str); }

std::optional<bytes::Bytes> GlobalInfo::decodeBase64WithString(std::string_view str) {
  return bytes::base64Decode(str);
}

