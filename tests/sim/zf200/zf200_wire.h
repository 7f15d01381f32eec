// The ZF200 terminal's side of the wire, written apart from the phone's
// code: frames (start 0x02, headers 0x81 0x01 in either order, sequence,
// type, id, 4-digit BCD data length, data, CRC-16/ARC low byte first, end
// 0x03) and packed BCD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/bytes.h"

namespace sim {

using platform::bytes::ByteView;
using platform::bytes::Bytes;

// CRC-16/ARC computed bit by bit.
std::uint16_t zf200Crc(ByteView data);

struct Zf200Request {
  std::uint8_t sequence = 0;
  std::uint8_t type = 0;
  std::uint8_t id = 0;
  Bytes data;
  bool swappedHeader = false;  // 0x01 0x81
};

// Exactly one whole, valid request frame; otherwise nothing and the reason.
std::optional<Zf200Request> decodeZf200Request(ByteView frame, std::string* why = nullptr);

// An answer frame: the data is the response code (high byte first) and the
// payload.
Bytes encodeZf200Answer(std::uint8_t sequence, std::uint8_t type, std::uint8_t id,
                        std::uint16_t code, ByteView payload, bool swappedHeader = false);

// Reads a request's data field by field; any read past the end spoils it.
struct Zf200Reader {
  ByteView data;
  std::size_t at = 0;
  bool ok = true;

  std::uint8_t byte();
  Bytes take(std::size_t n);
  // `n` bytes of packed BCD; a nibble above 9 spoils the read.
  std::uint64_t bcd(int n);
  // Everything read and nothing left over.
  bool complete() const { return ok && at == data.size(); }
};

// ISO 9564 format 0: the PIN field XOR the account number field (the 12
// digits before the check digit); without an account number, the PIN field.
Bytes zf200PinBlock(const std::string& pin, const std::string& pan);

Bytes zf200Bcd(std::uint64_t value, int count);
Bytes zf200Append(Bytes head, const Bytes& tail);
// Nothing when a nibble is not a decimal digit.
std::optional<std::uint64_t> zf200FromBcd(ByteView bytes);

}  // namespace sim
