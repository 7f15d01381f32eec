/*
 * Checks the multi-digit arithmetic by fixed cases and by random rounds against OpenSSL. A random
 * operand starts as a big-endian byte string, which decode turns into a digit array and
 * bnFromBytes into a BIGNUM. Both results go back to byte strings of one width, through encode and
 * bnToBytes, so a plain comparison of bytes decides. The digit arrays carry no size of their own:
 * each call is told how many digits to use.
 */
#include "server/crypto/nn.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/foundation/bytes.h"

namespace server::crypto {
namespace {

using platform::bytes::Bytes;

// The deleters let unique_ptr release OpenSSL's objects, also when a failed ASSERT leaves a test
// early.
struct BnFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// Given no target, BN_bin2bn allocates the number, and the Bn returned owns it. A temporary passed
// as bnFromBytes(x).get() lives until the whole call expression ends, so the pointer holds for
// that call only.
Bn bnFromBytes(const Bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

// OpenSSL's number as a big-endian byte string of `len` bytes.
Bytes bnToBytes(const BIGNUM* n, std::size_t len) {
  Bytes out(len);
  // BN_bn2binpad fills with leading zeros and returns -1 when the number does not fit. EXPECT is
  // used because ASSERT cannot stand in a function that returns a value.
  EXPECT_GE(BN_bn2binpad(n, out.data(), static_cast<int>(len)), 0);
  return out;
}

std::vector<NN_DIGIT> decode(const Bytes& b, unsigned int digits) {
  std::vector<NN_DIGIT> n(digits);
  NN_Decode(n.data(), digits, b.data(), static_cast<unsigned int>(b.size()));
  return n;
}

Bytes encode(const NN_DIGIT* n, unsigned int digits, std::size_t len) {
  Bytes out(len);
  NN_Encode(out.data(), static_cast<unsigned int>(len), n, digits);
  return out;
}

// A random number of exactly `bits` bits (top bit set), big-endian.
Bytes randomNumber(std::mt19937& random, unsigned int bits) {
  Bytes b((bits + 7) / 8);
  for (auto& x : b) x = static_cast<std::uint8_t>(random());
  // Zero bits make an empty string, which has no first byte to mask below.
  if (bits == 0) return b;
  // The first byte holds the bits left over by the full bytes: for 12 bits there are 2 bytes and
  // topBits is 4, so the mask is 0x0F and the bit set is 0x08.
  const unsigned int topBits = bits - (static_cast<unsigned int>(b.size()) - 1) * 8;
  b[0] &= static_cast<std::uint8_t>((1u << topBits) - 1);
  b[0] |= static_cast<std::uint8_t>(1u << (topBits - 1));
  return b;
}

TEST(NnTest, DecodeAndEncodeAreBigEndianWithLeadingZeros) {
  // Digits are stored lowest first, so the last four bytes make n[0] and the remaining 0x01 makes
  // n[1].
  const Bytes bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
  const auto n = decode(bytes, 3);
  EXPECT_EQ(n[0], 0x02030405u);
  EXPECT_EQ(n[1], 0x01u);
  EXPECT_EQ(n[2], 0u);
  EXPECT_EQ(encode(n.data(), 3, 5), bytes);
  EXPECT_EQ(encode(n.data(), 3, 8), (Bytes{0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05}));
  EXPECT_EQ(encode(n.data(), 3, 0), Bytes{});
  EXPECT_EQ(decode({}, 2), (std::vector<NN_DIGIT>{0, 0}));

  // Every length up to the largest modulus survives the round trip.
  std::mt19937 random(1);
  for (unsigned int len = 0; len <= MAX_RSA_MODULUS_LEN; ++len) {
    Bytes b(len);
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    EXPECT_EQ(encode(decode(b, MAX_NN_DIGITS).data(), MAX_NN_DIGITS, len), b) << len;
  }
}

TEST(NnTest, CompareDigitsAndBits) {
  struct Case {
    Bytes a, b;
    int cmp;
  };
  // The highest differing digit decides: 01 00 00 00 00 is above FF FF FF FF although its low
  // digit is smaller. Leading zero bytes change nothing.
  const Case cases[] = {
      {{}, {}, 0},
      {{0x01}, {}, 1},
      {{0x01, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {{0xFF, 0xFF, 0xFF, 0xFE}, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {{0x12, 0x34}, {0x00, 0x12, 0x34}, 0},
  };
  for (const Case& c : cases) {
    const auto a = decode(c.a, 4);
    const auto b = decode(c.b, 4);
    EXPECT_EQ(NN_Cmp(a.data(), b.data(), 4), c.cmp);
    EXPECT_EQ(NN_Cmp(b.data(), a.data(), 4), -c.cmp);
  }
  // This is 2 to the power 32, the smallest number that needs a second digit: 32 bits below and
  // one above.
  const auto n = decode({0x01, 0x00, 0x00, 0x00, 0x00}, 4);
  EXPECT_EQ(NN_Digits(n.data(), 4), 2u);
  EXPECT_EQ(NN_Bits(n.data(), 4), 33u);
  const auto zero = decode({}, 4);
  EXPECT_EQ(NN_Bits(zero.data(), 4), 0u);
}

class NnAgainstOpenSsl : public ::testing::Test {
 protected:
  std::unique_ptr<BN_CTX, CtxFree> ctx{BN_CTX_new()};
  // The seed is fixed and each test gets a fixture of its own, so the numbers do not depend on
  // which tests ran before.
  std::mt19937 random{20240517};
};

// Random dividends of up to twice the largest modulus (plus three digits) by
// random divisors of every size, with divisors whose top digits make the
// quotient estimate of long division too large.
TEST_F(NnAgainstOpenSsl, DivisionMatches) {
  const unsigned int maxDividend = 2 * MAX_NN_DIGITS + 3;
  for (int round = 0; round < 400; ++round) {
    // At least one bit, with the top bit set, keeps the divisor from being zero; the dividend
    // below may be zero.
    const unsigned int dBits = 1 + random() % (MAX_NN_DIGITS * NN_DIGIT_BITS);
    const unsigned int cBits = random() % (maxDividend * NN_DIGIT_BITS + 1);
    Bytes c = randomNumber(random, cBits);
    Bytes d = randomNumber(random, dBits);
    // The first byte stays as it is, so the bit length holds. Every twentieth round meets both
    // conditions, and the zeros, written last, win.
    if (round % 4 == 0 && d.size() > 4) std::fill(d.begin() + 1, d.begin() + 4, 0xFF);
    if (round % 5 == 0 && d.size() > 4) std::fill(d.begin() + 1, d.begin() + 4, 0x00);

    const auto cn = decode(c, maxDividend);
    const auto dn = decode(d, MAX_NN_DIGITS);
    std::vector<NN_DIGIT> q(maxDividend), r(MAX_NN_DIGITS);
    NN_Div(q.data(), r.data(), cn.data(), maxDividend, dn.data(), MAX_NN_DIGITS);

    Bn bq(BN_new()), br(BN_new());
    ASSERT_EQ(BN_div(bq.get(), br.get(), bnFromBytes(c).get(), bnFromBytes(d).get(), ctx.get()), 1);
    // A quotient by a small divisor can be as long as the dividend, so the width is the
    // dividend's; the remainder is padded to it too.
    const std::size_t width = maxDividend * NN_DIGIT_LEN;
    ASSERT_EQ(encode(q.data(), maxDividend, width), bnToBytes(bq.get(), width)) << "round " << round;
    ASSERT_EQ(encode(r.data(), MAX_NN_DIGITS, width), bnToBytes(br.get(), width)) << "round " << round;
  }
}

TEST_F(NnAgainstOpenSsl, ModularMultiplicationMatches) {
  for (int round = 0; round < 200; ++round) {
    const unsigned int dBits = 1 + random() % (MAX_NN_DIGITS * NN_DIGIT_BITS);
    const Bytes d = randomNumber(random, dBits);
    // The factors have at most as many bits as the modulus but may still exceed it in value.
    const Bytes b = randomNumber(random, random() % (dBits + 1));
    const Bytes c = randomNumber(random, random() % (dBits + 1));
    const auto bn = decode(b, MAX_NN_DIGITS), cn = decode(c, MAX_NN_DIGITS), dn = decode(d, MAX_NN_DIGITS);
    std::vector<NN_DIGIT> a(MAX_NN_DIGITS);
    NN_ModMult(a.data(), bn.data(), cn.data(), dn.data(), MAX_NN_DIGITS);

    Bn expected(BN_new());
    ASSERT_EQ(BN_mod_mul(expected.get(), bnFromBytes(b).get(), bnFromBytes(c).get(),
                         bnFromBytes(d).get(), ctx.get()),
              1);
    ASSERT_EQ(encode(a.data(), MAX_NN_DIGITS, MAX_RSA_MODULUS_LEN + 4),
              bnToBytes(expected.get(), MAX_RSA_MODULUS_LEN + 4))
        << "round " << round;
  }
}

// b^c mod d for random odd and even moduli of every size up to the spare
// digit, bases not reduced, exponents from 0 bits up to 1024 bits and 65537.
TEST_F(NnAgainstOpenSsl, ModularExponentiationMatches) {
  for (int round = 0; round < 300; ++round) {
    // The first 100 rounds use the full modulus size, and the others any size.
    const unsigned int dBits = round < 100 ? MAX_RSA_MODULUS_BITS
                                           : 1 + random() % (MAX_NN_DIGITS * NN_DIGIT_BITS);
    Bytes d = randomNumber(random, dBits);
    if (round % 3 == 0) d.back() &= 0xFE;  // even modulus
    else d.back() |= 0x01;
    Bytes b(MAX_NN_DIGITS * NN_DIGIT_LEN);
    for (auto& x : b) x = static_cast<std::uint8_t>(random());
    // Rounded up to whole digits: with 32-bit digits, 33 bits take 2.
    const unsigned int dDigits = (dBits + NN_DIGIT_BITS - 1) / NN_DIGIT_BITS;
    b.erase(b.begin(), b.end() - dDigits * NN_DIGIT_LEN);  // a base of dDigits digits
    Bytes c;
    switch (round % 4) {
      case 0: c = {0x01, 0x00, 0x01}; break;
      // Short exponents of 0 to 64 bits; the two remaining values of round % 4 take the long ones.
      case 1: c = randomNumber(random, random() % 65); break;
      default: c = randomNumber(random, random() % (MAX_RSA_MODULUS_BITS + 1)); break;
    }

    const auto bn = decode(b, dDigits), dn = decode(d, dDigits);
    // The exponent has a digit count of its own, apart from the one that base, modulus and result
    // share.
    const auto cn = decode(c, MAX_NN_DIGITS);
    std::vector<NN_DIGIT> a(dDigits);
    NN_ModExp(a.data(), bn.data(), cn.data(), MAX_NN_DIGITS, dn.data(), dDigits);

    Bn expected(BN_new());
    ASSERT_EQ(BN_mod_exp(expected.get(), bnFromBytes(b).get(), bnFromBytes(c).get(),
                         bnFromBytes(d).get(), ctx.get()),
              1);
    const std::size_t len = dDigits * NN_DIGIT_LEN;
    ASSERT_EQ(encode(a.data(), dDigits, len), bnToBytes(expected.get(), len))
        << "round " << round << ", modulus of " << dBits << " bits";
  }
}

TEST(NnTest, ModularExponentiationEdgeCases) {
  struct Case {
    Bytes b, c, d, expected;
  };
  const Case cases[] = {
      {{0x05}, {}, {0x07}, {0x01}},          // x^0 = 1
      {{0x05}, {}, {0x01}, {0x00}},          // anything mod 1 is 0
      {{0x05}, {0x03}, {0x01}, {0x00}},
      {{0x00}, {0x03}, {0x07}, {0x00}},      // 0^e = 0
      {{0x0A}, {0x01}, {0x07}, {0x03}},      // base reduced first
      {{0x03}, {0x05}, {0x00}, {0x00}},      // zero modulus refused with zero
  };
  for (const Case& c : cases) {
    const auto b = decode(c.b, 2), e = decode(c.c, 2), d = decode(c.d, 2);
    // The filler shows that NN_ModExp writes both digits, also for a zero modulus: a digit left
    // alone would not read as zero.
    std::vector<NN_DIGIT> a(2, 0xDEADBEEF);
    NN_ModExp(a.data(), b.data(), e.data(), 2, d.data(), 2);
    EXPECT_EQ(encode(a.data(), 2, 1), c.expected);
    EXPECT_EQ(a[1], 0u);
  }
}

}  // namespace
}  // namespace server::crypto
