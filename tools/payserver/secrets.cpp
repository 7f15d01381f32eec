/*
 * Loads a PEM private key, decrypts hex fields with it and takes the resulting password and PIN
 * blocks apart. Both readers work inwards: they check the fixed opening, cut the request's own
 * date and time (and phone, for a password) off the end, and read the secret from what is left. A
 * failure comes back as a `problem` text with `ok` false, not as an exception. Decryptions may run
 * on several threads at once, since each borrows a context of its own from the key.
 */
#include "tools/payserver/secrets.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/text.h"
#include "tools/payserver/owner_files.h"

namespace payserver {

namespace {

// Relaxed order is enough: it is a bare count, and no other data is published through it.
std::atomic<std::uint64_t> decryptionCount{0};

}  // namespace

// Setting up a decryption costs about a tenth of what one costs, so the
// contexts set up for PKCS#1 v1.5 decryption are kept with the key and
// lent to one request thread at a time; one whose decryption failed is
// dropped rather than lent again.
struct PrivateKey::Impl {
  EVP_PKEY* key = nullptr;
  std::mutex mutex;
  std::vector<EVP_PKEY_CTX*> idle;  // guarded by mutex
  ~Impl() {
    for (EVP_PKEY_CTX* ctx : idle) EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
  }

  // The lock covers only the look into the pool; a new context is set up outside it, so slow
  // set-ups do not hold up other threads. The caller owns what it gets until it gives it back or
  // frees it.
  EVP_PKEY_CTX* borrow() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        EVP_PKEY_CTX* ctx = idle.back();
        idle.pop_back();
        return ctx;
      }
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0)
      return ctx;
    EVP_PKEY_CTX_free(ctx);
    return nullptr;
  }

  void giveBack(EVP_PKEY_CTX* ctx) {
    std::lock_guard lock(mutex);
    idle.push_back(ctx);
  }
};

PrivateKey::PrivateKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
PrivateKey::~PrivateKey() = default;

std::unique_ptr<PrivateKey> PrivateKey::load(const std::string& path, std::string* error) {
  const int fd = openPrivateKey(path, error);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "r");
  if (!file) {
    ::close(fd);
    if (error) *error = "cannot read the private key " + path;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  // Closes the descriptor too, which the stream took over at fdopen.
  std::fclose(file);
  if (!impl->key) {
    if (error) *error = "the private key " + path + " is not a private key in PEM form";
    return nullptr;
  }
  // The constructor is private, so make_unique could not reach it.
  return std::unique_ptr<PrivateKey>(new PrivateKey(std::move(impl)));
}

std::optional<std::string> PrivateKey::decryptHex(std::string_view hex) const {
  auto cipher = platform::bytes::hexDecode(hex);
  if (!cipher || cipher->empty()) return std::nullopt;
  // Counted before the outcome is known, so a failed decryption counts as well.
  decryptionCount.fetch_add(1, std::memory_order_relaxed);
  EVP_PKEY_CTX* ctx = impl_->borrow();
  if (!ctx) return std::nullopt;
  std::optional<std::string> out;
  std::size_t size = 0;
  // The first call only asks for room, an upper bound; the second sets `size` to the true length.
  // A 1024-bit key asks for 128 bytes, though the padding leaves at most 117 for text.
  if (EVP_PKEY_decrypt(ctx, nullptr, &size, cipher->data(), cipher->size()) > 0) {
    std::vector<unsigned char> plain(size);
    if (EVP_PKEY_decrypt(ctx, plain.data(), &size, cipher->data(), cipher->size()) > 0) {
      out = std::string(reinterpret_cast<const char*>(plain.data()), size);
    }
  }
  if (out) {
    impl_->giveBack(ctx);
  } else {
    EVP_PKEY_CTX_free(ctx);
  }
  return out;
}

std::uint64_t PrivateKey::decryptions() { return decryptionCount.load(std::memory_order_relaxed); }

PasswordBlock readPasswordBlock(const PrivateKey& key, std::string_view hex,
                                std::string_view transDate, std::string_view transTime,
                                std::string_view phone) {
  PasswordBlock result;
  auto block = key.decryptHex(hex);
  if (!block) {
    result.problem = "the password field does not decrypt";
    return result;
  }
  result.block = *block;
  // A view into result.block, which must therefore stay unchanged while `rest` is in use.
  std::string_view rest = result.block;
  if (!rest.starts_with("00000000")) {
    result.problem = "the password block does not begin with 00000000";
    return result;
  }
  rest.remove_prefix(8);
  std::string suffix = std::string(transDate) + std::string(transTime) + std::string(phone);
  if (!rest.ends_with(suffix)) {
    result.problem = "the password block does not end with transDate, transTime and phone";
    return result;
  }
  rest.remove_suffix(suffix.size());
  // The length has at least two digits; a longer password has more.
  for (std::size_t digits = 2; digits <= 4 && digits <= rest.size(); ++digits) {
    std::string_view number = rest.substr(0, digits);
    bool allDigits = number.find_first_not_of("0123456789") == std::string_view::npos;
    if (!allDigits) break;
    std::string password(rest.substr(digits));
    // Counted in UTF-16 units, not bytes: a Chinese character of three UTF-8 bytes mostly counts
    // as one.
    if (platform::text::utf16Length(password) == std::stoul(std::string(number))) {
      result.ok = true;
      result.password = std::move(password);
      return result;
    }
  }
  result.problem = "the password length does not match the password";
  return result;
}

std::string cardAccountField(std::string_view cardInfo) {
  // A text of 19 characters loses its first 3; one of 5 gains 11 zeros in front.
  if (cardInfo.size() > 16) return std::string(cardInfo.substr(cardInfo.size() - 16));
  return std::string(16 - cardInfo.size(), '0') + std::string(cardInfo);
}

PinBlock readPinBlock(const PrivateKey& key, std::string_view hex, std::string_view transDate,
                      std::string_view transTime, const std::string* orderId,
                      const std::string* cardInfo) {
  PinBlock result;
  auto block = key.decryptHex(hex);
  if (!block) {
    result.problem = "the PIN field does not decrypt";
    return result;
  }
  result.block = *block;
  std::string_view rest = result.block;
  if (!rest.starts_with("FFFFFFFF")) {
    result.problem = "the PIN block does not begin with FFFFFFFF";
    return result;
  }
  rest.remove_prefix(8);
  std::string suffix = std::string(transDate) + std::string(transTime);
  if (!rest.ends_with(suffix)) {
    result.problem = "the PIN block does not end with transDate and transTime";
    return result;
  }
  rest.remove_suffix(suffix.size());
  // The order id is tried before the card field. An empty one is passed over, since every text
  // starts with it and the card field would then be taken for part of the PIN.
  if (orderId && !orderId->empty() && rest.starts_with(*orderId)) {
    result.mode = "bankpassword";
    result.account = *orderId;
  } else if (cardInfo && rest.starts_with(cardAccountField(*cardInfo))) {
    result.mode = "cardpassword";
    result.account = cardAccountField(*cardInfo);
  } else {
    result.problem = "the account field matches neither orderId nor cardInfo";
    return result;
  }
  result.pin = std::string(rest.substr(result.account.size()));
  result.ok = !result.pin.empty();
  if (!result.ok) result.problem = "the PIN block holds no PIN";
  return result;
}

}  // namespace payserver
