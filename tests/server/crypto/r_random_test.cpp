#include "server/crypto/r_random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/foundation/bytes.h"

namespace server::crypto {
namespace {

using platform::bytes::Bytes;
using State = std::array<std::uint8_t, 16>;

// The generator written another way: its output is the stream
// MD5(s0) || MD5(s1) || ..., where s0 is the sum of the seed digests and
// each next state comes from the stepping rule; draws read the stream in
// order.
class GeneratorModel {
 public:
  void seed(const Bytes& bytes) {
    const Bytes digest = platform::bytes::md5(bytes);
    unsigned carry = 0;
    for (int i = 15; i >= 0; --i) {
      const unsigned sum = state_[i] + digest[i] + carry;
      state_[i] = static_cast<std::uint8_t>(sum & 0xFF);
      carry = sum / 256;
    }
  }

  Bytes draw(std::size_t count) {
    while (stream_.size() < read_ + count) {
      const Bytes block = platform::bytes::md5(platform::bytes::ByteView(state_.data(), 16));
      stream_.insert(stream_.end(), block.begin(), block.end());
      state_ = step(state_);
    }
    Bytes out(stream_.begin() + static_cast<std::ptrdiff_t>(read_),
              stream_.begin() + static_cast<std::ptrdiff_t>(read_ + count));
    read_ += count;
    return out;
  }

  // Trailing zero bytes become one; the last non-zero byte goes up by one
  // (mod 256) and ends the step.
  static State step(State s) {
    int i = 15;
    while (i >= 0 && s[i] == 0) s[i--] = 1;
    if (i >= 0) s[i] = static_cast<std::uint8_t>(s[i] + 1);
    return s;
  }

 private:
  State state_{};
  Bytes stream_;
  std::size_t read_ = 0;
};

Bytes generate(R_RANDOM_STRUCT& generator, std::size_t count) {
  Bytes out(count);
  EXPECT_EQ(R_GenerateBytes(out.data(), static_cast<unsigned int>(count), &generator), 0);
  return out;
}

TEST(RRandomTest, OutputMatchesIndependentModelForFixedSeeds) {
  struct Case {
    const char* name;
    std::vector<Bytes> seeds;
  };
  Bytes counting(256);
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  const Case cases[] = {
      // One byte 0x03 fed 256 times, one byte at a time.
      {"byte 03 fed 256 times", std::vector<Bytes>(256, Bytes{0x03})},
      {"256 counting bytes at once", {counting}},
      {"three uneven seeds", {Bytes(100, 0xA5), Bytes(56, 0x00), Bytes(200, 0xFF)}},
  };
  const std::size_t draws[] = {1, 5, 10, 16, 20, 100, 3, 16, 1, 64};

  for (const Case& c : cases) {
    R_RANDOM_STRUCT generator;
    R_RandomInit(&generator);
    GeneratorModel model;
    for (const Bytes& seed : c.seeds) {
      R_RandomUpdate(&generator, seed.data(), static_cast<unsigned int>(seed.size()));
      model.seed(seed);
    }
    for (std::size_t count : draws) {
      EXPECT_EQ(generate(generator, count), model.draw(count)) << c.name << ", draw of " << count;
    }
  }
}

// The state steps after each output block by the stepping rule, which is
// not a binary counter: 0xFF wraps without carrying, 0x00 passes the step on.
TEST(RRandomTest, StateStepsByTheSteppingRule) {
  struct Case {
    State before;
    State after;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0xFF},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x00}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x01}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0xFF, 0x00},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x00, 0x01}},
      {{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x00, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {{}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GeneratorModel::step(c.before), c.after);
    R_RANDOM_STRUCT generator;
    R_RandomInit(&generator);
    generator.bytesNeeded = 0;
    std::copy(c.before.begin(), c.before.end(), generator.state);

    const Bytes block = generate(generator, 16);
    EXPECT_EQ(block, platform::bytes::md5(platform::bytes::ByteView(c.before.data(), 16)));
    EXPECT_EQ(State(std::to_array(generator.state)), c.after);
    EXPECT_EQ(generator.outputAvailable, 0u);
  }
}

TEST(RRandomTest, OutputNeedsAllSeedBytes) {
  R_RANDOM_STRUCT generator;
  R_RandomInit(&generator);
  unsigned int needed = 0;
  R_GetRandomBytesNeeded(&needed, &generator);
  EXPECT_EQ(needed, 256u);

  unsigned char byte = 0;
  const Bytes seed(255, 0x42);
  R_RandomUpdate(&generator, seed.data(), 100);
  R_GetRandomBytesNeeded(&needed, &generator);
  EXPECT_EQ(needed, 156u);
  R_RandomUpdate(&generator, seed.data(), 155);
  R_GetRandomBytesNeeded(&needed, &generator);
  EXPECT_EQ(needed, 1u);
  EXPECT_EQ(R_GenerateBytes(&byte, 1, &generator), RE_NEED_RANDOM);

  // More bytes than needed leave the need at zero.
  R_RandomUpdate(&generator, seed.data(), 10);
  R_GetRandomBytesNeeded(&needed, &generator);
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(R_GenerateBytes(&byte, 1, &generator), 0);
}

}  // namespace
}  // namespace server::crypto
