// Reads a fuzzer's input front to back: the harness's header bytes first
// (a missing one reads as 0), then the rest as the outside bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/bytes.h"

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian.
  std::uint16_t u16() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }
  // At most `n` bytes (fewer at the end).
  platform::bytes::ByteView take(std::size_t n) {
    n = std::min(n, remaining());
    platform::bytes::ByteView out(data_ + at_, n);
    at_ += n;
    return out;
  }
  platform::bytes::Bytes takeBytes(std::size_t n) {
    const platform::bytes::ByteView view = take(n);
    return platform::bytes::Bytes(view.begin(), view.end());
  }
  // A byte count, then that many bytes (as far as they go).
  platform::bytes::Bytes counted() { return takeBytes(byte()); }
  platform::bytes::ByteView rest() { return take(remaining()); }
  platform::bytes::Bytes restBytes() { return takeBytes(remaining()); }
  std::string restText() {
    const platform::bytes::ByteView view = rest();
    return std::string(view.begin(), view.end());
  }
  // The rest as 16-bit little-endian samples (an odd last byte dropped).
  std::vector<std::int16_t> samples() {
    std::vector<std::int16_t> out;
    out.reserve(remaining() / 2);
    while (remaining() >= 2) out.push_back(static_cast<std::int16_t>(u16()));
    at_ = size_;
    return out;
  }
  std::size_t remaining() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Cuts bytes into pieces of `size` (the last may be shorter); a size of 0
// keeps them whole.
inline std::vector<platform::bytes::Bytes> pieces(platform::bytes::ByteView bytes, std::size_t size) {
  std::vector<platform::bytes::Bytes> out;
  if (size == 0) size = std::max<std::size_t>(bytes.size(), 1);
  for (std::size_t at = 0; at < bytes.size(); at += size) {
    const std::size_t n = std::min(size, bytes.size() - at);
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  return out;
}

}  // namespace fuzz
