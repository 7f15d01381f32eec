/*
 * Turns microphone samples into bits, one sample at a time. InputSample filters and slices the
 * sample, then looks for an edge ten samples back and passes it to handleEdge, which measures the
 * interval since the last edge and hands it to the method for the current receive state. While
 * receiving, intervals queue up until decideBits can read them, and the bits go to state_, which
 * builds the packet and holds the receive state that steers all of this. A line without edges for
 * six bit periods falls back to idle.
 */
#include "readers/first_vendor/link/audio/ae1_manchester_real_time_decoder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr int kAE1FilterOrder = 8;
constexpr double kAE1SampleRate = 44100.0;

// An 8th-order Butterworth low-pass for 44,100 Hz sampling: the analog
// prototype with its cut-off pre-warped, moved by the bilinear transform
// (all zeros at z = -1), scaled to unity gain at 0 Hz. a[0] is 1.
struct AE1LowPassFilter {
  std::array<double, kAE1FilterOrder + 1> b{};
  std::array<double, kAE1FilterOrder + 1> a{};
};

// Each pole lies on the left half of a circle of radius wc, is mapped to the z plane and
// multiplied into poly. The poles come in conjugate pairs, so the imaginary parts cancel and
// taking real() drops only rounding.
AE1LowPassFilter designAE1LowPass(double cutoff) {
  using C = std::complex<double>;
  const double fs2 = 2 * kAE1SampleRate;
  const double wc = fs2 * std::tan(std::numbers::pi * cutoff / kAE1SampleRate);
  std::array<C, kAE1FilterOrder + 1> poly{};  // coefficients of z^-k
  poly[0] = 1;
  C gain = 1;
  for (int k = 0; k < kAE1FilterOrder; ++k) {
    const double angle = std::numbers::pi * (2 * k + kAE1FilterOrder + 1) / (2 * kAE1FilterOrder);
    const C s = wc * std::polar(1.0, angle);
    const C z = (fs2 + s) / (fs2 - s);
    for (int j = k + 1; j >= 1; --j) poly[j] -= z * poly[j - 1];
    gain *= (1.0 - z) / 2.0;
  }
  AE1LowPassFilter f;
  double binomial = 1;
  for (int k = 0; k <= kAE1FilterOrder; ++k) {
    f.a[k] = poly[k].real();
    f.b[k] = gain.real() * binomial;
    binomial = binomial * (kAE1FilterOrder - k) / (k + 1);
  }
  return f;
}

// Both filters are designed at the first call and live until the program ends, so the decoder may
// keep pointers into them.
const AE1LowPassFilter& ae1LowPassFor(std::uint32_t dataRate) {
  static const AE1LowPassFilter below6000 = designAE1LowPass(8000);
  static const AE1LowPassFilter from6000 = designAE1LowPass(12000);
  return dataRate < 6000 ? below6000 : from6000;
}

// The mask wraps in both directions as long as kRingSize is a power of two: 64 becomes 0 and -10
// becomes 54.
constexpr int ae1Ring(int index) { return index & (AE1_ManchesterRealTimeDecoder::kRingSize - 1); }

bool ae1Within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

AE1_ManchesterRealTimeDecoder::AE1_ManchesterRealTimeDecoder() {
  SetDataRate(state_.dataRate());
  Reset();
}

// The filter is chosen from the rate state_ kept, not from the argument, because state_ ignores a
// rate of 0.
void AE1_ManchesterRealTimeDecoder::SetDataRate(std::uint32_t dataRate) {
  state_.SetDataRate(dataRate);
  const AE1LowPassFilter& f = ae1LowPassFor(state_.dataRate());
  b_ = f.b.data();
  a_ = f.a.data();
}

void AE1_ManchesterRealTimeDecoder::SetEndDetectingMethod(int method) { state_.SetEndDetectingMethod(method); }

// Flag 1 still asks a full preamble of the first frame; whileInPreamble then sets 2, which lets
// later frames start after a short one. With a count of 3, the first start bit leaves 2, which the
// next two frames use up.
void AE1_ManchesterRealTimeDecoder::startBatchMode(int count) {
  if (count <= 0) {
    batchCount_ = 0;
    batchFlag_ = 0;
  } else {
    batchCount_ = count;
    batchFlag_ = 1;
  }
}

