// The audio modem's receiver, one microphone sample at a time: low-pass
// filter, two-level slicer, edge timing, preamble and start-bit detection,
// and the decisions that turn edge intervals into bits (handed to the
// AE1_ManchesterState). All storage is fixed rings: decoding never
// allocates.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "readers/first_vendor/link/audio/ae1_manchester_state.h"

enum AE1_ManchesterRealTimeDecoderEdgeType : std::int32_t {
  kAE1_EdgeNone = 0,
  kAE1_EdgeRising = 1,
  kAE1_EdgeFalling = 2,
};

// The numbers equal those of AE1_ManchesterStateEndDetectingMethod, since SetEndDetectingMethod
// passes a plain int on to state_.
enum AE1_ManchesterRealTimeDecoderEndDetectingMethod : std::int32_t {
  kAE1_DecoderEndDetectBySilence = 0,
  kAE1_DecoderEndDetectByLength = 1,
};

// Takes no locks, so feeding samples, changing settings and fetching packets must not overlap. It
// should not be copied: state_ keeps pointers into its own arrays, and a copy would still point
// into the first object's.
class AE1_ManchesterRealTimeDecoder {
 public:
  // Must stay a power of two, because indexes wrap by a bit mask.
  static constexpr int kRingSize = 64;
  // InputSample may still correct the two samples before the newest, so edges are looked for this
  // far behind it.
  static constexpr int kEdgeDelay = 10;
  static constexpr int kPeakRingSize = 24;
  static constexpr int kPreambleHistorySize = 48;
  // Must hold more than the six intervals that can be undecided at once.
  static constexpr int kBitIntervalRingSize = 20;
  static constexpr std::int32_t kSliceReset = 300;
  static constexpr double kHigh = 32767;
  static constexpr double kLow = -32768;

  AE1_ManchesterRealTimeDecoder();

  // One sample; answers whether a finished packet waits.
  bool InputSample(std::int16_t sample);
  // Call it before the next preamble begins, which marks a waiting packet as no longer ready.
  int GetPacket(std::uint8_t* destination, int capacity);
  AE1_ManchesterStateEnum GetState() const { return state_.state(); }
  void SetDataRate(std::uint32_t dataRate);
  void SetEndDetectingMethod(int method);
  void startBatchMode(int count);
  // Keeps the data rate, end detection and batch mode; a packet not yet fetched is lost.
  void Reset();
  std::string getVersion() const { return "133"; }
  void addFallingOrRaisingBuffer(AE1_ManchesterRealTimeDecoderEdgeType edgeType);

  // What the receiver holds (for tests and diagnostics).
  const AE1_ManchesterState& manchesterState() const { return state_; }
  std::int32_t sliceHigh() const { return sliceHigh_; }
  std::int32_t sliceLow() const { return sliceLow_; }
  std::uint32_t preambleCount() const { return preambleCount_; }
  double preambleAverage() const { return preambleAverage_; }
  std::uint64_t sampleCount() const { return sampleCount_; }
  int batchCount() const { return batchCount_; }
  int batchFlag() const { return batchFlag_; }

 private:
  void handleEdge(AE1_ManchesterRealTimeDecoderEdgeType edge);
  void whileIdle(double p, double i);
  void whileInPreamble(AE1_ManchesterRealTimeDecoderEdgeType edge, double p, double i);
  void whileReceiving(AE1_ManchesterRealTimeDecoderEdgeType edge, std::uint32_t i);
  bool decideBits();  // false: undecidable, gone idle
  void emitBit(int bit);
  void goIdle();
  void resetSlicer();
  void recordPeakAndMaybeAdaptThresholds(AE1_ManchesterRealTimeDecoderEdgeType edge);
  void adaptThresholds();
  void updatePreambleHistory(std::uint32_t interval);
  double filter(int n) const;

  AE1_ManchesterState state_;
  int sampleIndex_ = 0;
  // Stays kEdgeDelay places behind sampleIndex_ once Reset has run.
  int edgeIndex_ = 0;
  std::array<double, kRingSize> rawSamples_{};
  // Holds kHigh or kLow, or 0 from a reset until the signal first crosses a threshold.
  std::array<double, kRingSize> slicedSamples_{};
  std::array<double, kRingSize> filteredSamples_{};
  std::uint64_t sampleCount_ = 0;
  std::int32_t samplesSinceEdge_ = 0;
  AE1_ManchesterRealTimeDecoderEdgeType lastEdgeType_ = kAE1_EdgeNone;
  std::uint32_t edgeInterval_ = 99999;
  // 99999 means no earlier interval and fails the window tests of whileIdle.
  std::uint32_t prevEdgeInterval_ = 99999;
  std::uint64_t lastEdgeTime_ = 0;
  std::uint32_t preambleCount_ = 0;
  int currentBit_ = 0;
  int previousBit_ = 0;
  std::int32_t sliceHigh_ = kSliceReset;
  std::int32_t sliceLow_ = -kSliceReset;
  std::array<double, kPeakRingSize> peaksFalling_{};
  std::array<double, kPeakRingSize> peaksRising_{};
  int peaksFallingIndex_ = 0;
  int peaksRisingIndex_ = 0;
  std::array<std::int32_t, kPreambleHistorySize> preambleIntervals_{};
  int preambleIndex_ = 0;
  std::int64_t preambleSum_ = 0;
  double preambleAverage_ = 0;
  std::int32_t filterHold_ = 0;
  std::array<std::uint32_t, kBitIntervalRingSize> bitIntervals_{};
  int bitWrite_ = 0;
  int bitRead_ = 0;
  int batchCount_ = 0;
  // 0 is off, 1 waits for the first start bit, 2 lets frames start after a short preamble while
  // batchCount_ is above 0.
  int batchFlag_ = 0;
  // The low-pass filter of the current data rate.
  const double* b_ = nullptr;
  const double* a_ = nullptr;
};
