#include "tests/sim/first_vendor/reader_transmitter.h"

#include <cmath>

namespace sim {

namespace {

constexpr double kReaderSampleRate = 44100.0;

// Writes half-bits on a fractional grid: each half-bit ends at the sample
// nearest its exact end.
class HalfBitWriter {
 public:
  HalfBitWriter(std::vector<std::int16_t>& out, double halfBit) : out_(out), halfBit_(halfBit) {}
  void half(std::int16_t value) {
    clock_ += halfBit_;
    const auto end = static_cast<std::size_t>(std::llround(clock_));
    while (out_.size() < end) out_.push_back(value);
  }
  void silence(double samples) {
    clock_ += samples;
    const auto end = static_cast<std::size_t>(std::llround(clock_));
    while (out_.size() < end) out_.push_back(0);
  }
  std::size_t position() const { return out_.size(); }

 private:
  std::vector<std::int16_t>& out_;
  double halfBit_;
  double clock_ = 0;
};

}  // namespace

Transmission transmitManchester(const platform::bytes::Bytes& bytes, const TransmitOptions& options) {
  Transmission t;
  const double bitSamples = kReaderSampleRate / (options.bitRate * (1 + options.drift));
  const auto high = static_cast<std::int16_t>(std::lround(32767 * options.level));
  const auto low = static_cast<std::int16_t>(-high);
  HalfBitWriter writer(t.samples, bitSamples / 2);
  const auto sendBit = [&](int value) {
    writer.half(value ? low : high);
    writer.half(value ? high : low);
  };
  for (int k = 0; k < options.preambleBits; ++k) sendBit(0);
  sendBit(1);
  int index = 0;
  for (std::uint8_t byte : bytes) {
    for (int b = 7; b >= 0; --b, ++index) {
      int value = (byte >> b) & 1;
      if (index == options.flipBit) value ^= 1;
      sendBit(value);
      if (index == options.gapAfterBit) writer.silence(options.gapBits * bitSamples);
    }
    t.byteEnds.push_back(writer.position());
  }
  for (int k = 0; k < options.trailerBits; ++k) sendBit(0);
  return t;
}

}  // namespace sim
