// The two check bytes of the first vendor's link frames.
//
// GA_getCRC8_CCITT: CRC-8 with polynomial 0x07, initial value 0, most
// significant bit first, no reflection and no final XOR (the catalogue's
// CRC-8/SMBUS), table-driven.
//
// GA_getSpecialCrc: the 16-bit CCITT CRC (polynomial 0x1021, most
// significant bit first, no reflection, no final XOR) from a given seed,
// table-driven. The register is not masked between steps, so bits above 16
// accumulate; only the low 16 bits are meant. With seed 0xFFFF the low 16
// bits are the catalogue's CRC-16/IBM-3740.
//
// The special check byte of a byte sequence combines two runs of it:
// A from seed 0x1234, B from seed 0x5678, S = (A + B) mod 65536, and the
// byte (S & 0xFF) ^ (S >> 8).
#pragma once

#include <array>
#include <cstdint>
#include <span>

// The table of GA_getCRC8_CCITT, generated from the polynomial 0x07.
extern const std::array<std::uint8_t, 256> GA_CRC8_CCITT;
// The table of GA_getSpecialCrc, generated from the polynomial 0x1021.
extern const std::array<std::uint16_t, 256> CRC16_CCITT_SP;

// The CRC-8 of `length` bytes at `data`; 0 for a length of 0 or less.
std::uint8_t GA_getCRC8_CCITT(const std::uint8_t* data, int length);
// The 16-bit CRC of `length` bytes at `data` from `seed`; the seed itself
// for a length of 0 or less.
std::uint32_t GA_getSpecialCrc(const std::uint8_t* data, std::uint32_t seed, int length);

// Span forms of the two, for the link layer's own code.
inline std::uint8_t GA_crc8(std::span<const std::uint8_t> bytes) {
  return GA_getCRC8_CCITT(bytes.data(), static_cast<int>(bytes.size()));
}
// The special check byte of the bytes (seeds 0x1234 and 0x5678 combined).
std::uint8_t GA_specialCheckByte(std::span<const std::uint8_t> bytes);
