// How a first-vendor reader hears the phone: the data channel of the
// headphone output, Manchester-coded at the phone's bit rate (a rising
// middle edge is a 1), or at 11025 bit/s a chain of four-frame symbols (a
// full cycle repeats the previous bit, a half cycle changes it). A frame
// starts after zero bits with the first 1 (the marker byte 0x01) and ends
// when the line falls quiet; what is heard is its bytes after the marker.
// Steady square waves that are not data are heard as tones.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/bytes.h"

namespace sim {

struct HeardTone {
  double frequency = 0;  // Hz
  double seconds = 0;
};

class PhoneSignalListener {
 public:
  static constexpr double kSampleRate = 44100.0;
  static constexpr int kQuietLevel = 2000;  // |sample| at or below: no signal
  static constexpr int kPreambleEdges = 16;

  struct Heard {
    std::vector<platform::bytes::Bytes> frames;
    std::vector<HeardTone> tones;
  };

  explicit PhoneSignalListener(double bitRate);

  // Samples of one channel, in order.
  void listen(std::span<const std::int16_t> samples, Heard& heard);
  double bitRate() const { return bitRate_; }
  // Inside a frame: its preamble or data heard, its end not yet.
  bool isInFrame() const { return mode_ != Mode::Hunting; }

 private:
  void manchesterSample(std::int16_t x, Heard& heard);
  void symbolSample(std::int16_t x, Heard& heard);
  void edge(int direction, Heard& heard);
  void bit(int value);
  void endOfSignal(Heard& heard);
  void noteTone(double interval, Heard& heard);
  void flushTone(Heard& heard);

  enum class Mode { Hunting, Preamble, Data };

  double bitRate_;
  double bitSamples_;
  bool symbols_;
  std::int64_t at_ = 0;  // samples heard
  std::int64_t quiet_ = 0;
  int level_ = 0;  // +1, -1, or 0 before the signal
  std::int64_t lastEdge_ = -1;
  Mode mode_ = Mode::Hunting;
  int shortRun_ = 0;
  bool afterShort_ = false;
  // Symbols.
  int symbolPhase_ = -1;  // -1: waiting for the signal
  std::int16_t symbol_[4] = {};
  int previousBit_ = 0;
  int zeroBits_ = 0;
  // Bytes of the frame.
  platform::bytes::Bytes bytes_;
  std::uint8_t byte_ = 0;
  int bits_ = 0;
  // A tone in progress.
  double toneIntervals_ = 0;
  int toneEdges_ = 0;
};

}  // namespace sim
