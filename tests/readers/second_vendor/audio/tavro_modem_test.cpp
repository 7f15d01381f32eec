// Frames turned into samples in the three codings.
#include "readers/second_vendor/audio/tavro_modem.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/readers/second_vendor/audio/tavro_test_support.h"

namespace {

using tavro::Bytes;
using tavro::Coding;

// The sample positions where the sign changes, from `from` on.
std::vector<std::size_t> signChanges(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t i = from + 1; i < to; ++i) {
    if ((s[i] >= 0) != (s[i - 1] >= 0)) out.push_back(i);
  }
  return out;
}

TEST(TavroModemTest, TheKeySerialNumberFrameInSamples) {
  const Bytes frame = tavro::requestFrame("000200030000", Coding::Default);
  ASSERT_EQ(frame.size(), 10u);
  struct Case {
    Coding coding;
    std::size_t perBit;
  } cases[] = {{Coding::Default, 16}, {Coding::FourK, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.perBit);
    tavro::Modulator modulator(c.coding);
    auto samples = modulator.modulate(frame);
    ASSERT_TRUE(samples);
    // 64 silent samples, 100 bits 1, 10 bytes of 10 bits, 3 bits 1.
    EXPECT_EQ(samples->size(), 64 + (100 + 100 + 3) * c.perBit);
    for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ((*samples)[i], 0);
    for (std::size_t i = 64; i < samples->size(); ++i) ASSERT_EQ(std::abs((*samples)[i]), 32767) << i;
    // The preamble's 1s are the lower tone: a sign change every half
    // period (8 samples in the default coding, 4 in 4k).
    const auto changes = signChanges(*samples, 64 + c.perBit, 64 + 90 * c.perBit);
    ASSERT_GT(changes.size(), 10u);
    for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], c.perBit / 2);
  }
}

TEST(TavroModemTest, TheFskCodingsSineAndItsUnevenBits) {
  const Bytes frame = tavro::requestFrame("000280040000", Coding::Fsk);
  ASSERT_EQ(frame.size(), 14u);
  tavro::Modulator modulator(Coding::Fsk);
  auto samples = modulator.modulate(frame);
  ASSERT_TRUE(samples);
  // 160 pairs of 0 and 1, 80 bits 1, 140 frame bits, 3 bits 1: 543 bits
  // of 13, 13 and 14 samples.
  EXPECT_EQ(samples->size(), 543u / 3 * 40);
  int largest = 0;
  for (std::int16_t x : *samples) largest = std::max(largest, std::abs(static_cast<int>(x)));
  EXPECT_LE(largest, 32760);
  EXPECT_GT(largest, 32000);
}

TEST(TavroModemTest, AFrameBeyondTheCodingsBufferIsNotModulated) {
  struct Case {
    Coding coding;
    std::size_t most;
  } cases[] = {{Coding::Default, 389}, {Coding::FourK, 788}, {Coding::Fsk, 439}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.most);
    EXPECT_EQ(tavro::maxFrameBytes(c.coding), c.most);
    tavro::Modulator modulator(c.coding);
    auto fits = modulator.modulate(Bytes(c.most, 0x55));
    ASSERT_TRUE(fits);
    EXPECT_LE(fits->size(), tavro::kCodingBufferSamples);
    EXPECT_FALSE(modulator.modulate(Bytes(c.most + 1, 0x55)));
  }
}

}  // namespace
