// Single and triple DES over byte strings, in ECB and CBC modes without
// padding, with the key preparation the readers expect. The platform's
// cipher does the block work.
//
// Every operation answers empty bytes when it cannot run: data that is not
// a whole number of 8-byte blocks, a key shorter than its preparation reads
// (8 bytes for DES, 16 for triple DES), a vector shorter than 8 bytes, or a
// failing cipher. Empty data enciphers to empty bytes.
#pragma once

#include "platform/foundation/bytes.h"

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
