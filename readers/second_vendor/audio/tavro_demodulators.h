// The audio-jack link's three codings, receive side: each demodulator takes
// the captured buffers one by one, detects a signal, turns it into bits and
// bytes and hands over one checked reply frame. Each keeps its state from
// one buffer to the next: the new buffer follows at least the last 80
// samples in the sample window (and in FSK the products and filtered
// values of the same positions). The window keeps earlier samples as
// well, up to 80 and the longest buffer taken in all; a buffer that would
// not fit drops all but the last 80 first, so that short buffers do not
// move the window every time.
//
// The default and 4k demodulators measure the samples between zero
// crossings; the FSK demodulator multiplies the signal with itself 4
// samples earlier and filters the product.
//
// A signal that overflows the stores (16,000 intervals or decisions, 16,000
// or 5,000 bits, 1,024 bytes, a 500-byte frame) is dropped.
//
// The line is seldom silent: the microphone hears noise between the
// answers too. Each detector therefore also follows the quietest the line
// has been lately (the least of its level over the 80 samples of the
// window, over a span longer than the detector takes to find a signal) and
// counts as quiet whatever stays below a few times that (the squelch), as
// well as below its threshold. In a signal it keeps the squelch of the
// signal's start. A "signal" that the line's level then far exceeds was
// noise taken for one before the noise was known: it is dropped, and the
// detector starts on what is louder.
//
// The reader's clock may run a few per cent fast or slow: runs are counted
// in bits of the length its preamble measures. FSK decisions, which noise
// and the filter's ripple flip for a sample or two, are read over 4
// filtered values and cleared of glitches before their runs are counted.
#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>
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

// A sample window of 80 zeros with room for `store` entries, the most it
// holds.
template <class T>
std::vector<T> emptyWindow(std::size_t store) {
  std::vector<T> window;
  window.reserve(store);
  window.resize(kDemodWindow);
  return window;
}

// The least of a level over its last `span` values (a sliding minimum).
class QuietestLevel {
 public:
  explicit QuietestLevel(std::size_t span) : span_(span), lows_(std::bit_ceil(span + 1)) {}
  void add(double level);
  // 0 before the first value.
  double value() const { return size_ == 0 ? 0 : lows_[first_].second; }

 private:
  std::size_t span_;
  std::uint64_t count_ = 0;
  // (position, level), rising from `first_`: `size_` entries in a ring
  // whose size is a power of two, with room for the `span` + 1 entries
  // held at most (the newest before the one that fell out of the span
  // goes).
  std::vector<std::pair<std::uint64_t, double>> lows_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

// The sums of |x| over the last 3, 21 and 80 samples up to a position of
// the sample window, which the default and 4k detectors read at every
// sample: moved along one sample at a time, and summed afresh when the
// samples they would drop are no longer in the window, or the position
// moves back or more than 80 samples on.
class WindowSums {
 public:
  void moveTo(std::span<const std::int16_t> window, std::size_t n);
  // Positions of the window move back by `shift` between buffers.
  void shift(long shift) { at_ -= shift; }
  // Integer means over the last 3 and 21 samples.
  int mean3() const { return static_cast<int>(sum3_ / 3); }
  int mean21() const { return static_cast<int>(sum21_ / 21); }
  // The line's mean |x| over the last 80 samples.
  double level() const { return static_cast<double>(sum80_) / static_cast<double>(kDemodWindow); }

 private:
  long at_ = -1;  // the position summed up to; below 0, none
  long sum3_ = 0;
  long sum21_ = 0;
  long sum80_ = 0;
};

// The half bits of the default and 4k codings' preamble as its intervals
// arrive: those of its 1 tone (one cycle a bit), 3 to 6 samples, until the
// first that is not.
struct PreambleHalves {
  double sum = 0;
  int count = 0;
  bool done = false;
  void add(int interval);
  // The bit's length they measure (see DefaultDemodulator::intervalsToBits).
  double bit(double nominal) const;
};

// The squelch: a few times the line's quietest level. A signal whose level
// the line exceeds by the rise factor was noise.
inline constexpr double kSquelchFactor = 3;

// ---- Default coding: 8 kHz, 1000 baud ----
class DefaultDemodulator {
 public:
  static constexpr std::size_t kMaxBufferSamples = 2048;
  static constexpr double kResetThreshold = 1000;
  static constexpr std::size_t kQuietSpan = 160;  // 20 ms
  static constexpr double kRiseFactor = 3;
  static constexpr double kSamplesPerBit = 8;

