// Writes a link frame field by field, with the hex text that the builder
// keeps for debugging: two upper-case digits per byte, fields set apart by
// spaces, the payload in parentheses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/bytes.h"

namespace first_vendor_link {

class FrameWriter {
 public:
  using Bytes = platform::bytes::Bytes;
  using ByteView = platform::bytes::ByteView;

  explicit FrameWriter(std::size_t capacity = 0) { bytes_.reserve(capacity); }

  // `count` zero bytes as one field (nothing for a count of 0 or less).
  void zeros(int count) {
    if (count <= 0) return;
    Bytes run(static_cast<std::size_t>(count), 0);
    field(run);
  }
  void byte(std::uint8_t value) { field(ByteView(&value, 1)); }
  // A big-endian two-byte number.
  void twoBytes(std::size_t value) {
    const std::uint8_t be[2] = {static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value)};
    field(be);
  }
  void field(ByteView data) {
    separate();
    append(data);
  }
  void payload(ByteView data) {
    separate();
    text_ += '(';
    append(data);
    text_ += ')';
  }
  // The bytes written from `from` on (for the check byte over them).
  ByteView since(std::size_t from) const { return ByteView(bytes_).subspan(from); }
  std::size_t size() const { return bytes_.size(); }
  const std::string& text() const { return text_; }
  Bytes take() { return std::move(bytes_); }

 private:
  void separate() {
    if (!text_.empty()) text_ += ' ';
  }
  void append(ByteView data) {
    static constexpr char kFrameHexDigits[] = "0123456789ABCDEF";
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    text_.reserve(text_.size() + data.size() * 2);
    for (std::uint8_t b : data) {
      text_ += kFrameHexDigits[b >> 4];
      text_ += kFrameHexDigits[b & 0xF];
    }
  }

  Bytes bytes_;
  std::string text_;
};

// The largest length a two-byte length field holds.
inline constexpr std::size_t kMaxTwoByteLength = 0xFFFF;

}  // namespace first_vendor_link
