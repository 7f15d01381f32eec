// The private halves of the password and PIN keys, and the plain-text
// blocks the app encrypts under their public halves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace payserver {

class PrivateKey {
 public:
  // Reads a PEM private key from a file the key rules take
  // (owner_files.h: its owner's alone); nothing when the file is missing,
  // refused or unusable, with a one-line reason naming it.
  static std::unique_ptr<PrivateKey> load(const std::string& path, std::string* error = nullptr);
  ~PrivateKey();
  PrivateKey(const PrivateKey&) = delete;
  PrivateKey& operator=(const PrivateKey&) = delete;

  // Hexadecimal cipher text (either case) decrypted with PKCS#1 v1.5
  // padding; nothing when it is not hex or does not decrypt.
  std::optional<std::string> decryptHex(std::string_view hex) const;

  // How many decryptions the private keys of this process have been asked
  // for (hex that does not decode is not one).
  static std::uint64_t decryptions();

 private:
  struct Impl;
  explicit PrivateKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct PasswordBlock {
  bool ok = false;
  std::string block;     // the decrypted text, when it decrypted
  std::string password;  // the secret inside, when the layout holds
  std::string problem;
};

// "00000000", the password length in characters (two digits or more), the
// password, transDate, transTime and the envelope's phone.
PasswordBlock readPasswordBlock(const PrivateKey& key, std::string_view hex,
                                std::string_view transDate, std::string_view transTime,
                                std::string_view phone);

struct PinBlock {
  bool ok = false;
  std::string block;
  std::string account;  // the account field the block carries
  std::string mode;     // "cardpassword" (16-character card field) or "bankpassword" (order id)
  std::string pin;
  std::string problem;
};

// "FFFFFFFF", the account field, the PIN, transDate and transTime. The
// account field is the order id when the request carries the order id in
// front of the PIN, else the card field made from `cardInfo`: its last 16
// characters, or the whole text left-padded with "0" to 16.
PinBlock readPinBlock(const PrivateKey& key, std::string_view hex, std::string_view transDate,
                      std::string_view transTime, const std::string* orderId,
                      const std::string* cardInfo);

// The 16-character account field made from a card text.
std::string cardAccountField(std::string_view cardInfo);

}  // namespace payserver
