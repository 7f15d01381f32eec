/*
 * Checks the table-driven CRC functions in two ways: against known results for customary inputs,
 * and against bit-by-bit computations from the test support on random data.
 */
#include "readers/first_vendor/link/crc.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/readers/first_vendor/link/link_test_support.h"

namespace {

using link_test::Bytes;
using link_test::hx;

const Bytes kCrcCheckInput = platform::bytes::fromString("123456789");

TEST(LinkCrcTest, Crc8IsTheSmbusCrc) {
  EXPECT_EQ(GA_getCRC8_CCITT(kCrcCheckInput.data(), 9), 0xF4);
  EXPECT_EQ(GA_getCRC8_CCITT(kCrcCheckInput.data(), 0), 0);
  // A negative length or a null pointer gives 0, the same as no input, so a result of 0 is no sign
  // of failure.
  EXPECT_EQ(GA_getCRC8_CCITT(kCrcCheckInput.data(), -3), 0);
  EXPECT_EQ(GA_getCRC8_CCITT(nullptr, 9), 0);
}

TEST(LinkCrcTest, Crc16FromFFFFIsTheIbm3740Crc) {
  // The mask compares the low 16 bits alone, since the function returns a wider type.
  EXPECT_EQ(GA_getSpecialCrc(kCrcCheckInput.data(), 0xFFFF, 9) & 0xFFFF, 0x29B1u);
  // With no bytes to read, the starting value comes back unchanged.
  EXPECT_EQ(GA_getSpecialCrc(kCrcCheckInput.data(), 0x1234, 0), 0x1234u);
}

TEST(LinkCrcTest, SpecialCheckByteOfAbcIsA5) {
  EXPECT_EQ(GA_specialCheckByte(platform::bytes::fromString("abc")), 0xA5);
}

// The tables against a bit-by-bit computation on random inputs of every
// length up to 300 bytes (fixed seed).
TEST(LinkCrcTest, TablesAgreeWithBitwiseComputation) {
  std::mt19937 random(17);
  for (int length = 0; length <= 300; ++length) {
    Bytes data(static_cast<std::size_t>(length));
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    ASSERT_EQ(GA_crc8(data), link_test::crc8Bitwise(data)) << length;
    // A random starting value takes the table through states that the fixed FFFF start may not
    // reach.
    const auto seed = static_cast<std::uint16_t>(random());
    ASSERT_EQ(GA_getSpecialCrc(data.data(), seed, length) & 0xFFFF,
              link_test::crc16Bitwise(data, seed))
        << length;
    ASSERT_EQ(GA_specialCheckByte(data), link_test::specialCheckByteBitwise(data)) << length;
  }
}

}  // namespace
