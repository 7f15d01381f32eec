// An optional store of recorded samples: five sample buffers with their
// lengths and two flags. Clearing wipes each buffer (0xFF bytes, then zero
// bytes, over its own length) before releasing it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct AE1_WavBuffer {
  static constexpr int kBuffers = 5;

  std::array<std::vector<std::int16_t>, kBuffers> buffers;
  std::array<std::int32_t, kBuffers> lengths{};
  bool flag1 = false;
  bool flag2 = false;

  AE1_WavBuffer() = default;
  ~AE1_WavBuffer() { Clear(); }
  AE1_WavBuffer(const AE1_WavBuffer&) = delete;
  AE1_WavBuffer& operator=(const AE1_WavBuffer&) = delete;

  void Clear();
};
