/*
 * Encodes and decodes the terminal's frames and the packed values inside them. A request is
 * checked from the outside in, from length and headers to CRC and end byte, before its fields are
 * copied out; an answer is built front to back, with the CRC taken once the payload is in place.
 * The reader then walks a request's data and remembers the first failure, so a caller can read
 * several fields and check once at the end.
 */
#include "tests/sim/zf200/zf200_wire.h"

namespace sim {

std::uint16_t zf200Crc(ByteView data) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      const bool low = crc & 1;
      crc >>= 1;
      if (low) crc ^= 0xA001;  // 0x8005 reflected
    }
  }
  return crc;
}

// Fills from the last byte backwards, two digits at a time: 27 in 2 bytes gives 00 27. Digits that
// do not fit are dropped from the front.
Bytes zf200Bcd(std::uint64_t value, int count) {
  Bytes out(static_cast<std::size_t>(count), 0);
  for (int i = count - 1; i >= 0; --i) {
    const unsigned low = value % 10;
    value /= 10;
    const unsigned high = value % 10;
    value /= 10;
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return out;
}

Bytes zf200Append(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Empty input gives 0. Up to nine bytes (18 digits) always fit the result.
std::optional<std::uint64_t> zf200FromBcd(ByteView bytes) {
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) {
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
    value = value * 100 + (b >> 4) * 10 + (b & 0x0F);
  }
  return value;
}

std::optional<Zf200Request> decodeZf200Request(ByteView frame, std::string* why) {
  const auto fail = [why](const char* reason) -> std::optional<Zf200Request> {
    if (why) *why = reason;
    return std::nullopt;
  };
  // Eight bytes precede the data and three follow it, so 11 is a frame with no data; the fixed
  // indexes below rely on this.
  if (frame.size() < 11) return fail("shorter than a frame");
  if (frame[0] != 0x02) return fail("no start byte");
  Zf200Request request;
  if (frame[1] == 0x81 && frame[2] == 0x01) {
    request.swappedHeader = false;
  } else if (frame[1] == 0x01 && frame[2] == 0x81) {
    request.swappedHeader = true;
  } else {
    return fail("bad headers");
  }
  const auto length = zf200FromBcd(frame.subspan(6, 2));
  if (!length) return fail("length not BCD");
  // An exact match keeps the CRC and end byte reads inside the frame: 4 data bytes need 15 in
  // total, with the CRC at 12.
  if (frame.size() != *length + 11) return fail("length does not match the frame");
  const std::size_t crcAt = 8 + *length;
  // The CRC runs from the first header to the last data byte, leaving out the start byte.
  const std::uint16_t crc = zf200Crc(frame.subspan(1, crcAt - 1));
  if (frame[crcAt] != (crc & 0xFF) || frame[crcAt + 1] != (crc >> 8)) return fail("bad CRC");
  if (frame[crcAt + 2] != 0x03) return fail("no end byte");
  request.sequence = frame[3];
  request.type = frame[4];
  request.id = frame[5];
  request.data.assign(frame.begin() + 8, frame.begin() + static_cast<std::ptrdiff_t>(crcAt));
  return request;
}

Bytes encodeZf200Answer(std::uint8_t sequence, std::uint8_t type, std::uint8_t id,
                        std::uint16_t code, ByteView payload, bool swappedHeader) {
  Bytes frame = {0x02};
  if (swappedHeader) {
    frame.push_back(0x01);
    frame.push_back(0x81);
  } else {
    frame.push_back(0x81);
    frame.push_back(0x01);
  }
  frame.push_back(sequence);
  frame.push_back(type);
  frame.push_back(id);
  // The length counts the two response code bytes too: a 5-byte payload is sent as 00 07. Four
  // digits allow a payload of up to 9997 bytes.
  const Bytes length = zf200Bcd(payload.size() + 2, 2);
  frame.insert(frame.end(), length.begin(), length.end());
  frame.push_back(static_cast<std::uint8_t>(code >> 8));
  frame.push_back(static_cast<std::uint8_t>(code & 0xFF));
  frame.insert(frame.end(), payload.begin(), payload.end());
  const std::uint16_t crc = zf200Crc(ByteView(frame).subspan(1));
  frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(0x03);
  return frame;
}

std::uint8_t Zf200Reader::byte() {
  if (at >= data.size()) {
    ok = false;
    return 0;
  }
  return data[at++];
}

Bytes Zf200Reader::take(std::size_t n) {
  // A failed take leaves the position where it was.
  if (data.size() - at < n) {
    ok = false;
    return {};
  }
  Bytes out(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + n));
  at += n;
  return out;
}

std::uint64_t Zf200Reader::bcd(int n) {
  const Bytes bytes = take(static_cast<std::size_t>(n));
  // Once an earlier read has failed this gives 0, even if its own bytes are good.
  const auto value = ok ? zf200FromBcd(bytes) : std::nullopt;
  if (!value) ok = false;
  return value.value_or(0);
}

// PIN 1234 gives 041234FFFFFFFFFF; account 6222021234567890 gives 0000202123456789; the block is
// 041214DEDCBA9876.
Bytes zf200PinBlock(const std::string& pin, const std::string& pan) {
  std::string pinField = "0";
  pinField += static_cast<char>("0123456789ABCDEF"[pin.size() & 0x0F]);
  pinField += pin;
  pinField.resize(16, 'F');
  std::string panField(16, '0');
  if (!pan.empty()) {
    std::string digits = pan.substr(0, pan.size() - 1);
    if (digits.size() > 12) digits = digits.substr(digits.size() - 12);
    panField = "0000" + std::string(12 - digits.size(), '0') + digits;
  }
  const Bytes a = platform::bytes::hexDecode(pinField).value_or(Bytes(8, 0));
  const Bytes b = platform::bytes::hexDecode(panField).value_or(Bytes(8, 0));
  Bytes block(8);
  for (std::size_t i = 0; i < 8; ++i) block[i] = a[i] ^ b[i];
  return block;
}

}  // namespace sim
