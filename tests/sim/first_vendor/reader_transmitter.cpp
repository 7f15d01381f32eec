/*
 * Builds the samples of one Manchester transmission. transmitManchester() turns bits into pairs of
 * opposite half-bit levels, and LineWriter lays them end to end on a fractional clock, so that a
 * bit need not last a whole number of samples. The writer appends straight to the Transmission's
 * sample vector, whose length also gives the byte ends.
 */
#include "tests/sim/first_vendor/reader_transmitter.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kReaderSampleRate = 44100.0;

// The line carries a continuous square wave whose edges fall anywhere
// between samples: each sample is the wave's average over its period, so an
// edge inside a sample gives it an intermediate value.
class LineWriter {
 public:
  explicit LineWriter(std::vector<std::int16_t>& out) : out_(out) {}
  void hold(double level, double duration) {
    const double end = clock_ + duration;
    while (clock_ < end) {
      const double sampleEnd = std::floor(clock_) + 1;
      const double until = std::min(end, sampleEnd);
      // A level counts by the share of the sample it fills. At 2000 bit/s half a bit is 11.025
      // samples, so a 1 that starts on a sample boundary has a twelfth sample 0.025 low and 0.975
      // high: about 15564 at half scale.
      sum_ += level * (until - clock_);
      clock_ = until;
      if (clock_ >= sampleEnd) {
        out_.push_back(static_cast<std::int16_t>(std::lround(sum_)));
        sum_ = 0;
      }
    }
  }
  void finish() {
    // A part-filled last sample is written too, its rest counting as silence.
    if (clock_ > std::floor(clock_)) out_.push_back(static_cast<std::int16_t>(std::lround(sum_)));
    sum_ = 0;
  }
  std::size_t position() const { return out_.size(); }

 private:
  std::vector<std::int16_t>& out_;
  double clock_ = 0;
  double sum_ = 0;
};

}  // namespace

Transmission transmitManchester(const platform::bytes::Bytes& bytes, const TransmitOptions& options) {
  Transmission t;
  const double bitSamples = kReaderSampleRate / (options.bitRate * (1 + options.drift));
  const double high = 32767 * options.level;
  const double half = bitSamples / 2;
  LineWriter writer(t.samples);
  const auto sendBit = [&](int value) {
    writer.hold(value ? -high : high, half);
    writer.hold(value ? high : -high, half);
  };
  for (int k = 0; k < options.preambleBits; ++k) sendBit(0);
  sendBit(1);
  int index = 0;
  for (std::uint8_t byte : bytes) {
    for (int b = 7; b >= 0; --b, ++index) {
      int value = (byte >> b) & 1;
      // The index runs on across bytes and leaves out preamble and start bit: 8 is the second
      // byte's top bit.
      if (index == options.flipBit) value ^= 1;
      sendBit(value);
      if (index == options.gapAfterBit) writer.hold(0, options.gapBits * bitSamples);
    }
    t.byteEnds.push_back(writer.position());
  }
  for (int k = 0; k < options.trailerBits; ++k) sendBit(0);
  writer.finish();
  return t;
}

}  // namespace sim