  // One captured buffer; a frame when one was completed in it.
  std::optional<Bytes> feed(std::span<const std::int16_t> samples);

  // Zero-crossing intervals to bits: short (2 or fewer samples) are 0s,
  // long (4 or more) 1s, 3 is decided by its neighbours, 10 or more ends
  // the signal; a run of S samples is floor(S / B + 0.5) bits, B the bit's
  // length: 8 samples, or as the preamble's 1s (from the second interval
  // to the first short one, at least 12 of them) measure it within 8 %, so
  // that a reader whose clock runs fast or slow is read at its own pace.
  // Nothing when more than 16,000 bits would come out.
  static std::optional<std::vector<std::uint8_t>> intervalsToBits(std::span<const std::int8_t> intervals);

  DecodeState decodeState() const { return decode_; }
  double threshold() const { return threshold_; }
  // A signal is coming in: it started and has not ended.
  bool inSignal() const { return detector_ == Detector::Single; }
  // The intervals of the signal being received.
  const std::vector<std::int8_t>& intervals() const { return intervals_; }

 private:
  enum class Detector { Idle, Start, Delay1, Single };
  enum class Flag { None, SignalStart, SignalEnd };
  int detect(std::size_t n);
  void resetSignal();

  std::vector<std::int16_t> window_ = emptyWindow<std::int16_t>(kDemodWindow + kMaxBufferSamples);
  double threshold_ = kResetThreshold;
  Detector detector_ = Detector::Idle;
  Flag flag_ = Flag::None;
  long startPoint_ = 0;
  double crossing_ = 0;
  std::vector<std::int8_t> intervals_;
  bool overflow_ = false;
  DecodeState decode_ = DecodeState::Wait;
  WindowSums sums_;
  QuietestLevel quietest_{kQuietSpan};
  double squelch_ = 0;  // of the signal's start
  double level_ = 0;    // the signal's at its start
};

// ---- 4k coding: 32 kHz, 4000 baud ----
class FourKDemodulator {
 public:
  static constexpr std::size_t kMaxBufferSamples = 8192;
  static constexpr double kResetThreshold = 500;
  static constexpr std::size_t kFrameListBytes = 1024;
  static constexpr std::size_t kQuietSpan = 640;  // 20 ms
  static constexpr double kRiseFactor = 3;
  // 32,000 Hz at 4000 baud; a run is counted in bits of the length the
  // preamble measures, as in the default coding.
  static constexpr double kSamplesPerBit = 8;

  // One captured buffer: its signals end in entries of the frame list, and
  // the first entry is handed over: a frame when it holds one.
  std::optional<Bytes> feed(std::span<const std::int16_t> samples);

  // The state of the entry last handed over (Wait when there was none).
  DecodeState decodeState() const { return decode_; }
  double threshold() const { return threshold_; }
  // A signal is coming in: it started and has not ended.
  bool inSignal() const { return detector_ == Detector::Single; }

 private:
  enum class Detector { Idle, Start, Delay1, Single };
  enum class Flag { None, SignalStart, SignalEnd };
  struct Entry {
    DecodeState state;
    Bytes bytes;
  };
  int detect(std::size_t n);
  void arrive(int interval);
  void process(int c, int p, int q);
  void emit(int& run, std::uint8_t value);
  void endSignal();
  void resetSignal();
  void record(Entry entry);

