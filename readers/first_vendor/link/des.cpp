#include "readers/first_vendor/link/des.h"

#include <openssl/crypto.h>
#include <openssl/des.h>

#include <algorithm>
#include <cstring>

// OpenSSL 3 marks its DES block functions deprecated in favour of its
// cipher contexts, which keep single DES only in the legacy provider, run it
// as triple DES under K K K otherwise, and cost a context per key. The block
// functions are plain single DES on a schedule kept here, which is what a
// key derivation made of many short-lived keys needs; the deprecation
// warnings are silenced for this file's calls alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using platform::bytes::Bytes;
using platform::bytes::ByteView;

constexpr std::uint8_t kDesZeroIV[8] = {};
constexpr std::uint8_t kDesZeroPart[8] = {};

static_assert(sizeof(DES_key_schedule) == sizeof(GA_DESKey::Schedule));
static_assert(alignof(DES_key_schedule) <= alignof(GA_DESKey::Schedule));

DES_key_schedule* desSchedule(const GA_DESKey::Schedule& schedule) {
  // OpenSSL's calls take the schedule as non-const but only read it.
  return reinterpret_cast<DES_key_schedule*>(const_cast<std::uint32_t*>(schedule.data()));
}

// A block as OpenSSL's calls take it: its input type is not const, but
// they only read it.
const_DES_cblock* desInput(const std::uint8_t* in) {
  return reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(in));
}

// Data the ciphers take: whole 8-byte blocks, at least one.
bool desBlocks(ByteView data) { return !data.empty() && data.size() % 8 == 0; }

// Part `index` (0 to 2) of the 24-byte triple-DES key that
// GA_TripleDES_SC::CheckKey prepares from a key of at least 16 bytes.
ByteView tripleKeyPart(ByteView key, std::size_t index) {
  if (index < 2 || key.size() == 24) return key.subspan(8 * index, 8);
  if (key.size() == 16) return key.first(8);
  return kDesZeroPart;
}

// ECB over whole blocks through one block function.
template <typename BlockCipher>
Bytes desEcb(ByteView data, BlockCipher block) {
  if (!desBlocks(data)) return {};
  Bytes out(data.size());
  for (std::size_t at = 0; at < data.size(); at += 8) block(data.data() + at, out.data() + at);
  return out;
}

// CBC over whole blocks through one chaining call of OpenSSL's, from the
// first 8 bytes of the vector.
template <typename ChainCipher>
Bytes desCbc(ByteView data, ByteView IV, ChainCipher chain) {
  if (!desBlocks(data) || IV.size() < 8) return {};
  DES_cblock vector;
  std::memcpy(vector, IV.data(), 8);
  Bytes out(data.size());
  chain(data.data(), out.data(), static_cast<long>(data.size()), &vector);
  return out;
}

}  // namespace

// ---- Prepared keys ----

GA_DESKey::GA_DESKey(ByteView key) {
  if (key.size() < 8) return;
  DES_cblock block;
  std::memcpy(block, key.data(), 8);
  DES_set_key_unchecked(&block, desSchedule(schedule_));
  OPENSSL_cleanse(block, sizeof block);
  valid_ = true;
}

GA_DESKey::~GA_DESKey() { OPENSSL_cleanse(schedule_.data(), sizeof schedule_); }

void GA_DESKey::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  DES_ecb_encrypt(desInput(in), reinterpret_cast<DES_cblock*>(out), desSchedule(schedule_),
                  DES_ENCRYPT);
}

void GA_DESKey::decryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  DES_ecb_encrypt(desInput(in), reinterpret_cast<DES_cblock*>(out), desSchedule(schedule_),
                  DES_DECRYPT);
}

GA_DESKey::Bytes GA_DESKey::encrypt(ByteView data) const {
  if (!valid_) return {};
  return desEcb(data, [this](const std::uint8_t* in, std::uint8_t* out) { encryptBlock(in, out); });
}

GA_DESKey::Bytes GA_DESKey::decrypt(ByteView data) const {
  if (!valid_) return {};
  return desEcb(data, [this](const std::uint8_t* in, std::uint8_t* out) { decryptBlock(in, out); });
}

GA_DESKey::Bytes GA_DESKey::encrypt_CBC(ByteView data, ByteView IV) const {
  return cbc(data, IV, true);
}

GA_DESKey::Bytes GA_DESKey::decrypt_CBC(ByteView data, ByteView IV) const {
  return cbc(data, IV, false);
}

GA_DESKey::Bytes GA_DESKey::cbc(ByteView data, ByteView IV, bool encrypting) const {
  if (!valid_) return {};
  return desCbc(data, IV,
                [&](const std::uint8_t* in, std::uint8_t* out, long size, DES_cblock* vector) {
                  DES_ncbc_encrypt(in, out, size, desSchedule(schedule_), vector,
                                   encrypting ? DES_ENCRYPT : DES_DECRYPT);
                });
}

