// How a first-vendor reader answers on the microphone line: a square
// Manchester wave (a 1 is low then high) as the analog line carries it, first zero bits as preamble, a 1
// as start bit, the bytes most significant bit first, then a few trailing
// zero bits so that the phone can decide the last data bits. Its own clock
// may run fast or slow, and a bit may be flipped or a silence cut in.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/foundation/bytes.h"

namespace sim {

struct TransmitOptions {
  double bitRate = 2000;
  double level = 0.5;      // of full scale
  double drift = 0;        // +0.02: the reader's clock runs 2 % fast
  int preambleBits = 64;   // zero bits before the start bit (60 at least)
  int trailerBits = 6;
  int flipBit = -1;        // this data bit (0: the first byte's first bit) is inverted
  int gapAfterBit = -1;    // after this data bit the line is silent ...
  double gapBits = 8;      // ... for this many bit periods
};

struct Transmission {
  std::vector<std::int16_t> samples;  // at 44,100 Hz
  // Sample index where each byte's last bit ends.
  std::vector<std::size_t> byteEnds;
};

Transmission transmitManchester(const platform::bytes::Bytes& bytes, const TransmitOptions& options);

}  // namespace sim
