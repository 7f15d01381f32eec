// GlobalInfo: the application's hub of small shared operations, all of
// them static. Grouped by area; each group is implemented in its own
// global_info_<area>.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/bytes.h"


class GlobalInfo {
 public:
  GlobalInfo() = delete;

  // ---- Digests and URL escaping (global_info_crypto.cpp) ----

  // MD5 of the text's bytes up to the first NUL, 32 upper-case hex digits.
  static std::string MD5(std::string_view str);
  // The first 8 digest bytes of MD5, 16 upper-case hex digits.
  static std::string MD5Eightbytes(std::string_view str);
  // Every space removed, then every UTF-8 byte percent-escaped ("%XX",
  // upper-case) except ASCII letters, digits and & ( ) - . ; = @ _.
  static std::string encodeurl(std::string_view str);

  // ---- Password and PIN encryption (global_info_crypto.cpp) ----

  // The server's public keys, PEM text of a SubjectPublicKeyInfo holding a
  // 1024-bit RSA key with exponent 65537. False, and the key configured
  // before kept, for any other text.
  static bool setPasswordPublicKey(std::string_view pem);
  static bool setCardPinPublicKey(std::string_view pem);
  // The block's bytes (up to the first NUL) RSA-encrypted under the password
  // key, resp. the card-PIN key, with PKCS#1 v1.5 type-2 padding from a
  // freshly seeded generator: 256 lower-case hex digits, or the empty text
  // when no key is configured or the block is longer than 117 bytes.
  static std::string EnCodeRegistPassword(std::string_view str);
  static std::string EnCodeCardPassword(std::string_view str);
  // Always the empty text.
  static std::string RSA(std::string_view str);

  // ---- DES and Base64 (global_info_crypto.cpp) ----

  // DES in ECB mode with PKCS#7 padding over the text's bytes, under the
  // key text's first 8 bytes (zero-padded when shorter); upper-case hex.
  static std::string Des(std::string_view str, std::string_view key);
  // Base64 with the standard alphabet and padding, no line breaks.
  static std::string encodeBase64WithData(platform::bytes::ByteView data);
  static std::string encodeBase64WithString(std::string_view str);
  // Nothing for text that is not Base64 (white space is skipped).
  static std::optional<platform::bytes::Bytes> decodeBase64WithString(std::string_view str);
};