GA_TripleDESKey::GA_TripleDESKey(ByteView key)
    : k1_(key.size() >= 16 ? tripleKeyPart(key, 0) : ByteView{}),
      k2_(key.size() >= 16 ? tripleKeyPart(key, 1) : ByteView{}),
      // K3 of a double-length key is K1: its schedule is K1's.
      k3_(key.size() == 16 ? k1_
                           : GA_DESKey(key.size() > 16 ? tripleKeyPart(key, 2) : ByteView{})) {}

void GA_TripleDESKey::encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  DES_ecb3_encrypt(desInput(in), reinterpret_cast<DES_cblock*>(out), desSchedule(k1_.schedule_),
                   desSchedule(k2_.schedule_), desSchedule(k3_.schedule_), DES_ENCRYPT);
}

void GA_TripleDESKey::decryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
  DES_ecb3_encrypt(desInput(in), reinterpret_cast<DES_cblock*>(out), desSchedule(k1_.schedule_),
                   desSchedule(k2_.schedule_), desSchedule(k3_.schedule_), DES_DECRYPT);
}

GA_TripleDESKey::Bytes GA_TripleDESKey::encrypt(ByteView data) const {
  if (!valid()) return {};
  return desEcb(data, [this](const std::uint8_t* in, std::uint8_t* out) { encryptBlock(in, out); });
}

GA_TripleDESKey::Bytes GA_TripleDESKey::decrypt(ByteView data) const {
  if (!valid()) return {};
  return desEcb(data, [this](const std::uint8_t* in, std::uint8_t* out) { decryptBlock(in, out); });
}

GA_TripleDESKey::Bytes GA_TripleDESKey::encrypt_CBC(ByteView data, ByteView IV) const {
  return cbc(data, IV, true);
}

GA_TripleDESKey::Bytes GA_TripleDESKey::decrypt_CBC(ByteView data, ByteView IV) const {
  return cbc(data, IV, false);
}

GA_TripleDESKey::Bytes GA_TripleDESKey::cbc(ByteView data, ByteView IV, bool encrypting) const {
  if (!valid()) return {};
  return desCbc(data, IV,
                [&](const std::uint8_t* in, std::uint8_t* out, long size, DES_cblock* vector) {
                  DES_ede3_cbc_encrypt(in, out, size, desSchedule(k1_.schedule_),
                                       desSchedule(k2_.schedule_), desSchedule(k3_.schedule_),
                                       vector, encrypting ? DES_ENCRYPT : DES_DECRYPT);
                });
}

#pragma GCC diagnostic pop

// ---- Single DES ----

Bytes GA_DES_SC::CheckKey(ByteView key) {
  if (key.size() < 8) return {};
  return Bytes(key.begin(), key.begin() + 8);
}

Bytes GA_DES_SC::encrypt(ByteView data, ByteView key) { return GA_DESKey(key).encrypt(data); }

Bytes GA_DES_SC::decrypt(ByteView data, ByteView key) { return GA_DESKey(key).decrypt(data); }

Bytes GA_DES_SC::encrypt_CBC(ByteView data, ByteView key) {
  return GA_DESKey(key).encrypt_CBC(data, kDesZeroIV);
}

Bytes GA_DES_SC::encrypt_CBC(ByteView data, ByteView key, ByteView IV) {
  return GA_DESKey(key).encrypt_CBC(data, IV);
}

Bytes GA_DES_SC::decrypt_CBC(ByteView data, ByteView key) {
  return GA_DESKey(key).decrypt_CBC(data, kDesZeroIV);
}

// ---- Triple DES ----

Bytes GA_TripleDES_SC::CheckKey(ByteView key) {
  if (key.size() < 16) return {};
  Bytes prepared;
  prepared.reserve(24);
  for (std::size_t part = 0; part < 3; ++part) {
    const ByteView bytes = tripleKeyPart(key, part);
    prepared.insert(prepared.end(), bytes.begin(), bytes.end());
  }
  return prepared;
}

Bytes GA_TripleDES_SC::encrypt(ByteView data, ByteView key) {
  return GA_TripleDESKey(key).encrypt(data);
}

Bytes GA_TripleDES_SC::decrypt(ByteView data, ByteView key) {
  return GA_TripleDESKey(key).decrypt(data);
}

Bytes GA_TripleDES_SC::encrypt_CBC(ByteView data, ByteView key) {
  return encrypt_CBC(data, key, kDesZeroIV);
}

Bytes GA_TripleDES_SC::encrypt_CBC(ByteView data, ByteView key, ByteView IV) {
  if (IV.size() < 8 || key.size() < 16) return {};
  const ByteView k1 = tripleKeyPart(key, 0);
  if (std::ranges::equal(k1, tripleKeyPart(key, 1)) &&
      std::ranges::equal(k1, tripleKeyPart(key, 2)))
    return GA_DES_SC::encrypt_CBC(data, key, IV);
  return GA_TripleDESKey(key).encrypt_CBC(data, IV);
}

Bytes GA_TripleDES_SC::decrypt_CBC(ByteView data, ByteView key) {
  return GA_TripleDESKey(key).decrypt_CBC(data, kDesZeroIV);
}
