// Host-side key derivation of the Derived Unique Key Per Transaction
// scheme (triple-DES variant, 21-bit transaction counter): from a base
// derivation key (BDK, 16 bytes) and a reader's key serial number (KSN, 10
// bytes, the counter in its low 21 bits) the initial key, the current
// transaction key and its PIN and data variants, as a server computes them
// to read what a reader enciphered.
//
// A KSN shorter than 10 bytes or a BDK shorter than 16 gives empty bytes;
// longer ones are read for their first 10 or 16 bytes.
#pragma once

#include "platform/foundation/bytes.h"

class GA_DUKPTServer {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;

  // The initial key: the first 8 KSN bytes with the counter cleared,
  // enciphered (triple-DES ECB) under the BDK for the left half and under
  // BDK XOR C0C0C0C000000000C0C0C0C000000000 for the right half.
  static Bytes GetIPEK(ByteView ksn, ByteView bdk);
  // The current transaction key: from the initial key, one non-reversible
  // step per set counter bit, highest first. A zero counter gives the
  // initial key.
  static Bytes GetDukptKey(ByteView ksn, ByteView bdk);
  // The transaction key with bytes 7 and 15 inverted.
  static Bytes GetPinKeyVar(ByteView ksn, ByteView bdk);
  // The transaction key with bytes 5 and 13 inverted.
  static Bytes GetDataKeyVar(ByteView ksn, ByteView bdk);
  // The data variant enciphered (triple-DES ECB) under itself.
  static Bytes GetDataKey(ByteView ksn, ByteView bdk);

  // The number of set bits of a byte.
  static int CountOne(std::uint8_t byte);
  // A 3-byte counter with only its highest set bit left (all zero for a
  // zero counter); empty for a counter that is not 3 bytes.
  static Bytes SearchOne(ByteView counter);
  // The highest set bit of the byte as a mask, 0 for 0.
  static std::uint8_t SearchOneCore(std::uint8_t byte);
  // ORs the 3-byte mask into the last three bytes of the 8-byte KSN
  // register and XORs it out of the 3-byte counter. Wrong sizes change
  // nothing.
  static void procCounter(Bytes& ksnRegister, Bytes& counter, ByteView counterTemp);
  // The non-reversible key generation of the 8-byte register under the
  // 16-byte key; empty for other sizes.
  static Bytes NonRevKeyGen(ByteView ksnRegister, ByteView key);
};
