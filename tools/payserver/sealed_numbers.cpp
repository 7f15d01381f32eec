/*
 * Seals numbers into prefixed hex text and opens them again, through one AES-256-GCM pair, seal
 * and open, that takes a prefix and a binding. The current form is bound to the state's id and a
 * Place; the earlier form is bound to a constant and is only opened here. makeStateId has to run
 * before stateId, whose result must go into sealed and opened alike. Failing to seal throws, while
 * a text that does not open gives nothing. Digests and card numbers are told by their form alone.
 */
#include "tools/payserver/sealed_numbers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "platform/foundation/bytes.h"
#include "tools/payserver/book.h"

namespace payserver::sealed_numbers {

namespace {

// The `$` keeps the two forms apart: a text under kPrefix has `-` at that position, so isSealed
// and isEarlierForm cannot both hold.
constexpr std::string_view kEarlierPrefix = "aes-256-gcm$";
// What earlier versions bound every sealed card number to: one constant.
constexpr std::string_view kEarlierBinding = "bound bank card number";
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kStateIdBytes = 16;

// The key of the sealed numbers: drawn from the bank's secret key
// (HMAC-SHA256 of a purpose of its own), so that it is never the key of
// the digests. (Earlier versions drew it so too, for bound cards' numbers.)
std::string sealingKey(std::string_view secretKey) {
  // Part of the key's derivation: with any other text here, numbers already sealed would no longer
  // open.
  static constexpr std::string_view kPurpose = "the key of bound bank card numbers";
  unsigned char key[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
            reinterpret_cast<const unsigned char*>(kPurpose.data()), kPurpose.size(), key, &length) ||
      length != 32)
    throw std::runtime_error("cannot draw the key of the sealed numbers");
  std::string out(reinterpret_cast<const char*>(key), length);
  OPENSSL_cleanse(key, sizeof key);
  return out;
}

// The additional data of a number in its place: every part with its
// length, so that no two places run together into the same bytes.
std::string bindingOf(std::string_view stateId, const Place& place) {
  // A row "users" adds a zero byte and "5:users", an empty owner a zero byte and "0:". The order
  // of the parts and this opening text must stay as they are, or kept numbers stop opening.
  std::string out = "sealed number";
  for (std::string_view part : {stateId, std::string_view(place.owner), std::string_view(place.row),
                                std::string_view(place.field)}) {
    out += '\0';
    out += std::to_string(part.size());
    out += ':';
    out += part;
  }
  return out;
}

// Frees the context on every way out of seal and open; a null one, from a failed allocation, is
// accepted by the free as well.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string seal(std::string_view secretKey, std::string_view prefix, std::string_view binding,
                 std::string_view number) {
  std::string key = sealingKey(secretKey);
  const auto nonce = platform::bytes::randomBytes(kNonceBytes);
  std::string sealedBytes(nonce.begin(), nonce.end());
  // GCM does not pad, so the cipher text is as long as the number: 16 digits make 12 + 16 + 16 =
  // 44 bytes, written as 88 hex digits after the prefix.
  sealedBytes.resize(kNonceBytes + number.size() + kTagBytes);
  auto* out = reinterpret_cast<unsigned char*>(sealedBytes.data());
  CipherContext c;
  int length = 0;
  int ignored = 0;
  // The order matters: the cipher, then the nonce length, then key and nonce, then the binding (a
  // null output marks it as additional data), then the number. The tag can be read only after the
  // final step.
  const bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                  EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytesOf(key), out) == 1 &&
                  EVP_EncryptUpdate(c.ctx, nullptr, &ignored, bytesOf(binding), static_cast<int>(binding.size())) ==
                      1 &&
                  EVP_EncryptUpdate(c.ctx, out + kNonceBytes, &length, bytesOf(number),
                                    static_cast<int>(number.size())) == 1 &&
                  EVP_EncryptFinal_ex(c.ctx, out + kNonceBytes + length, &ignored) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, out + kNonceBytes + number.size()) == 1;
  // Wiped before the outcome is looked at, so the key does not outlive a failure either.
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) throw std::runtime_error("cannot seal a number");
  return std::string(prefix) + platform::bytes::hexEncode(sealedBytes);
}

std::optional<std::string> open(std::string_view secretKey, std::string_view prefix, std::string_view binding,
                                std::string_view sealedText) {
  if (!sealedText.starts_with(prefix)) return std::nullopt;
  auto bytes = platform::bytes::hexDecode(sealedText.substr(prefix.size()));
  // 28 bytes are the least a sealed text can hold, that of an empty number; anything shorter would
  // make the subtraction for `size` wrap around.
  if (!bytes || bytes->size() < kNonceBytes + kTagBytes) return std::nullopt;
  std::string key = sealingKey(secretKey);
  const std::size_t size = bytes->size() - kNonceBytes - kTagBytes;
  unsigned char* in = bytes->data();
  std::string number(size, '\0');
  CipherContext c;
  int length = 0;
  int ignored = 0;
  // Mirrors seal step by step, with the tag set before the final call, which compares it. Until
  // that call succeeds the decrypted bytes are unproven, so `number` is returned only when `ok`
  // holds.
  const bool ok =
      c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytesOf(key), in) == 1 &&
      EVP_DecryptUpdate(c.ctx, nullptr, &ignored, bytesOf(binding), static_cast<int>(binding.size())) == 1 &&
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(number.data()), &length, in + kNonceBytes,
                        static_cast<int>(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, in + kNonceBytes + size) == 1 &&
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(number.data()) + length, &ignored) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) return std::nullopt;
  return number;
}

}  // namespace

std::string sealed(std::string_view secretKey, std::string_view stateId, const Place& place,
                   std::string_view number) {
  return seal(secretKey, kPrefix, bindingOf(stateId, place), number);
}

std::optional<std::string> opened(std::string_view secretKey, std::string_view stateId, const Place& place,
                                  std::string_view sealedText) {
  return open(secretKey, kPrefix, bindingOf(stateId, place), sealedText);
}

bool isSealed(std::string_view text) { return text.starts_with(kPrefix); }

std::optional<std::string> openedEarlierForm(std::string_view secretKey, std::string_view sealedText) {
  return open(secretKey, kEarlierPrefix, kEarlierBinding, sealedText);
}

bool isEarlierForm(std::string_view text) { return text.starts_with(kEarlierPrefix); }

std::string stateId(const Book& db) {
  auto q = db.query("SELECT value FROM meta WHERE key = 'stateId'");
  if (!q.step()) throw std::runtime_error("the state keeps no id of its own");
  return q.textAt(0);
}

// An id already kept stays, and the fresh one is discarded: replacing it would leave the numbers
// bound to it unopenable.
void makeStateId(const Book& db) {
  auto q = db.query("INSERT OR IGNORE INTO meta (key, value) VALUES ('stateId', ?)");
  q.text(platform::bytes::hexEncode(platform::bytes::randomBytes(kStateIdBytes)));
  q.step();
}

// Must name the same kinds as recordKeyDigest in the header, which makes the digests for them.
bool keyedByNumber(std::string_view kind) { return kind == "creditPayMode" || kind == "prepaidCard"; }

// Lowercase hex only: the same digest in capitals is not recognised.
bool isNumberDigest(std::string_view kept) {
  return kept.size() == 64 && kept.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool isCardNumber(std::string_view text) {
  return text.size() >= 12 && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace payserver::sealed_numbers
