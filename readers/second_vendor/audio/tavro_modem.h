// The audio-jack link's three codings, transmit side: how a command string
// becomes a request frame, the FSK coding's frame MAC, and how a frame
// becomes 16-bit samples.
//
//   coding   sends at   baud  bit 1    bit 0    wave          receives at
//   default  16 kHz     1000  1000 Hz  2000 Hz  square ±32767 8 kHz, 1000 baud
//   4k       32 kHz     4000  4000 Hz  8000 Hz  square ±32767 32 kHz, 4000 baud
//   FSK      16 kHz     1200  1200 Hz  2200 Hz  sine 32760    8 kHz, 1200 baud
//
// A byte goes as a start bit 0, its bits least significant first and a stop
// bit 1. A frame's samples: default and 4k 64 silent samples, 100 bits 1;
// FSK 160 pairs of bits 0, 1 and 80 bits 1; then the framed bytes and 3 bits 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "readers/second_vendor/audio/tavro_hex.h"

namespace tavro {

enum class Coding { Default, FourK, Fsk };

// Samples a coding's buffer holds (4 s of the default coding), and the
// longest frame that fits in it.
inline constexpr std::size_t kCodingBufferSamples = 64000;
std::size_t maxFrameBytes(Coding coding);

double transmitRate(Coding coding);
double receiveRate(Coding coding);
double baudRate(Coding coding);

// The request frame of a command string: 'M', the payload length, the
// payload (the command, with four zero bytes after a command of 248 to 251
// bytes in the default and FSK codings), in FSK the MAC over the payload,
// and the XOR of every byte before. In the 4k coding the high length byte is
// the text's length / 512.
Bytes requestFrame(std::string_view commandHex, Coding coding);

// The FSK frame MAC: the fold of the payload (at most 2000 bytes) encrypted
// once with single DES under the library's MAC key; its first 4 bytes.
std::array<std::uint8_t, 4> frameMac(ByteView payload);

// Turns frames into samples in one coding. The bit timing's carried
// fraction and the running phase go on from one frame to the next.
class Modulator {
 public:
  explicit Modulator(Coding coding);

  // The frame's samples, or nothing when they would not fit in the
  // coding's buffer.
  std::optional<std::vector<std::int16_t>> modulate(ByteView frame);

  Coding coding() const { return coding_; }

 private:
  void bit(int value, std::vector<std::int16_t>& out);

  Coding coding_;
  double carried_;
  double phase_ = 0;
};

}  // namespace tavro
