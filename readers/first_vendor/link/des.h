// Single and triple DES over byte strings, in ECB and CBC modes without
// padding, with the key preparation the readers expect. OpenSSL's DES block
// functions do the block work, under key schedules made once per key: the
// prepared keys GA_DESKey and GA_TripleDESKey keep them for callers that
// run many blocks under one key, or the steps of a key derivation; the
// class methods of GA_DES_SC and GA_TripleDES_SC prepare the key per call.
// Single DES runs as single DES.
//
// Every operation answers empty bytes when it cannot run: data that is not
// a whole number of 8-byte blocks, a key shorter than its preparation reads
// (8 bytes for DES, 16 for triple DES), or a vector shorter than 8 bytes.
// Empty data enciphers to empty bytes.
#pragma once

#include <array>
#include <cstdint>

#include "platform/foundation/bytes.h"

// A single-DES key prepared once: the key schedule of GA_DES_SC's key (the
// first 8 bytes of the key given), wiped when the key goes. A key shorter
// than 8 bytes prepares nothing: valid() is false and every operation
// answers empty bytes (the block calls must not be made).
class GA_DESKey {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;

  explicit GA_DESKey(ByteView key);
  GA_DESKey(const GA_DESKey&) = default;
  GA_DESKey& operator=(const GA_DESKey&) = default;
  ~GA_DESKey();

  bool valid() const { return valid_; }
  // One 8-byte block; `in` and `out` may be the same bytes.
  void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  // ECB.
  Bytes encrypt(ByteView data) const;
  Bytes decrypt(ByteView data) const;
  // CBC with the first 8 bytes of the vector given.
  Bytes encrypt_CBC(ByteView data, ByteView IV) const;
  Bytes decrypt_CBC(ByteView data, ByteView IV) const;

  // The schedule's storage: sixteen round keys of two 32-bit words, the
  // layout of OpenSSL's DES_key_schedule, held here so that preparing a key
  // takes no heap.
  using Schedule = std::array<std::uint32_t, 32>;

 private:
  friend class GA_TripleDESKey;
  Bytes cbc(ByteView data, ByteView IV, bool encrypting) const;

  Schedule schedule_{};
  bool valid_ = false;
};

// A triple-DES key prepared once: the three key schedules of
// GA_TripleDES_SC's 24-byte key K1 K2 K3 (a 16-byte key K1 K2 is K1 K2 K1),
// wiped when the key goes. A key shorter than 16 bytes prepares nothing, as
// with GA_DESKey.
class GA_TripleDESKey {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;

  explicit GA_TripleDESKey(ByteView key);

  bool valid() const { return k1_.valid(); }
  // One 8-byte block, encrypt-decrypt-encrypt; `in` and `out` may be the
  // same bytes.
  void encryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  void decryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  // ECB.
  Bytes encrypt(ByteView data) const;
  Bytes decrypt(ByteView data) const;
  // CBC with the first 8 bytes of the vector given.
  Bytes encrypt_CBC(ByteView data, ByteView IV) const;
  Bytes decrypt_CBC(ByteView data, ByteView IV) const;

 private:
  Bytes cbc(ByteView data, ByteView IV, bool encrypting) const;

  GA_DESKey k1_;
  GA_DESKey k2_;
  GA_DESKey k3_;
};

class GA_DES_SC {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;

  // The 8-byte DES key: the first 8 bytes of the key given; empty for a
  // shorter key.
  static Bytes CheckKey(ByteView key);
  // ECB.
  static Bytes encrypt(ByteView data, ByteView key);
  static Bytes decrypt(ByteView data, ByteView key);
  // CBC with a zero vector.
  static Bytes encrypt_CBC(ByteView data, ByteView key);
  // CBC with the first 8 bytes of the vector given.
  static Bytes encrypt_CBC(ByteView data, ByteView key, ByteView IV);
  // CBC decryption with a zero vector.
  static Bytes decrypt_CBC(ByteView data, ByteView key);
};

class GA_TripleDES_SC {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;

  // The 24-byte key K1 K2 K3: a 16-byte key K1 K2 becomes K1 K2 K1, a
  // 24-byte key stays as it is, any other key of at least 16 bytes gives
  // its first 16 bytes and 8 zero bytes; empty for a shorter key.
  static Bytes CheckKey(ByteView key);
  // ECB (encrypt-decrypt-encrypt).
  static Bytes encrypt(ByteView data, ByteView key);
  static Bytes decrypt(ByteView data, ByteView key);
  // CBC with a zero vector.
  static Bytes encrypt_CBC(ByteView data, ByteView key);
  // CBC with the first 8 bytes of the vector given. A key whose three parts
  // are equal is single DES under its first part.
  static Bytes encrypt_CBC(ByteView data, ByteView key, ByteView IV);
  // CBC decryption with a zero vector.
  static Bytes decrypt_CBC(ByteView data, ByteView key);
};
