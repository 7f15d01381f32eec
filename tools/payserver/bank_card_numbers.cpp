#include "tools/payserver/bank_card_numbers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

#include "platform/foundation/bytes.h"

namespace payserver::bank_cards {

namespace {

constexpr const char* kSealedPrefix = "aes-256-gcm$";
// What the sealing binds each number to besides the key: a sealed text
// moved into another use is not opened.
constexpr std::string_view kSealedPurpose = "bound bank card number";
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

// The key of the card numbers: drawn from the bank's secret key (HMAC-SHA256
// of a purpose of its own), so that it is never the key of the digests.
std::string cardNumberKey(std::string_view secretKey) {
  static constexpr std::string_view kPurpose = "the key of bound bank card numbers";
  unsigned char key[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), secretKey.data(), static_cast<int>(secretKey.size()),
            reinterpret_cast<const unsigned char*>(kPurpose.data()), kPurpose.size(), key,
            &length) ||
      length != 32)
    throw std::runtime_error("cannot draw the key of the card numbers");
  std::string out(reinterpret_cast<const char*>(key), length);
  OPENSSL_cleanse(key, sizeof key);
  return out;
}

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string sealedNumber(std::string_view secretKey, std::string_view number) {
  const std::string key = cardNumberKey(secretKey);
  const auto nonce = platform::bytes::randomBytes(kNonceBytes);
  std::string sealed(nonce.begin(), nonce.end());
  sealed.resize(kNonceBytes + number.size() + kTagBytes);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  CipherContext c;
  int length = 0;
  int ignored = 0;
  const bool ok = c.ctx &&
                  EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                  EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytesOf(key), out) == 1 &&
                  EVP_EncryptUpdate(c.ctx, nullptr, &ignored, bytesOf(kSealedPurpose),
                                    static_cast<int>(kSealedPurpose.size())) == 1 &&
                  EVP_EncryptUpdate(c.ctx, out + kNonceBytes, &length, bytesOf(number),
                                    static_cast<int>(number.size())) == 1 &&
                  EVP_EncryptFinal_ex(c.ctx, out + kNonceBytes + length, &ignored) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes,
                                      out + kNonceBytes + number.size()) == 1;
  if (!ok) throw std::runtime_error("cannot seal a card number");
  return kSealedPrefix + platform::bytes::hexEncode(sealed);
}

std::optional<std::string> openedNumber(std::string_view secretKey, std::string_view sealed) {
  const std::string_view prefix(kSealedPrefix);
  if (!sealed.starts_with(prefix)) return std::nullopt;
  auto bytes = platform::bytes::hexDecode(sealed.substr(prefix.size()));
  if (!bytes || bytes->size() < kNonceBytes + kTagBytes) return std::nullopt;
  const std::string key = cardNumberKey(secretKey);
  const std::size_t size = bytes->size() - kNonceBytes - kTagBytes;
  unsigned char* in = bytes->data();
  std::string number(size, '\0');
  CipherContext c;
  int length = 0;
  int ignored = 0;
  const bool ok =
      c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytesOf(key), in) == 1 &&
      EVP_DecryptUpdate(c.ctx, nullptr, &ignored, bytesOf(kSealedPurpose),
                        static_cast<int>(kSealedPurpose.size())) == 1 &&
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(number.data()), &length,
                        in + kNonceBytes, static_cast<int>(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, in + kNonceBytes + size) == 1 &&
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(number.data()) + length,
                          &ignored) == 1;
  if (!ok) return std::nullopt;
  return number;
}

bool isClearNumber(const std::string& text) {
  return text.size() >= 12 && text.find_first_not_of("0123456789") == std::string::npos;
}

platform::Value keptRecordValue(std::string_view secretKey, const std::string& kind,
                                const platform::Value& value) {
  if (kind != kBankCardKind || !value.is_object() || !value.contains("accountNo")) return value;
  platform::Value kept = value;
  if (kept.contains("accountNoUnreadable") && kept.contains("accountNoSealed")) {
    kept.erase("accountNo");
    kept.erase("accountNoUnreadable");
    return kept;
  }
  kept["accountNoSealed"] = sealedNumber(secretKey, platform::stringOf(value, "accountNo"));
  kept.erase("accountNo");
  return kept;
}

platform::Value shownRecordValue(std::string_view secretKey, const std::string& kind,
                                 platform::Value value) {
  if (kind != kBankCardKind || !value.contains("accountNoSealed")) return value;
  if (auto number = openedNumber(secretKey, platform::stringOf(value, "accountNoSealed"))) {
    value["accountNo"] = std::move(*number);
    value.erase("accountNoSealed");
  } else {
    value["accountNo"] = "";
    value["accountNoUnreadable"] = "sealed under another key, or changed";
  }
  return value;
}

}  // namespace payserver::bank_cards
