#include "readers/first_vendor/link/dukpt_server.h"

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

Bytes maskedKey(ByteView key) {
  Bytes out(key.begin(), key.begin() + 16);
  for (std::size_t i = 0; i < 16; ++i) out[i] ^= kDukptKeyMask[i];
  return out;
}

Bytes xorBlocks(ByteView a, ByteView b) {
  Bytes out(a.begin(), a.end());
  for (std::size_t i = 0; i < out.size() && i < b.size(); ++i) out[i] ^= b[i];
  return out;
}

// The transaction key with the bytes at `first` and `first + 8` inverted.
Bytes dukptVariant(Bytes key, std::size_t first) {
  if (key.size() != 16) return {};
  key[first] ^= 0xFF;
  key[first + 8] ^= 0xFF;
  return key;
}

}  // namespace

Bytes GA_DUKPTServer::GetIPEK(ByteView ksn, ByteView bdk) {
  if (!dukptInputsValid(ksn, bdk)) return {};
  Bytes head(ksn.begin(), ksn.begin() + 8);
  head[7] &= 0xE0;
  const ByteView key = bdk.first(kBdkSize);
  Bytes left = GA_TripleDES_SC::encrypt(head, key);
  Bytes right = GA_TripleDES_SC::encrypt(head, maskedKey(key));
  if (left.size() != 8 || right.size() != 8) return {};
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

Bytes GA_DUKPTServer::GetDukptKey(ByteView ksn, ByteView bdk) {
  Bytes key = GetIPEK(ksn, bdk);
  if (key.empty()) return {};
  Bytes counter = {static_cast<std::uint8_t>(ksn[7] & 0x1F), ksn[8], ksn[9]};
  Bytes ksnRegister(ksn.begin() + 2, ksn.begin() + 10);
  ksnRegister[5] &= 0xE0;
  ksnRegister[6] = 0;
  ksnRegister[7] = 0;
  while (counter[0] != 0 || counter[1] != 0 || counter[2] != 0) {
    const Bytes highest = SearchOne(counter);
    procCounter(ksnRegister, counter, highest);
    key = NonRevKeyGen(ksnRegister, key);
    if (key.empty()) return {};
  }
  return key;
}

Bytes GA_DUKPTServer::GetPinKeyVar(ByteView ksn, ByteView bdk) {
  return dukptVariant(GetDukptKey(ksn, bdk), 7);
}

Bytes GA_DUKPTServer::GetDataKeyVar(ByteView ksn, ByteView bdk) {
  return dukptVariant(GetDukptKey(ksn, bdk), 5);
}

Bytes GA_DUKPTServer::GetDataKey(ByteView ksn, ByteView bdk) {
  const Bytes variant = GetDataKeyVar(ksn, bdk);
  if (variant.empty()) return {};
  return GA_TripleDES_SC::encrypt(variant, variant);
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
  // R2 = DES under the left half of (R XOR right half), XOR right half.
  const ByteView keyLeft = key.first(8);
  const ByteView keyRight = key.subspan(8, 8);
  Bytes r2 = GA_DES_SC::encrypt(xorBlocks(ksnRegister, keyRight), keyLeft);
  // R1 likewise under the key XOR the mask.
  const Bytes masked = maskedKey(key);
  const ByteView maskedLeft = ByteView(masked).first(8);
  const ByteView maskedRight = ByteView(masked).subspan(8, 8);
  Bytes r1 = GA_DES_SC::encrypt(xorBlocks(ksnRegister, maskedRight), maskedLeft);
  if (r1.size() != 8 || r2.size() != 8) return {};
  r1 = xorBlocks(r1, maskedRight);
  r2 = xorBlocks(r2, keyRight);
  r1.insert(r1.end(), r2.begin(), r2.end());
  return r1;
}
