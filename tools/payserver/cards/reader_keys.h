// The keys the test readers were loaded with, as their makers' key
// ceremonies would hand them to the acquiring bank: what the stand-in
// decrypts card records and PIN blocks with. They are test keys, fixed and
// public; no reader in the field holds them.
#pragma once

#include <array>
#include <cstdint>

namespace payserver::cards::keys {

// The Tavro audio readers encrypt the card number, the tracks and the PIN
// with single DES (ECB, zero-filled blocks).
inline constexpr std::array<std::uint8_t, 8> kTavroAudio = {0x31, 0x41, 0x59, 0x26,
                                                            0x53, 0x58, 0x97, 0x93};

// The Tavro Bluetooth reader does the same under a key of its own; its PIN
// block is the ISO 9564 format 0 block.
inline constexpr std::array<std::uint8_t, 8> kTavroBluetooth = {0x27, 0x18, 0x28, 0x18,
                                                                0x28, 0x45, 0x90, 0x45};

// The ZF200 terminal's key 1 (two-key triple DES). Each encryption, PIN
// entry and MAC of a record runs under a session key derived from it and
// the 8-byte parameter: the random value, FF and the log number.
inline constexpr std::array<std::uint8_t, 16> kTerminal = {
    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// The first vendor's EMV readers scramble the track and chip data of their
// records, and the pad its PIN, with a key stream: each byte is XORed with
// the stream, which starts at the seed and steps as k = k * 5 + 1.
inline constexpr std::uint8_t kFirstVendorStreamSeed = 0x3C;

// The first vendor's audio swiper encrypts the card's track 2 in its final
// message with single DES (ECB, zero-filled blocks).
inline constexpr std::array<std::uint8_t, 8> kFirstVendorSwiper = {0x5E, 0x1F, 0x0B, 0x73,
                                                                   0xA2, 0x4D, 0x96, 0xC8};

}  // namespace payserver::cards::keys