  std::vector<std::int16_t> window_ = emptyWindow<std::int16_t>(kDemodWindow + kMaxBufferSamples);
  double threshold_ = kResetThreshold;
  Detector detector_ = Detector::Idle;
  Flag flag_ = Flag::None;
  long startPoint_ = 0;
  double crossing_ = 0;
  int loud_ = 0;
  int sameSign_ = 0;
  std::vector<std::int8_t> intervals_;
  PreambleHalves preamble_;
  std::vector<std::uint8_t> bits_;
  int ones_ = 0;
  int zeros_ = 0;
  bool overflow_ = false;
  std::deque<Entry> frames_;
  std::size_t frameBytes_ = 0;
  DecodeState decode_ = DecodeState::Wait;
  WindowSums sums_;
  QuietestLevel quietest_{kQuietSpan};
  double squelch_ = 0;  // of the signal's start
  double level_ = 0;    // the signal's at its start
};

// ---- FSK coding: 8 kHz, 1200 baud ----
class FskDemodulator {
 public:
  static constexpr std::size_t kMaxBufferSamples = 2048;
  static constexpr double kThreshold = 200000;
  // The detector's measuring stage spans this many samples after its start.
  static constexpr std::size_t kMeasureSpan = 53;
  // Longer than the detector's stages before a signal (193 samples).
  static constexpr std::size_t kQuietSpan = 400;  // 50 ms
  // An answer's preamble of alternating bits filters to a lower level than
  // its steady tones.
  static constexpr double kRiseFactor = 4;
  static constexpr double kSamplesPerBit = 8000.0 / 1200.0;

  std::optional<Bytes> feed(std::span<const std::int16_t> samples);

  // Per-sample bit decisions to bits: a run of k equal decisions is
  // floor(k / B + 0.5) bits, B the bit's length: 8000 / 1200 samples, or as
  // the preamble's alternating bits (the runs of about one bit after the
  // first, at least 12 of them, in pairs) measure it within 8 %; they also
  // measure how much longer one tone's runs come out than the other's,
  // and half that difference is moved back from each run of the longer
  // tone to the count of the shorter one's. A run that gives none joins the
  // run after it; at most one bit per 6
  // decisions. Nothing when more than 5,000 bits would come out. With
  // `wholeBitRun`, a run of at least that many decisions is at least one
  // bit.
  static std::optional<std::vector<std::uint8_t>> decisionsToBits(std::span<const std::uint8_t> decisions,
                                                                   std::size_t wholeBitRun = 0);
  // The decisions with the noise's glitches taken out: each the majority of
  // the five around it, so that runs of one or two decisions (a third of a
  // bit) go and runs of kGlitchSpan or more keep their length.
  static constexpr std::size_t kGlitchSpan = 3;
  static std::vector<std::uint8_t> withoutGlitches(std::span<const std::uint8_t> decisions);

  DecodeState decodeState() const { return decode_; }
  double average() const { return average_; }
  // The detector's state: 0 idle, 1 start, 3 delay, 4 measuring, 2 in a
  // signal.
  int detectorState() const { return state_; }
  // A signal is coming in: it started and has not ended.
  bool inSignal() const { return state_ == 2; }

 private:
  enum class Flag { None, SignalStart, SignalEnd };
  void detect(std::size_t n);
  double meanAbsY(std::size_t n, std::size_t count) const;
  void endSignal();

  std::vector<std::int16_t> window_ = emptyWindow<std::int16_t>(kDemodWindow + kMaxBufferSamples);
  std::vector<double> products_ = emptyWindow<double>(kDemodWindow + kMaxBufferSamples);
  std::vector<std::int64_t> filtered_ = emptyWindow<std::int64_t>(kDemodWindow + kMaxBufferSamples);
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
  double filteredLevel_ = 0;  // the sum of |y| over the last 80 values
  std::int64_t filtered21_ = 0;  // the sum of |y| over the last 21 values
  QuietestLevel quietest_{kQuietSpan};
  double squelch_ = 0;  // of the signal's start
  double level_ = 0;    // the signal's at its start
};

}  // namespace tavro
