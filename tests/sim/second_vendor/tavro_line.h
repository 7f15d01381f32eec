// The Tavro audio reader's own modem, apart from the phone's code.
//
// Hearing: the phone's output is split into per-sample tone decisions by
// two sliding one-bit correlators (the mark and the space tone); runs of
// equal decisions become bits, and after the idle 1s the bytes (a 0 start
// bit, 8 data bits least significant first, a 1 stop bit) until the bits
// stop. What is heard is an 'M' frame once its length says it is whole.
//
// Speaking: an answer is a signal in continuous time (square tones in the
// default and 4k codings, sine tones in FSK), sampled at whatever rate the
// phone captures at, so its edges fall between samples; the reader's clock
// may run fast or slow.
#pragma once

#include <cstdint>
#include <cmath>
#include <complex>
#include <optional>
#include <span>
#include <vector>

#include "platform/foundation/bytes.h"

namespace sim {

enum class TavroCoding { Default, FourK, Fsk };

struct TavroTones {
  double baud;
  double mark;   // bit 1
  double space;  // bit 0
  bool sine;
};

// What the phone sends in a coding, and what it hears back in it.
TavroTones phoneTones(TavroCoding coding);
TavroTones readerTones(TavroCoding coding);
const char* codingName(TavroCoding coding);

// Listens to one coding of the phone's output at one sample rate.
class TavroToneListener {
 public:
  TavroToneListener(double sampleRate, TavroTones tones);

  // The next samples; `gapBefore` says they do not follow the last ones.
  // Answers an 'M' frame heard whole in them (its bytes), if any.
  std::optional<platform::bytes::Bytes> listen(std::span<const std::int16_t> samples, bool gapBefore);
  // The sample count heard since the last frame's last loud sample.
  std::int64_t samplesSinceLoud() const { return heard_ - lastLoud_; }

 private:
  void reset();
  std::optional<platform::bytes::Bytes> frameSoFar() const;

  double rate_;
  TavroTones tones_;
  int window_;
  std::vector<std::int16_t> recent_;
  std::complex<double> markSum_, spaceSum_;
  std::vector<std::complex<double>> markTerms_, spaceTerms_;
  std::int64_t heard_ = 0;
  std::int64_t lastLoud_ = 0;
  double loudSum_ = 0;
  std::vector<std::uint8_t> decisions_;
  int quiet_ = 0;
};

struct TavroReplyOptions {
  double level = 0.5;  // of full scale
  double drift = 0;    // +0.02: the reader's clock runs 2 % fast
};

// One answer on the line: the preamble, the framed bytes and a few idle
// bits, from `start` (an instant of the clock) on.
class TavroReplySignal {
 public:
  TavroReplySignal(const platform::bytes::Bytes& bytes, TavroCoding coding, double start,
                   const TavroReplyOptions& options);
  // The line's value at the instant, 0 outside the answer.
  double at(double t) const;
  double start() const { return start_; }
  // The answer's root-mean-square level (what a signal-to-noise ratio
  // compares the noise with).
  double rms() const { return tones_.sine ? amplitude_ / std::sqrt(2.0) : amplitude_; }
  double end() const;
  // When the answer's byte `count` has been sent whole.
  double byteEnd(std::size_t count) const;
  std::size_t byteCount() const { return byteCount_; }

 private:
  TavroTones tones_;
  double start_;
  double bitSeconds_;  // on the reader's clock
  double rate_;        // the reader's clock against the phone's
  double amplitude_;
  int preambleBits_;
  std::size_t byteCount_;
  std::vector<std::uint8_t> bits_;
  std::vector<double> phases_;  // at the start of each bit
};

}  // namespace sim
