#include "readers/first_vendor/link/dukpt_server.h"

#include <algorithm>
#include <array>
#include <bit>

#include "readers/first_vendor/link/des.h"

namespace {

using platform::bytes::Bytes;
using platform::bytes::ByteView;

constexpr std::size_t kKsnSize = 10;
constexpr std::size_t kBdkSize = 16;

// XOR mask of the key halves: C0C0C0C000000000 twice.
constexpr std::uint8_t kDukptKeyMask[16] = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0,
                                            0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};

bool dukptInputsValid(ByteView ksn, ByteView bdk) {
  return ksn.size() >= kKsnSize && bdk.size() >= kBdkSize;
}

using DukptKey = std::array<std::uint8_t, 16>;

DukptKey maskedKey(const std::uint8_t* key) {
  DukptKey out;
  for (std::size_t i = 0; i < 16; ++i) out[i] = key[i] ^ kDukptKeyMask[i];
  return out;
}

// The initial key: the first 8 KSN bytes with the counter cleared under the
// BDK (left half) and under the masked BDK (right half).
DukptKey dukptIpek(ByteView ksn, ByteView bdk) {
  std::uint8_t head[8];
  std::copy(ksn.begin(), ksn.begin() + 8, head);
  head[7] &= 0xE0;
  DukptKey key;
  GA_TripleDESKey(bdk.first(kBdkSize)).encryptBlock(head, key.data());
  GA_TripleDESKey(maskedKey(bdk.data())).encryptBlock(head, key.data() + 8);
  return key;
}

// DES under the key's left half of (register XOR its right half), XOR its
// right half.
void nonReversibleHalf(const std::uint8_t* ksnRegister, const std::uint8_t* key,
                       std::uint8_t* out) {
  std::uint8_t crypto[8];
  for (std::size_t i = 0; i < 8; ++i) crypto[i] = ksnRegister[i] ^ key[8 + i];
  GA_DESKey(ByteView(key, 8)).encryptBlock(crypto, out);
  for (std::size_t i = 0; i < 8; ++i) out[i] ^= key[8 + i];
}

// The non-reversible key generation: R1 (under the masked key) followed by
// R2 (under the key).
DukptKey nonReversibleStep(const std::uint8_t* ksnRegister, const std::uint8_t* key) {
  DukptKey next;
  nonReversibleHalf(ksnRegister, key, next.data() + 8);
  nonReversibleHalf(ksnRegister, maskedKey(key).data(), next.data());
  return next;
}

// The transaction key: from the initial key, one step per set counter bit,
// highest first, each with that bit set in the register.
DukptKey transactionKey(ByteView ksn, ByteView bdk) {
  DukptKey key = dukptIpek(ksn, bdk);
  std::uint8_t ksnRegister[8];
  std::copy(ksn.begin() + 2, ksn.begin() + 10, ksnRegister);
  const std::uint32_t counter = static_cast<std::uint32_t>(ksnRegister[5] & 0x1F) << 16 |
                                ksnRegister[6] << 8 | ksnRegister[7];
  ksnRegister[5] &= 0xE0;
  ksnRegister[6] = 0;
  ksnRegister[7] = 0;
  for (std::uint32_t bit = 1u << 20; bit != 0; bit >>= 1) {
    if ((counter & bit) == 0) continue;
    ksnRegister[5] |= static_cast<std::uint8_t>(bit >> 16);
    ksnRegister[6] |= static_cast<std::uint8_t>(bit >> 8);
    ksnRegister[7] |= static_cast<std::uint8_t>(bit);
    key = nonReversibleStep(ksnRegister, key.data());
  }
  return key;
}

// The transaction key with the bytes at `first` and `first + 8` inverted.
Bytes dukptVariant(ByteView ksn, ByteView bdk, std::size_t first) {
  if (!dukptInputsValid(ksn, bdk)) return {};
  DukptKey key = transactionKey(ksn, bdk);
  key[first] ^= 0xFF;
  key[first + 8] ^= 0xFF;
  return Bytes(key.begin(), key.end());
}

}  // namespace

Bytes GA_DUKPTServer::GetIPEK(ByteView ksn, ByteView bdk) {
  if (!dukptInputsValid(ksn, bdk)) return {};
  const DukptKey key = dukptIpek(ksn, bdk);
  return Bytes(key.begin(), key.end());
}

Bytes GA_DUKPTServer::GetDukptKey(ByteView ksn, ByteView bdk) {
  if (!dukptInputsValid(ksn, bdk)) return {};
  const DukptKey key = transactionKey(ksn, bdk);
  return Bytes(key.begin(), key.end());
}

Bytes GA_DUKPTServer::GetPinKeyVar(ByteView ksn, ByteView bdk) { return dukptVariant(ksn, bdk, 7); }

Bytes GA_DUKPTServer::GetDataKeyVar(ByteView ksn, ByteView bdk) {
  return dukptVariant(ksn, bdk, 5);
}

Bytes GA_DUKPTServer::GetDataKey(ByteView ksn, ByteView bdk) {
  const Bytes variant = GetDataKeyVar(ksn, bdk);
  if (variant.empty()) return {};
  return GA_TripleDESKey(variant).encrypt(variant);
}

int GA_DUKPTServer::CountOne(std::uint8_t byte) { return std::popcount(byte); }

Bytes GA_DUKPTServer::SearchOne(ByteView counter) {
  if (counter.size() != 3) return {};
  Bytes out(3, 0);
  for (std::size_t i = 0; i < 3; ++i) {
    if (counter[i] != 0) {
      out[i] = SearchOneCore(counter[i]);
      break;
    }
  }
  return out;
}

std::uint8_t GA_DUKPTServer::SearchOneCore(std::uint8_t byte) {
  return byte == 0 ? 0 : std::bit_floor(byte);
}

void GA_DUKPTServer::procCounter(Bytes& ksnRegister, Bytes& counter, ByteView counterTemp) {
  if (ksnRegister.size() != 8 || counter.size() != 3 || counterTemp.size() != 3) return;
  Bytes nextRegister = ksnRegister;
  Bytes nextCounter = counter;
  for (std::size_t i = 0; i < 3; ++i) {
    nextRegister[5 + i] |= counterTemp[i];
    nextCounter[i] ^= counterTemp[i];
  }
  ksnRegister = std::move(nextRegister);
  counter = std::move(nextCounter);
}

Bytes GA_DUKPTServer::NonRevKeyGen(ByteView ksnRegister, ByteView key) {
  if (ksnRegister.size() != 8 || key.size() != 16) return {};
  const DukptKey next = nonReversibleStep(ksnRegister.data(), key.data());
  return Bytes(next.begin(), next.end());
}