void AE1_ManchesterRealTimeDecoder::Reset() {
  state_.Reset();
  sampleIndex_ = 0;
  edgeIndex_ = ae1Ring(-kEdgeDelay);
  rawSamples_.fill(0);
  slicedSamples_.fill(0);
  filteredSamples_.fill(0);
  sampleCount_ = 0;
  samplesSinceEdge_ = 0;
  lastEdgeType_ = kAE1_EdgeNone;
  edgeInterval_ = 99999;
  prevEdgeInterval_ = 99999;
  lastEdgeTime_ = 0;
  preambleCount_ = 0;
  currentBit_ = 0;
  previousBit_ = 0;
  sliceHigh_ = kSliceReset;
  sliceLow_ = -kSliceReset;
  peaksFalling_.fill(0);
  peaksRising_.fill(0);
  peaksFallingIndex_ = 0;
  peaksRisingIndex_ = 0;
  preambleIntervals_.fill(0);
  preambleIndex_ = 0;
  preambleSum_ = 0;
  preambleAverage_ = 0;
  filterHold_ = 0;
  bitIntervals_.fill(0);
  bitWrite_ = 0;
  bitRead_ = 0;
}

int AE1_ManchesterRealTimeDecoder::GetPacket(std::uint8_t* destination, int capacity) {
  return state_.GetPacket(destination, capacity);
}

double AE1_ManchesterRealTimeDecoder::filter(int n) const {
  double y = b_[0] * rawSamples_[n];
  for (int k = 1; k <= kAE1FilterOrder; ++k) {
    const int m = ae1Ring(n - k);
    y += b_[k] * rawSamples_[m] - a_[k] * filteredSamples_[m];
  }
  return y;
}

bool AE1_ManchesterRealTimeDecoder::InputSample(std::int16_t sample) {
  const int n = sampleIndex_;
  rawSamples_[n] = sample;
  double y = sample;
  // An idle line is sliced unfiltered. Its samples still go into both rings, so the filter has a
  // history to start from when a preamble begins.
  if (state_.state() != kAE1_ManchesterStateIdle || filterHold_ > 0 || batchFlag_ != 0) {
    y = filter(n);
    if (filterHold_ > 0) --filterHold_;
  }
  filteredSamples_[n] = y;

  const int n1 = ae1Ring(n - 1);
  const int n2 = ae1Ring(n - 2);
  double& s0 = slicedSamples_[n];
  double& s1 = slicedSamples_[n1];
  double& s2 = slicedSamples_[n2];
  if (y >= sliceHigh_) {
    s0 = kHigh;
  } else if (y <= sliceLow_) {
    s0 = kLow;
  } else {
    // Between the thresholds the previous level stays, so noise smaller than the gap makes no
    // edges.
    s0 = s1;
  }
  const std::uint32_t rate = state_.dataRate();
  if (rate < 6000) {
    // Flips a lone sample back to the level around it; at 4,000 bit/s a half bit is about 5.5
    // samples. s1 is a reference, so the repair reaches the ring before edgeIndex_ gets there.
    if (s2 == kLow && s0 == kLow && s1 == kHigh) {
      s1 = kLow;
    } else if (s2 == kHigh && s0 == kHigh && s1 == kLow) {
      s1 = kHigh;
    }
  }
  if (rate < 5000) {
    const double s3 = slicedSamples_[ae1Ring(n - 3)];
    if (s3 == kLow && s2 == kHigh && s1 == kHigh && s0 == kLow) {
      s2 = kLow;
      s1 = kLow;
    } else if (s3 == kHigh && s2 == kLow && s1 == kLow && s0 == kHigh) {
      s2 = kHigh;
      s1 = kHigh;
    }
  }

  const double atEdge = slicedSamples_[edgeIndex_];
  const double beforeEdge = slicedSamples_[ae1Ring(edgeIndex_ - 1)];
  if (atEdge > beforeEdge) {
    handleEdge(kAE1_EdgeRising);
  } else if (atEdge < beforeEdge) {
    handleEdge(kAE1_EdgeFalling);
  }

  // At 4,000 bit/s the limit is 66.15, so the 67th sample counted from the last edge ends the
  // frame. With end detection by silence this hands the packet over, and the return below reports
  // it at once.
  if (++samplesSinceEdge_ > state_.limits().T6) {
    samplesSinceEdge_ = 0;
    goIdle();
    resetSlicer();
  }
  sampleIndex_ = ae1Ring(n + 1);
  edgeIndex_ = ae1Ring(edgeIndex_ + 1);
  ++sampleCount_;
  return state_.isPacketReady();
}

