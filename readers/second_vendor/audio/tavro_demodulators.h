// The audio-jack link's three codings, receive side: each demodulator takes
// the captured buffers one by one, detects a signal, turns it into bits and
// bytes and hands over one checked reply frame. Each keeps its state from
// one buffer to the next: the last 80 samples (and in FSK the last 80
// products and filtered values) stay at the front of the sample window,
// the new buffer follows from position 80.
//
// The default and 4k demodulators measure the samples between zero
// crossings; the FSK demodulator multiplies the signal with itself 4
// samples earlier and filters the product.
//
// A signal that overflows the stores (16,000 intervals or decisions, 16,000
// or 5,000 bits, 1,024 bytes, a 500-byte frame) is dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "readers/second_vendor/audio/tavro_hex.h"

namespace tavro {

enum class DecodeState { Wait, Decoding, DecodeOk, DecodeErr };

inline constexpr std::size_t kDemodWindow = 80;
inline constexpr std::size_t kMaxIntervals = 16000;
inline constexpr std::size_t kMaxBits = 16000;
inline constexpr std::size_t kMaxFskBits = 5000;
inline constexpr std::size_t kMaxDecodedBytes = 1024;
inline constexpr std::size_t kMaxReplyFrame = 500;

// Bits (one a byte, 0 or 1) to bytes: a 0 is a start bit, the 8 bits after
// it the byte, least significant first; the search goes on after the stop
// bit, which is not checked. With `dropBeforeLongIdle` (the 4k coding), 20
// or more 1 bits before a start bit drop the bytes found before them.
// Nothing when more than 1,024 bytes would come out.
std::optional<Bytes> bitsToBytes(std::span<const std::uint8_t> bits, bool dropBeforeLongIdle);

// ---- Default coding: 8 kHz, 1000 baud ----
class DefaultDemodulator {
 public:
  static constexpr std::size_t kMaxBufferSamples = 2048;
  static constexpr double kResetThreshold = 1000;

  // One captured buffer; a frame when one was completed in it.
  std::optional<Bytes> feed(std::span<const std::int16_t> samples);

  // Zero-crossing intervals to bits: short (2 or fewer samples) are 0s,
  // long (4 or more) 1s, 3 is decided by its neighbours, 10 or more ends
  // the signal; a run of S samples is floor(S / 8 + 0.5) bits. Nothing when
  // more than 16,000 bits would come out.
  static std::optional<std::vector<std::uint8_t>> intervalsToBits(std::span<const std::int8_t> intervals);

  DecodeState decodeState() const { return decode_; }
  double threshold() const { return threshold_; }
  // The intervals of the signal being received.
  const std::vector<std::int8_t>& intervals() const { return intervals_; }

 private:
  enum class Detector { Idle, Start, Delay1, Single };
  enum class Flag { None, SignalStart, SignalEnd };
  int detect(std::size_t n);
  int meanAbs(std::size_t n, std::size_t count) const;
  void resetSignal();

  std::vector<std::int16_t> window_ = std::vector<std::int16_t>(kDemodWindow, 0);
  double threshold_ = kResetThreshold;
  Detector detector_ = Detector::Idle;
  Flag flag_ = Flag::None;
  long startPoint_ = 0;
  double crossing_ = 0;
  std::vector<std::int8_t> intervals_;
  bool overflow_ = false;
  DecodeState decode_ = DecodeState::Wait;
};

// ---- 4k coding: 32 kHz, 4000 baud ----
class FourKDemodulator {
 public:
  static constexpr std::size_t kMaxBufferSamples = 8192;
  static constexpr double kResetThreshold = 500;
  static constexpr std::size_t kFrameListBytes = 1024;

  // One captured buffer: its signals end in entries of the frame list, and
  // the first entry is handed over: a frame when it holds one.
  std::optional<Bytes> feed(std::span<const std::int16_t> samples);

  // The state of the entry last handed over (Wait when there was none).
  DecodeState decodeState() const { return decode_; }
  double threshold() const { return threshold_; }

 private:
  enum class Detector { Idle, Start, Delay1, Single };
  enum class Flag { None, SignalStart, SignalEnd };
  struct Entry {
    DecodeState state;
    Bytes bytes;
  };
  int detect(std::size_t n);
  int meanAbs(std::size_t n, std::size_t count) const;
  void arrive(int interval);
  void process(int c, int p, int q);
  void emit(int& run, std::uint8_t value);
  void endSignal();
  void resetSignal();
  void record(Entry entry);

  std::vector<std::int16_t> window_ = std::vector<std::int16_t>(kDemodWindow, 0);
  double threshold_ = kResetThreshold;
  Detector detector_ = Detector::Idle;
  Flag flag_ = Flag::None;
  long startPoint_ = 0;
  double crossing_ = 0;
  int loud_ = 0;
  int sameSign_ = 0;
  std::vector<std::int8_t> intervals_;
  std::vector<std::uint8_t> bits_;
  int ones_ = 0;
  int zeros_ = 0;
  bool overflow_ = false;
  std::deque<Entry> frames_;
  std::size_t frameBytes_ = 0;
  DecodeState decode_ = DecodeState::Wait;
};

// ---- FSK coding: 8 kHz, 1200 baud ----
class FskDemodulator {
 public:
  static constexpr std::size_t kMaxBufferSamples = 2048;
  static constexpr double kThreshold = 200000;
  // The detector's measuring stage spans this many samples after its start.
  static constexpr std::size_t kMeasureSpan = 53;

  std::optional<Bytes> feed(std::span<const std::int16_t> samples);

  // Per-sample bit decisions to bits: a run of k equal decisions is
  // floor(k * 1200 / 8000 + 0.5) bits; a run that gives none joins the
  // run after it; at most one bit per 6 decisions. Nothing when more than
  // 5,000 bits would come out.
  static std::optional<std::vector<std::uint8_t>> decisionsToBits(std::span<const std::uint8_t> decisions);

  DecodeState decodeState() const { return decode_; }
  double average() const { return average_; }
  // The detector's state: 0 idle, 1 start, 3 delay, 4 measuring, 2 in a
  // signal.
  int detectorState() const { return state_; }

 private:
  enum class Flag { None, SignalStart, SignalEnd };
  void detect(std::size_t n);
  double meanAbsY(std::size_t n, std::size_t count) const;
  void endSignal();

  std::vector<std::int16_t> window_ = std::vector<std::int16_t>(kDemodWindow, 0);
  std::vector<double> products_ = std::vector<double>(kDemodWindow, 0);
  std::vector<std::int64_t> filtered_ = std::vector<std::int64_t>(kDemodWindow, 0);
  double average_ = 0;
  std::int64_t above_ = 0;
  std::int64_t below_ = 0;
  int state_ = 0;
  Flag flag_ = Flag::None;
  long startPoint_ = 0;
  std::vector<std::uint8_t> decisions_;
  bool overflow_ = false;
  Bytes frame_;
  DecodeState decode_ = DecodeState::Wait;
};

}  // namespace tavro
