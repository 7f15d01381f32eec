/*
 * Checks the server side of DUKPT, which derives the key of one transaction from a base key and
 * the serial number sent with it. The expected keys come from the standard's published values and
 * from a second derivation written out here on the test support's DES. That derivation first makes
 * the initial key, then takes one step for each set counter bit, and the variants for PIN and data
 * are formed from its result. Short inputs and the small counter helpers are checked at the end.
 */
#include "readers/first_vendor/link/dukpt_server.h"

#include <gtest/gtest.h>

#include "readers/first_vendor/link/des.h"

#include "tests/readers/first_vendor/link/link_test_support.h"

namespace {

using link_test::Bytes;
using link_test::hexOf;
using link_test::hx;

const Bytes kBdk = hx("0123456789ABCDEFFEDCBA9876543210");
const Bytes kIpek = hx("6AC292FAA1315B4D858AB3A3D7D5933A");

// Puts a 21-bit counter into the 10-byte serial number: the low five bits of byte 7, then bytes 8
// and 9. The top three bits of byte 7 belong to the device part and must survive, so 0x100000
// turns E0 into F0 and 0x1FFFFF gives FFFFFF at the end.
Bytes ksnWithCounter(std::uint32_t counter) {
  Bytes ksn = hx("FFFF9876543210E00000");
  ksn[7] = static_cast<std::uint8_t>((ksn[7] & 0xE0) | (counter >> 16 & 0x1F));
  ksn[8] = static_cast<std::uint8_t>(counter >> 8);
  ksn[9] = static_cast<std::uint8_t>(counter);
  return ksn;
}

// ---- The derivation computed apart, on OpenSSL's low-level DES ----

Bytes xor16(Bytes key, const Bytes& mask) {
  for (std::size_t i = 0; i < key.size(); ++i) key[i] ^= mask[i];
  return key;
}

// Changes the first four bytes of each key half. The masked key produces the other half of a
// derived key, so the two halves do not come out alike.
const Bytes kKeyMask = hx("C0C0C0C000000000C0C0C0C000000000");

Bytes independentIpek(const Bytes& ksn, const Bytes& bdk) {
  Bytes head(ksn.begin(), ksn.begin() + 8);
  // Clears the five counter bits that lie in the first 8 bytes, so each transaction of a device
  // leads to the same initial key.
  head[7] &= 0xE0;
  Bytes left = link_test::desBlock(bdk, head, true, false);
  Bytes right = link_test::desBlock(xor16(bdk, kKeyMask), head, true, false);
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

// Makes one 8-byte half of the next key: the register, high byte first, is XORed with the right
// key half, enciphered by single DES under the left half, and XORed with the right half again.
Bytes halfStep(std::uint64_t reg, const Bytes& key) {
  Bytes crypto(8);
  for (int i = 0; i < 8; ++i)
    crypto[i] = static_cast<std::uint8_t>(reg >> (56 - 8 * i)) ^ key[8 + i];
  Bytes out = link_test::desBlock(Bytes(key.begin(), key.begin() + 8), crypto, true, true);
  for (int i = 0; i < 8; ++i) out[i] ^= key[8 + i];
  return out;
}

Bytes independentTransactionKey(const Bytes& ksn, const Bytes& bdk) {
  std::uint64_t reg = 0;
  // Takes the last 8 of the 10 bytes; the low 21 bits of the register are then the counter.
  for (int i = 2; i < 10; ++i) reg = reg << 8 | ksn[i];
  const std::uint32_t counter = static_cast<std::uint32_t>(reg & 0x1FFFFF);
  // The counter bits are cleared and put back one at a time in the loop, because each step must
  // see just the bits handled so far.
  reg &= ~static_cast<std::uint64_t>(0x1FFFFF);
  Bytes key = independentIpek(ksn, bdk);
  // Goes from the highest bit down, with one step for each set bit. For counter 5 the steps use
  // registers ending in 4 and then in 5. The other order would lead to different keys.
  for (int bit = 20; bit >= 0; --bit) {
    if ((counter >> bit & 1) == 0) continue;
    reg |= static_cast<std::uint64_t>(1) << bit;
    Bytes right = halfStep(reg, key);
    Bytes left = halfStep(reg, xor16(key, kKeyMask));
    left.insert(left.end(), right.begin(), right.end());
    // The key is replaced after both halves are made, since both must come from the old key.
    key = left;
  }
  return key;
}

TEST(DukptServerTest, InitialKeyOfTheStandardsTestKey) {
  EXPECT_EQ(hexOf(GA_DUKPTServer::GetIPEK(ksnWithCounter(0), kBdk)), hexOf(kIpek));
  EXPECT_EQ(hexOf(independentIpek(ksnWithCounter(0), kBdk)), hexOf(kIpek));
  // The counter bits do not enter the initial key; a zero counter is it.
  EXPECT_EQ(GA_DUKPTServer::GetIPEK(ksnWithCounter(0x1FFFFF), kBdk), kIpek);
  EXPECT_EQ(GA_DUKPTServer::GetDukptKey(ksnWithCounter(0), kBdk), kIpek);
}

TEST(DukptServerTest, PinKeysOfTheStandardsFirstCounters) {
  const std::pair<std::uint32_t, const char*> published[] = {
      {1, "042666B49184CF5C68DE9628D0397B36"},
      {3, "0DF3D9422ACA561A47676D07AD6BAD05"},
  };
  for (const auto& [counter, pinKey] : published)
    EXPECT_EQ(hexOf(GA_DUKPTServer::GetPinKeyVar(ksnWithCounter(counter), kBdk)), pinKey)
        << counter;
}

// The transaction keys themselves (before a variant) of the standard's
// first counters, one to three generation steps from the initial key.
TEST(DukptServerTest, TransactionKeysOfTheStandardsFirstCounters) {
  // Counters 1, 2, 4 and 8 have one set bit and take one step from the initial key; 3 and 5 take
  // two.
  const std::pair<std::uint32_t, const char*> published[] = {
      {1, "042666B49184CFA368DE9628D0397BC9"}, {2, "C46551CEF9FD24B0AA9AD834130D3BC7"},
      {3, "0DF3D9422ACA56E547676D07AD6BADFA"}, {4, "279C0F6AEED0BE652B2C733E1383AE91"},
      {5, "5F8DC6D2C845C125508DDC048093B83F"}, {8, "27F66D5244FF62E1AA6F6120EDEB4280"},
  };
  for (const auto& [counter, key] : published)
    EXPECT_EQ(hexOf(GA_DUKPTServer::GetDukptKey(ksnWithCounter(counter), kBdk)), key) << counter;
}

// The standard's worked PIN block: PIN 1234 of the card 4012345678909 in
// format 0 (041274EDCBA9876F), enciphered under the first PIN key.
TEST(DukptServerTest, PinBlockOfTheStandardsFirstTransaction) {
  const Bytes pinKey = GA_DUKPTServer::GetPinKeyVar(ksnWithCounter(1), kBdk);
  EXPECT_EQ(hexOf(GA_TripleDES_SC::encrypt(hx("041274EDCBA9876F"), pinKey)), "1B9C1845EB993A7A");
}

class DukptCounters : public ::testing::TestWithParam<std::uint32_t> {};

// Every derived key against the independent derivation, up to a counter
// with all 21 bits set (21 generation steps).
TEST_P(DukptCounters, KeysAgreeWithTheIndependentDerivation) {
  const Bytes ksn = ksnWithCounter(GetParam());
  const Bytes key = independentTransactionKey(ksn, kBdk);
  EXPECT_EQ(hexOf(GA_DUKPTServer::GetDukptKey(ksn, kBdk)), hexOf(key));

  // The PIN variant flips the last byte of each half. For counter 1 the bytes A3 and C9 of the
  // transaction key become 5C and 36, as in the published PIN key.
  Bytes pin = key;
  pin[7] ^= 0xFF;
  pin[15] ^= 0xFF;
  EXPECT_EQ(hexOf(GA_DUKPTServer::GetPinKeyVar(ksn, kBdk)), hexOf(pin));

  Bytes data = key;
  data[5] ^= 0xFF;
  data[13] ^= 0xFF;
  EXPECT_EQ(hexOf(GA_DUKPTServer::GetDataKeyVar(ksn, kBdk)), hexOf(data));
  // The data key is not the variant itself: each half of the variant is enciphered with triple DES
  // under the whole variant.
  Bytes dataKey = link_test::desBlock(data, Bytes(data.begin(), data.begin() + 8), true, false);
  Bytes dataKeyRight = link_test::desBlock(data, Bytes(data.begin() + 8, data.end()), true, false);
  dataKey.insert(dataKey.end(), dataKeyRight.begin(), dataKeyRight.end());
  EXPECT_EQ(hexOf(GA_DUKPTServer::GetDataKey(ksn, kBdk)), hexOf(dataKey));
}

// The values place set bits in each of the three counter bytes: 0x100000 sits in byte 7 alone,
// 0x1234 takes five steps, and 0x1FFFFF takes all 21.
INSTANTIATE_TEST_SUITE_P(SomeCounters, DukptCounters,
                         ::testing::Values(1u, 2u, 3u, 0x10u, 0x1234u, 0x100000u, 0x1FFFFFu));

TEST(DukptServerTest, ShortSerialNumberOrBaseKeyGivesNothing) {
  const Bytes shortKsn = hx("FFFF9876543210E000");
  const Bytes shortBdk = hx("0123456789ABCDEFFEDCBA98765432");
  // One input is a byte short while the other is good: 9 instead of 10 bytes of serial number,
  // then 15 instead of 16 bytes of base key.
  for (const auto& [ksn, bdk] :
       {std::pair{shortKsn, kBdk}, std::pair{ksnWithCounter(1), shortBdk}}) {
    EXPECT_EQ(GA_DUKPTServer::GetIPEK(ksn, bdk), Bytes{});
    EXPECT_EQ(GA_DUKPTServer::GetDukptKey(ksn, bdk), Bytes{});
    EXPECT_EQ(GA_DUKPTServer::GetPinKeyVar(ksn, bdk), Bytes{});
    EXPECT_EQ(GA_DUKPTServer::GetDataKeyVar(ksn, bdk), Bytes{});
    EXPECT_EQ(GA_DUKPTServer::GetDataKey(ksn, bdk), Bytes{});
  }
  EXPECT_EQ(GA_DUKPTServer::NonRevKeyGen(hx("0102"), kBdk), Bytes{});
}

TEST(DukptServerTest, CounterBitHelpers) {
  EXPECT_EQ(GA_DUKPTServer::CountOne(0x00), 0);
  // 0xB5 is 10110101, which has five set bits.
  EXPECT_EQ(GA_DUKPTServer::CountOne(0xB5), 5);
  EXPECT_EQ(GA_DUKPTServer::SearchOneCore(0x00), 0x00);
  EXPECT_EQ(GA_DUKPTServer::SearchOneCore(0x01), 0x01);
  // The highest set bit is kept alone: 0x5A is 01011010, so 0x40 is left. SearchOne does the same
  // across three bytes, and zero stays zero.
  EXPECT_EQ(GA_DUKPTServer::SearchOneCore(0x5A), 0x40);
  EXPECT_EQ(GA_DUKPTServer::SearchOne(hx("1FFFFF")), hx("100000"));
  EXPECT_EQ(GA_DUKPTServer::SearchOne(hx("004001")), hx("004000"));
  EXPECT_EQ(GA_DUKPTServer::SearchOne(hx("000000")), hx("000000"));

  Bytes reg = hx("9876543210E00000");
  Bytes counter = hx("004001");
  // Both arguments are changed: the bit 004000 is set in the last three bytes of the register and
  // cleared in the counter. What is left, 000001, is the bit for the next step.
  GA_DUKPTServer::procCounter(reg, counter, hx("004000"));
  EXPECT_EQ(hexOf(reg), "9876543210E04000");
  EXPECT_EQ(hexOf(counter), "000001");
}

}  // namespace