void AE1_ManchesterRealTimeDecoder::handleEdge(AE1_ManchesterRealTimeDecoderEdgeType edge) {
  if (lastEdgeType_ == kAE1_EdgeNone) {
    lastEdgeTime_ = sampleCount_;
    lastEdgeType_ = edge;
    prevEdgeInterval_ = 99999;
    goIdle();
    resetSlicer();
    return;
  }
  if (edge == lastEdgeType_) return;
  // sampleCount_ runs ten samples ahead of the edge at both ends, so the delay cancels out.
  edgeInterval_ = static_cast<std::uint32_t>(sampleCount_ - lastEdgeTime_);
  samplesSinceEdge_ = 0;
  const double p = prevEdgeInterval_;
  const double i = edgeInterval_;
  switch (state_.state()) {
    case kAE1_ManchesterStateIdle:
      whileIdle(p, i);
      break;
    case kAE1_ManchesterStatePreamble:
      whileInPreamble(edge, p, i);
      break;
    case kAE1_ManchesterStateReceiving:
      whileReceiving(edge, edgeInterval_);
      break;
  }
  lastEdgeTime_ = sampleCount_;
  lastEdgeType_ = edge;
  prevEdgeInterval_ = edgeInterval_;
}

// Two neighbouring intervals of about half a bit open a preamble. At 4,000 bit/s 5 and 6 samples
// pass: each lies in 2.76 to 8.27, and their sum 11 in 8.27 to 13.78.
void AE1_ManchesterRealTimeDecoder::whileIdle(double p, double i) {
  const auto& t = state_.limits();
  if (!(ae1Within(p, t.T025, t.T075) && ae1Within(i, t.T025, t.T075) && ae1Within(p + i, t.T075, t.T125))) {
    resetSlicer();
    return;
  }
  state_.ChangeState(kAE1_ManchesterStatePreamble);
  preambleCount_ = 0;
  resetSlicer();
  peaksFalling_.fill(0);
  peaksRising_.fill(0);
  preambleIntervals_.fill(0);
  preambleIndex_ = 0;
  preambleSum_ = 0;
  preambleAverage_ = 0;
  filterHold_ = 150;
}

void AE1_ManchesterRealTimeDecoder::whileInPreamble(AE1_ManchesterRealTimeDecoderEdgeType edge, double p,
                                                    double i) {
  const auto& t = state_.limits();
  // A half bit followed by a whole one, such as 5 and 11 samples at 4,000 bit/s: the sum 16 lies
  // in 13.78 to 19.29.
  const bool startBitShape =
      ae1Within(p, t.T025, t.T075) && ae1Within(i, t.T075, t.T125) && ae1Within(p + i, t.T125, t.T175);
  // preambleCount_ and the history ring fill together, so from 48 on the average covers a full
  // ring.
  const bool preambleHeld = preambleCount_ >= kPreambleHistorySize && ae1Within(preambleAverage_, t.T040, t.T060);
  const bool batchAllows = batchFlag_ == 2 && batchCount_ > 0;
  if (startBitShape && (preambleHeld || batchAllows)) {
    previousBit_ = 1;
    state_.ChangeState(kAE1_ManchesterStateReceiving);
    if (batchFlag_ == 1) batchFlag_ = 2;
    if (batchFlag_ != 0) {
      if (batchCount_ - 1 < 0) {
        batchFlag_ = 0;
      } else {
        --batchCount_;
      }
    }
    // By silence, peaks were recorded during the preamble. By length none are, so adapting would
    // put both thresholds at 0.
    if (state_.endDetectingMethod() == kAE1_ManchesterStateEndDetectBySilence) {
      adaptThresholds();
    } else {
      sliceHigh_ = kSliceReset;
      sliceLow_ = -kSliceReset;
    }
    bitIntervals_.fill(0);
    bitWrite_ = 0;
    bitRead_ = 0;
  } else if (ae1Within(p + i, t.T075, t.T125)) {
    ++preambleCount_;
    recordPeakAndMaybeAdaptThresholds(edge);
    updatePreambleHistory(static_cast<std::uint32_t>(i));
  } else {
    goIdle();
    resetSlicer();
  }
}

// The new interval counts as undecided before bitWrite_ moves on. A decision needs six and uses
// one to four, so at most five wait and the ring cannot overflow. Those still waiting when the
// line falls silent are not decided.
void AE1_ManchesterRealTimeDecoder::whileReceiving(AE1_ManchesterRealTimeDecoderEdgeType edge, std::uint32_t i) {
  bitIntervals_[bitWrite_] = i;
  const int undecided = (bitWrite_ - bitRead_ + kBitIntervalRingSize) % kBitIntervalRingSize + 1;
  // Undecidable intervals end the reception (row 9 of the decisions).
  if (undecided >= 6 && !decideBits()) return;
  bitWrite_ = (bitWrite_ + 1) % kBitIntervalRingSize;
  recordPeakAndMaybeAdaptThresholds(edge);
}

// Reads intervals relative to the last bit P: two halves repeat it, a whole one flips it. Longer
// spans come first, because an edge shifted inside a span leaves the sum unchanged. At 7,350 bit/s
// (T = 6), 2, 4, 3, 3 sum to 12, within 10.5 to 13.5, and give P twice; 6, 6, 3, 3 fail the first
// three tests and give notP, then P.
bool AE1_ManchesterRealTimeDecoder::decideBits() {
  const double T = state_.limits().T;
  const auto at = [&](int k) { return static_cast<double>(bitIntervals_[(bitRead_ + k) % kBitIntervalRingSize]); };
  const double a = at(0), b = at(1), c = at(2), d = at(3);
  const auto half = [&](double v) { return ae1Within(v, 0.2 * T, 0.8 * T); };
  const auto whole = [&](double v) { return ae1Within(v, 0.7 * T, 1.3 * T); };
  const auto twoBits = [&](double v) { return ae1Within(v, 1.75 * T, 2.25 * T); };
  const auto oneBit = [&](double v) { return ae1Within(v, 0.75 * T, 1.25 * T); };
  const int P = previousBit_;
  const int notP = P ? 0 : 1;
  int used = 0;
  if (twoBits(a + b + c + d)) {
    emitBit(P);
    emitBit(P);
    used = 4;
  } else if (twoBits(a + b + c) && half(a) && half(b) && whole(c)) {
    emitBit(P);
    emitBit(notP);
    used = 3;
  } else if (twoBits(a + b + c) && whole(a) && half(b) && half(c)) {
    emitBit(notP);
    emitBit(notP);
    used = 3;
  } else if (twoBits(a + b) && whole(a) && whole(b)) {
    emitBit(notP);
    emitBit(P);
    used = 2;
  } else if (oneBit(a + b)) {
    emitBit(P);
    used = 2;
  } else if (ae1Within(a, 0.75 * T, 2 * T)) {
    emitBit(notP);
    used = 1;
  } else if (oneBit(b + c)) {
    emitBit(notP);
    emitBit(notP);
    used = 3;
  } else if (ae1Within(b, 0.75 * T, 2 * T)) {
    emitBit(notP);
    emitBit(P);
    used = 2;
  } else {
    // By silence, going idle hands over the whole bytes received so far; by length the frame is
    // dropped.
    goIdle();
    resetSlicer();
    return false;
  }
  bitRead_ = (bitRead_ + used) % kBitIntervalRingSize;
  return true;
}

void AE1_ManchesterRealTimeDecoder::emitBit(int bit) {
  currentBit_ = bit;
  state_.ReceiveBit(bit);
  previousBit_ = bit;
}

void AE1_ManchesterRealTimeDecoder::goIdle() { state_.ChangeState(kAE1_ManchesterStateIdle); }

void AE1_ManchesterRealTimeDecoder::resetSlicer() {
  sliceHigh_ = kSliceReset;
  sliceLow_ = -kSliceReset;
  peaksFallingIndex_ = 0;
  peaksRisingIndex_ = 0;
}

void AE1_ManchesterRealTimeDecoder::recordPeakAndMaybeAdaptThresholds(AE1_ManchesterRealTimeDecoderEdgeType edge) {
  if (state_.endDetectingMethod() != kAE1_ManchesterStateEndDetectBySilence) return;
  addFallingOrRaisingBuffer(edge);
  // The index reaches 21 once per round of 24, the first time with three places still 0: peaks of
  // 8,000 then give 21 * 8,000 / 96 = 1,750, against 2,000 from a full ring.
  if (peaksFallingIndex_ == 21) adaptThresholds();
}

// A falling edge ends a high level and a rising edge a low one, so the extreme is sought over one
// bit period back from the edge, 11 samples at 4,000 bit/s.
void AE1_ManchesterRealTimeDecoder::addFallingOrRaisingBuffer(AE1_ManchesterRealTimeDecoderEdgeType edgeType) {
  const int span = static_cast<int>(state_.limits().T);
  if (edgeType == kAE1_EdgeFalling) {
    double peak = kLow;
    for (int k = 0; k < span; ++k) peak = std::max(peak, filteredSamples_[ae1Ring(edgeIndex_ - k)]);
    peaksFalling_[peaksFallingIndex_] = peak;
    peaksFallingIndex_ = (peaksFallingIndex_ + 1) % kPeakRingSize;
  } else if (edgeType == kAE1_EdgeRising) {
    double trough = kHigh;
    for (int k = 0; k < span; ++k) trough = std::min(trough, filteredSamples_[ae1Ring(edgeIndex_ - k)]);
    peaksRising_[peaksRisingIndex_] = trough;
    peaksRisingIndex_ = (peaksRisingIndex_ + 1) % kPeakRingSize;
  }
}

void AE1_ManchesterRealTimeDecoder::adaptThresholds() {
  std::int64_t highs = 0;
  std::int64_t lows = 0;
  for (int k = 0; k < kPeakRingSize; ++k) {
    highs += static_cast<std::int64_t>(peaksFalling_[k]);
    lows += static_cast<std::int64_t>(peaksRising_[k]);
  }
  // A quarter of the average peak and trough. At 7350 bit/s a half bit is
  // three samples, too short for the filtered signal to settle: with
  // noise on the line, one pulse in a few thousand stayed under a
  // threshold at half the peak, and the pulse, and with it the packet, was
  // lost. To change level the other way the signal must still swing by
  // the peak and a quarter, far beyond the noise of a line that can carry
  // the answers at all.
  sliceHigh_ = static_cast<std::int32_t>(highs / (4 * kPeakRingSize));
  sliceLow_ = static_cast<std::int32_t>(lows / (4 * kPeakRingSize));
}

void AE1_ManchesterRealTimeDecoder::updatePreambleHistory(std::uint32_t interval) {
  const double T = state_.limits().T;
  const int whole = static_cast<int>(T);
  const int low = std::min(static_cast<int>(0.35 * T), whole - 2);
  const int high = std::max(static_cast<int>(0.65 * T), whole + 2);
  const auto i = static_cast<std::int64_t>(interval);
  // A single 9999 lifts the average above 208, so at 4,000 bit/s the preamble does not count as
  // held until that entry is replaced 48 intervals later.
  const std::int32_t stored = (i >= low && i <= high) ? static_cast<std::int32_t>(i) : 9999;
  preambleSum_ += stored - preambleIntervals_[preambleIndex_];
  preambleIntervals_[preambleIndex_] = stored;
  preambleIndex_ = (preambleIndex_ + 1) % kPreambleHistorySize;
  preambleAverage_ = static_cast<double>(preambleSum_) / kPreambleHistorySize;
}
