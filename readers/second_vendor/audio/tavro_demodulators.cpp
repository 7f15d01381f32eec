#include "readers/second_vendor/audio/tavro_demodulators.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "readers/second_vendor/audio/tavro_reply.h"

namespace tavro {

namespace {

// Appends the new entries to the window, which then holds at most `store`
// entries: when they would not fit, only the window's last 80 entries are
// kept before them. Answers how far positions of the old window move back
// (0 when nothing was dropped).
template <class T, class U>
long slideWindow(std::vector<T>& window, std::span<const U> fresh, std::size_t store) {
  long shift = 0;
  if (window.size() + fresh.size() > store) {
    shift = static_cast<long>(window.size() - kDemodWindow);
    window.erase(window.begin(), window.begin() + shift);
  }
  const std::size_t end = window.size();
  window.resize(end + fresh.size());
  std::copy(fresh.begin(), fresh.end(), window.begin() + static_cast<long>(end));
  return shift;
}

// The integer mean |x| of the `count` samples of the window up to
// position `n`.
int meanAbs(const std::vector<std::int16_t>& window, std::size_t n, std::size_t count) {
  long sum = 0;
  for (std::size_t i = n + 1 - count; i <= n; ++i) sum += std::abs(static_cast<int>(window[i]));
  return static_cast<int>(sum / static_cast<long>(count));
}

// Samples of a run to bits, as the codings count them.
int runBits(double samples, double samplesPerBit) { return static_cast<int>(std::floor(samples / samplesPerBit + 0.5)); }

// A bit's length measured on an answer's preamble, when the measure is
// long enough (`count` values) and within reach of the nominal length (the
// reader's clock may run some per cent fast or slow).
std::optional<double> measuredBit(double measured, int count, double nominal) {
  constexpr int kFewest = 12;
  constexpr double kReach = 0.08;
  if (count < kFewest || std::abs(measured - nominal) > kReach * nominal) return std::nullopt;
  return measured;
}

}  // namespace

void PreambleHalves::add(int interval) {
  if (done) return;
  if (interval < 3 || interval > 6) {
    done = true;
    return;
  }
  sum += interval;
  ++count;
}

double PreambleHalves::bit(double nominal) const {
  return count ? measuredBit(2 * sum / count, count, nominal).value_or(nominal) : nominal;
}

namespace {

// The interval of a zero crossing at n, if x[n-1] and x[n] have opposite
// signs or one of them is 0; moves the crossing position.
int crossingInterval(const std::vector<std::int16_t>& x, std::size_t n, double& crossing) {
  const int a = x[n - 1];
  const int b = x[n];
  if (std::abs(b - a) < std::abs(b + a)) return 0;
  const int difference = std::abs(b - a);
  const double position = static_cast<double>(n) + (difference == 0 ? 0 : std::abs(a) / difference);
  const long interval = std::lround(position - crossing);
  crossing = position;
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(interval & 0xFF));
}

}  // namespace

std::optional<Bytes> bitsToBytes(std::span<const std::uint8_t> bits, bool dropBeforeLongIdle) {
  Bytes bytes;
  const std::size_t n = bits.size();
  std::size_t at = 0;
  for (;;) {
    std::size_t start = at;
    while (start < n && bits[start] != 0) ++start;
    if (start >= n) break;
    if (dropBeforeLongIdle) {
      std::size_t ones = 0;
      while (ones < start && bits[start - 1 - ones] == 1) ++ones;
      if (ones >= 20) bytes.clear();
    }
    if (start + 8 >= n) break;
    std::uint8_t byte = 0;
    for (int b = 0; b < 8; ++b) byte |= static_cast<std::uint8_t>(bits[start + 1 + b] << b);
    if (bytes.size() >= kMaxDecodedBytes) return std::nullopt;
    bytes.push_back(byte);
    at = start + 10;
  }
  return bytes;
}

void QuietestLevel::add(double level) {
  const std::size_t mask = lows_.size() - 1;
  while (size_ > 0 && lows_[(first_ + size_ - 1) & mask].second >= level) --size_;
  lows_[(first_ + size_) & mask] = {count_, level};
  ++size_;
  while (lows_[first_].first + span_ <= count_) {
    first_ = (first_ + 1) & mask;
    --size_;
  }
  ++count_;
}

void WindowSums::moveTo(std::span<const std::int16_t> window, std::size_t n) {
  const long to = static_cast<long>(n);
  const auto x = [&](long i) -> long { return std::abs(static_cast<int>(window[static_cast<std::size_t>(i)])); };
  if (at_ < static_cast<long>(kDemodWindow) - 1 || to < at_ || to - at_ > static_cast<long>(kDemodWindow)) {
    sum3_ = sum21_ = sum80_ = 0;
    for (long i = to + 1 - static_cast<long>(kDemodWindow); i <= to; ++i) {
      const long v = x(i);
      sum80_ += v;
      if (i > to - 21) sum21_ += v;
      if (i > to - 3) sum3_ += v;
    }
    at_ = to;
    return;
  }
  for (; at_ < to; ++at_) {
    const long i = at_ + 1;
    const long v = x(i);
    sum3_ += v - x(i - 3);
    sum21_ += v - x(i - 21);
    sum80_ += v - x(i - static_cast<long>(kDemodWindow));
  }
}

// ---- Default coding ----

int DefaultDemodulator::detect(std::size_t n) {
  sums_.moveTo(window_, n);
  const int a3 = sums_.mean3();
  const int a21 = sums_.mean21();
  quietest_.add(sums_.level());
  const long at = static_cast<long>(n);
  if (detector_ == Detector::Single && a21 > kRiseFactor * level_) {
    // The "signal" was the line's noise: dropped, and this is a new start.
    resetSignal();
    decode_ = DecodeState::Wait;
    detector_ = Detector::Start;
    startPoint_ = at;
    return 0;
  }
  const double quiet =
      std::max(threshold_, detector_ == Detector::Single ? squelch_ : kSquelchFactor * quietest_.value());
  if (a3 < quiet) {
    if (detector_ == Detector::Single && a21 < quiet) {
      detector_ = Detector::Idle;
      flag_ = Flag::SignalEnd;
    }
    return 0;
  }
  switch (detector_) {
    case Detector::Idle:
      if (a21 < quiet) return 0;
      detector_ = Detector::Start;
      startPoint_ = at;
      return 0;
    case Detector::Start:
      if (at < startPoint_ + 10) return 0;
      if (meanAbs(window_, n, 10) < quiet) {
        detector_ = Detector::Idle;
      } else {
        detector_ = Detector::Delay1;
        startPoint_ = at;
      }
      return 0;
    case Detector::Delay1: {
      if (at == startPoint_ + 9) {
        int largest = 0;
        for (long i = startPoint_; i < startPoint_ + 8; ++i) {
          largest = std::max(largest, std::abs(window_[static_cast<std::size_t>(i + 1)] - window_[static_cast<std::size_t>(i)]));
        }
        threshold_ = std::max(kResetThreshold, 0.05 * largest);
        return 0;
      }
      if (at < startPoint_ + 10) return 0;
      const int a10 = meanAbs(window_, n, 10);
      if (a10 < quiet) {
        detector_ = Detector::Idle;
        return 0;
      }
      detector_ = Detector::Single;
      flag_ = Flag::SignalStart;
      startPoint_ = at;
      crossing_ = static_cast<double>(at);
      squelch_ = kSquelchFactor * quietest_.value();
      level_ = a10;
      return crossingInterval(window_, n, crossing_);
    }
    case Detector::Single:
      return crossingInterval(window_, n, crossing_);
  }
  return 0;
}

void DefaultDemodulator::resetSignal() {
  intervals_.clear();
  overflow_ = false;
  flag_ = Flag::None;
}

std::optional<std::vector<std::uint8_t>> DefaultDemodulator::intervalsToBits(std::span<const std::int8_t> iv) {
  std::vector<std::uint8_t> bits;
  if (iv.size() < 2) return bits;
  PreambleHalves preamble;
  for (std::size_t i = 1; i < iv.size() && !preamble.done; ++i) preamble.add(iv[i]);
  const double bit = preamble.bit(kSamplesPerBit);
  bool overflow = false;
  int zeros = 0;
  int ones = iv[0] + iv[1];
  auto emit = [&](int& run, std::uint8_t value) {
    for (int k = runBits(run, bit); k > 0; --k) {
      if (bits.size() >= kMaxBits) {
        overflow = true;
        break;
      }
      bits.push_back(value);
    }
    run = 0;
  };
  for (std::size_t i = 2; i < iv.size() && !overflow; ++i) {
    const int c = iv[i];
    const int p = iv[i - 1];
    const bool last = i + 1 == iv.size();
    if (c >= 10) {
      if (p > 2) {
        emit(ones, 1);
      } else {
        emit(zeros, 0);
      }
      break;
    }
    if (last) {
      if (p < 3) {
        zeros += c;
        emit(zeros, 0);
      } else {
        ones += c;
        emit(ones, 1);
      }
      break;
    }
    const int q = iv[i + 1];
    if (c == 3) {
      if (p > 2) {
        if (q < 3) {
          ones += 2;
          emit(ones, 1);
          zeros = 1;
        } else {
          ones += 3;
        }
      } else if (q < 3) {
        zeros += 3;
      } else {
        zeros += 1;
        emit(zeros, 0);
        ones = 2;
      }
    } else if (c >= 4) {
      if (p <= 2) emit(zeros, 0);
      ones += c;
    } else {
      if (p >= 4) emit(ones, 1);
      zeros += c;
    }
  }
  if (overflow) return std::nullopt;
  return bits;
}

std::optional<Bytes> DefaultDemodulator::feed(std::span<const std::int16_t> samples) {
  if (samples.size() > kMaxBufferSamples) return std::nullopt;
  const long shift = slideWindow(window_, samples, kDemodWindow + kMaxBufferSamples);
  sums_.shift(shift);
  startPoint_ -= shift;
  crossing_ -= static_cast<double>(shift);
  std::optional<Bytes> frame;
  for (std::size_t n = window_.size() - samples.size(); n < window_.size(); ++n) {
    if (decode_ == DecodeState::DecodeOk || decode_ == DecodeState::DecodeErr) {
      decode_ = DecodeState::Wait;
      continue;
    }
    const int interval = detect(n);
    if (flag_ == Flag::SignalStart) {
      decode_ = DecodeState::Decoding;
      if (interval != 0) {
        if (intervals_.size() >= kMaxIntervals) {
          overflow_ = true;
        } else {
          intervals_.push_back(static_cast<std::int8_t>(interval));
        }
      }
      continue;
    }
    if (flag_ != Flag::SignalEnd) continue;
    if (intervals_.size() < 4 || overflow_) {
      // Too short to be a reply, or more than the stores hold: dropped.
      resetSignal();
      crossing_ = 0;
      startPoint_ = 0;
      decode_ = DecodeState::Wait;
      threshold_ = kResetThreshold;
      break;
    }
    auto bits = intervalsToBits(intervals_);
    auto bytes = bits ? bitsToBytes(*bits, false) : std::nullopt;
    resetSignal();
    decode_ = DecodeState::Wait;
    if (!bytes || bytes->size() <= 3) continue;
    auto accepted = acceptReply(*bytes);
    if (accepted && accepted->size() <= kMaxReplyFrame) {
      decode_ = DecodeState::DecodeOk;
      frame = std::move(accepted);
    } else {
      decode_ = DecodeState::DecodeErr;
    }
    break;
  }
  return frame;
}

// ---- 4k coding ----

int FourKDemodulator::detect(std::size_t n) {
  const long at = static_cast<long>(n);
  sums_.moveTo(window_, n);
  const int a3 = sums_.mean3();
  const int a21 = sums_.mean21();
  quietest_.add(sums_.level());
  if (detector_ == Detector::Single && a21 > kRiseFactor * level_) {
    // The "signal" was the line's noise: dropped, and the detector starts
    // on what is louder.
    resetSignal();
    detector_ = Detector::Idle;
    loud_ = 0;
    sameSign_ = 0;
  }
  const double quiet =
      std::max(threshold_, detector_ == Detector::Single ? squelch_ : kSquelchFactor * quietest_.value());
  switch (detector_) {
    case Detector::Idle: {
      if (a3 < quiet || a21 < quiet) return 0;
      if (loud_ >= 100) {
        detector_ = Detector::Start;
        startPoint_ = at;
        loud_ = 0;
        sameSign_ = 0;
        return 0;
      }
      const bool changed = (window_[n] >= 0) != (window_[n - 1] >= 0);
      sameSign_ = changed ? 0 : sameSign_ + 1;
      if (sameSign_ > 29) loud_ = 0;
      ++loud_;
      return 0;
    }
    case Detector::Start:
      if (at < startPoint_ + 10) return 0;
      if (meanAbs(window_, n, 10) < quiet) {
        detector_ = Detector::Idle;
        loud_ = 0;
        sameSign_ = 0;
      } else {
        detector_ = Detector::Delay1;
        startPoint_ = at;
      }
      return 0;
    case Detector::Delay1: {
      if (at == startPoint_ + 10) {
        int largest = 0;
        int smallest = 0;
        for (long i = startPoint_ + 2; i <= startPoint_ + 8; ++i) {
          largest = std::max<int>(largest, window_[static_cast<std::size_t>(i)]);
          smallest = std::min<int>(smallest, window_[static_cast<std::size_t>(i)]);
        }
        threshold_ = std::max(kResetThreshold, 0.02 * (largest - smallest));
        return 0;
      }
      if (at < startPoint_ + 10) return 0;
      const int a10 = meanAbs(window_, n, 10);
      if (a10 < quiet) {
        detector_ = Detector::Idle;
        loud_ = 0;
        sameSign_ = 0;
        return 0;
      }
      detector_ = Detector::Single;
      flag_ = Flag::SignalStart;
      startPoint_ = at;
      crossing_ = static_cast<double>(at);
      squelch_ = kSquelchFactor * quietest_.value();
      level_ = a10;
      return 0;
    }
    case Detector::Single: {
      const double gap = static_cast<double>(at) - crossing_;
      if (gap > 60) {
        detector_ = Detector::Idle;
        flag_ = Flag::SignalEnd;
        threshold_ = kResetThreshold;
        loud_ = 0;
        sameSign_ = 0;
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(std::lround(gap) & 0xFF));
      }
      if (a3 < quiet && a21 < quiet) {
        detector_ = Detector::Idle;
        flag_ = Flag::SignalEnd;
        threshold_ = kResetThreshold;
        loud_ = 0;
        sameSign_ = 0;
        return 0;
      }
      return crossingInterval(window_, n, crossing_);
    }
  }
  return 0;
}

void FourKDemodulator::emit(int& run, std::uint8_t value) {
  // The preamble has been measured once a run is emitted: its 1s end at
  // the first short interval, which comes before.
  for (int k = runBits(run, preamble_.bit(kSamplesPerBit)); k > 0; --k) {
    if (bits_.size() >= kMaxBits) {
      overflow_ = true;
      break;
    }
    bits_.push_back(value);
  }
  run = 0;
}

void FourKDemodulator::process(int c, int p, int q) {
  if (c >= 50) {
    if (p < 3) {
      emit(zeros_, 0);
    } else {
      emit(ones_, 1);
    }
    return;
  }
  if (c == 3) {
    if (p >= 3) {
      if (q >= 3) {
        ones_ += 3;
      } else {
        ones_ += 2;
        emit(ones_, 1);
        zeros_ = 1;
      }
    } else if (q < 3) {
      zeros_ += 3;
    } else {
      zeros_ += 1;
      emit(zeros_, 0);
      ones_ = 2;
    }
  } else if (c < 3) {
    if (p > 3) emit(ones_, 1);
    zeros_ += c;
  } else {
    if (p < 3) emit(zeros_, 0);
    ones_ += c;
  }
}

void FourKDemodulator::arrive(int interval) {
  if (intervals_.size() >= kMaxIntervals) {
    overflow_ = true;
    return;
  }
  intervals_.push_back(static_cast<std::int8_t>(interval));
  const std::size_t count = intervals_.size();
  if (count >= 2) preamble_.add(interval);
  if (count == 3) {
    ones_ = intervals_[0] + intervals_[1];
  } else if (count >= 4) {
    process(intervals_[count - 2], intervals_[count - 3], intervals_[count - 1]);
  }
}

void FourKDemodulator::resetSignal() {
  intervals_.clear();
  preamble_ = {};
  bits_.clear();
  ones_ = 0;
  zeros_ = 0;
  overflow_ = false;
  flag_ = Flag::None;
}

void FourKDemodulator::record(Entry entry) {
  const auto size = [](const Entry& e) { return 3 + e.bytes.size(); };
  frameBytes_ += size(entry);
  frames_.push_back(std::move(entry));
  while (frameBytes_ > kFrameListBytes && !frames_.empty()) {
    frameBytes_ -= size(frames_.front());
    frames_.pop_front();
  }
}

void FourKDemodulator::endSignal() {
  if (intervals_.size() <= 3 || overflow_) {
    resetSignal();
    return;
  }
  const std::size_t count = intervals_.size();
  if (intervals_.back() <= 50) {
    process(intervals_[count - 1], intervals_[count - 2], 51);
  } else {
    emit(ones_, 1);
  }
  if (intervals_.back() <= 50) emit(ones_, 1);
  auto bytes = overflow_ ? std::nullopt : bitsToBytes(bits_, true);
  resetSignal();
  if (!bytes || bytes->size() <= 9 || (*bytes)[0] != kReplyMarker) return;
  auto frame = acceptReply(*bytes, true);
  if (frame && frame->size() <= kMaxReplyFrame) {
    record({DecodeState::DecodeOk, std::move(*frame)});
  } else {
    record({DecodeState::DecodeErr, {}});
  }
}

std::optional<Bytes> FourKDemodulator::feed(std::span<const std::int16_t> samples) {
  if (samples.size() <= kMaxBufferSamples) {
    const long shift = slideWindow(window_, samples, kDemodWindow + kMaxBufferSamples);
    sums_.shift(shift);
    startPoint_ -= shift;
    crossing_ -= static_cast<double>(shift);
    for (std::size_t n = window_.size() - samples.size(); n < window_.size(); ++n) {
      const int interval = detect(n);
      if (flag_ == Flag::None) continue;
      if (interval != 0) arrive(interval);
      if (flag_ == Flag::SignalEnd) endSignal();
    }
  }
  // Once a buffer, the oldest entry of the frame list is handed over.
  if (frames_.empty()) {
    decode_ = DecodeState::Wait;
    threshold_ = kResetThreshold;
    return std::nullopt;
  }
  Entry entry = std::move(frames_.front());
  frames_.pop_front();
  frameBytes_ -= 3 + entry.bytes.size();
  decode_ = entry.state;
  if (entry.state != DecodeState::DecodeOk) return std::nullopt;
  return std::move(entry.bytes);
}

// ---- FSK coding ----

double FskDemodulator::meanAbsY(std::size_t n, std::size_t count) const {
  double sum = 0;
  for (std::size_t i = n + 1 - count; i <= n; ++i) sum += std::llabs(filtered_[i]);
  return sum / static_cast<double>(count);
}

void FskDemodulator::detect(std::size_t n) {
  const long at = static_cast<long>(n);
  const double m21 = static_cast<double>(filtered21_) / 21;
  quietest_.add(filteredLevel_ / static_cast<double>(kDemodWindow));
  if (state_ == 2 && m21 > kRiseFactor * level_) {
    // The "signal" was the line's noise: dropped, and this is a new start.
    decisions_.clear();
    overflow_ = false;
    flag_ = Flag::None;
    decode_ = DecodeState::Wait;
    state_ = 1;
    startPoint_ = at;
    return;
  }
  const double quiet = std::max(kThreshold, state_ == 2 ? squelch_ : kSquelchFactor * quietest_.value());
  switch (state_) {
    case 0:
      if (static_cast<double>(std::llabs(filtered_[n])) >= quiet && m21 >= quiet) {
        state_ = 1;
        startPoint_ = at;
      }
      return;
    case 1:
    case 3:
      if (at < startPoint_ + 70) return;
      if (meanAbsY(n, 71) < quiet) {
        state_ = 0;
      } else {
        state_ = state_ == 1 ? 3 : 4;
        startPoint_ = at;
      }
      return;
    case 4: {
      if (at < startPoint_ + static_cast<long>(kMeasureSpan)) return;
      // One measurement over the last 54 values (those since the start
      // point), all inside the window: the new average, and the values on
      // either side of the old one. A signal that does not show both tones
      // then is no answer: the detector starts over rather than wait on.
      double sum = 0;
      for (std::size_t i = n - kMeasureSpan; i <= n; ++i) {
        const double y = static_cast<double>(filtered_[i]);
        sum += y;
        if (y > average_) ++above_;
        if (y < average_) ++below_;
      }
      average_ = sum / static_cast<double>(kMeasureSpan);
      if (above_ > 4 && below_ > 4) {
        state_ = 2;
        flag_ = Flag::SignalStart;
        squelch_ = kSquelchFactor * quietest_.value();
        level_ = m21;
      } else {
        state_ = 0;
      }
      return;
    }
    case 2:
      if (static_cast<double>(std::llabs(filtered_[n])) < quiet && m21 < quiet) {
        state_ = 0;
        flag_ = Flag::SignalEnd;
      }
      return;
  }
}

std::optional<std::vector<std::uint8_t>> FskDemodulator::decisionsToBits(std::span<const std::uint8_t> decisions,
                                                                         std::size_t wholeBitRun) {
  std::vector<std::uint8_t> bits;
  const std::size_t limit = decisions.size() / 6;
  // The preamble's alternating bits: the runs of about one bit's length
  // after the first (which counts from where the signal was found), by
  // tone. Together they measure the bit's length; apart, how many decisions
  // of each bit the filter's lag and ripple give to the other tone.
  double sums[2] = {0, 0};
  int counts[2] = {0, 0};
  for (std::size_t i = 0, runs = 0; i < decisions.size(); ++runs) {
    std::size_t j = i;
    while (j < decisions.size() && decisions[j] == decisions[i]) ++j;
    const double run = static_cast<double>(j - i);
    if (runs > 0) {
      if (run < 0.5 * kSamplesPerBit || run > 1.5 * kSamplesPerBit) break;
      sums[decisions[i] ? 1 : 0] += run;
      ++counts[decisions[i] ? 1 : 0];
    }
    i = j;
  }
  double bit = kSamplesPerBit;
  double shift[2] = {0, 0};
  const int pairs = std::min(counts[0], counts[1]);
  if (pairs > 0) {
    const double zeros = sums[0] / counts[0];
    const double ones = sums[1] / counts[1];
    if (auto measured = measuredBit((zeros + ones) / 2, 2 * pairs, kSamplesPerBit)) {
      bit = *measured;
      // What a 1 loses to the 0s around it (or gains, when negative).
      const double lost = std::clamp((zeros - ones) / 2, -bit / 3, bit / 3);
      shift[0] = -lost;
      shift[1] = lost;
    }
  }
  std::size_t carried = 0;
  for (std::size_t i = 0; i < decisions.size();) {
    std::size_t j = i;
    while (j < decisions.size() && decisions[j] == decisions[i]) ++j;
    const std::size_t run = carried + (j - i);
    int count = runBits(static_cast<double>(run) + shift[decisions[i] ? 1 : 0], bit);
    if (count == 0 && wholeBitRun > 0 && j - i >= wholeBitRun) count = 1;
    if (count == 0) {
      carried = run;
    } else {
      carried = 0;
      for (int k = 0; k < count && bits.size() < limit; ++k) {
        if (bits.size() >= kMaxFskBits) return std::nullopt;
        bits.push_back(decisions[i]);
      }
    }
    i = j;
  }
  return bits;
}

std::vector<std::uint8_t> FskDemodulator::withoutGlitches(std::span<const std::uint8_t> decisions) {
  std::vector<std::uint8_t> out(decisions.begin(), decisions.end());
  for (std::size_t i = 2; i + 2 < decisions.size(); ++i) {
    const int ones = decisions[i - 2] + decisions[i - 1] + decisions[i] + decisions[i + 1] + decisions[i + 2];
    out[i] = ones >= 3 ? 1 : 0;
  }
  return out;
}

void FskDemodulator::endSignal() {
  flag_ = Flag::None;
  decisions_.push_back(0);
  // Runs that outlast the glitch filter are bits, short as the filter's
  // lag may have made them (a lone 0 among 1s above all).
  auto bits = overflow_ ? std::nullopt : decisionsToBits(withoutGlitches(decisions_), kGlitchSpan);
  auto bytes = bits ? bitsToBytes(*bits, false) : std::nullopt;
  decisions_.clear();
  overflow_ = false;
  decode_ = DecodeState::Wait;
  if (!bytes || bytes->size() * 2 <= 20) return;
  auto frame = acceptReply(*bytes);
  if (frame && frame->size() <= kMaxReplyFrame) {
    frame_ = std::move(*frame);
    decode_ = DecodeState::DecodeOk;
  } else {
    decode_ = DecodeState::DecodeErr;
  }
}

std::optional<Bytes> FskDemodulator::feed(std::span<const std::int16_t> samples) {
  if (samples.size() <= kMaxBufferSamples) {
    // The products and filtered values stand at the positions of their
    // samples.
    const long shift = slideWindow(window_, samples, kDemodWindow + kMaxBufferSamples);
    products_.erase(products_.begin(), products_.begin() + shift);
    filtered_.erase(filtered_.begin(), filtered_.begin() + shift);
    // The start point counts from the window's start and is only compared
    // with, never read through: a stage that began before the window ends
    // at the first new sample (at position 80 or later) whether its start
    // lies 1 or 1000 samples before the window, so it rests at 0 rather
    // than drifting further back with every buffer of an idle line.
    startPoint_ = std::max(startPoint_ - shift, 0L);
    for (std::size_t n = window_.size() - samples.size(); n < window_.size(); ++n) {
      // The filter runs on every sample, so that the next buffer's filter
      // starts from real values.
      products_.push_back(static_cast<double>(window_[n]) * window_[n - 4]);
      const double* p = products_.data();
      filtered_.push_back(static_cast<std::int64_t>(0.0255299887121979 * p[n - 4] + 0.172189820939763 * p[n - 3] +
                                                    0.2999999999 * p[n - 2] + 0.172189820939763 * p[n - 1] +
                                                    0.0255299889121979));
      filteredLevel_ += static_cast<double>(std::llabs(filtered_[n]) - std::llabs(filtered_[n - kDemodWindow]));
      filtered21_ += std::llabs(filtered_[n]) - std::llabs(filtered_[n - 21]);
      if (decode_ == DecodeState::DecodeOk) continue;
      // The decision reads the filtered product over the last 4 samples: the
      // filter leaves a ripple of twice the tone, and noise, that a single
      // value follows.
      const double recent = static_cast<double>(filtered_[n] + filtered_[n - 1] + filtered_[n - 2] + filtered_[n - 3]) / 4;
      const std::uint8_t decision = average_ >= recent ? 1 : 0;
      detect(n);
      if (flag_ == Flag::SignalStart) {
        decode_ = DecodeState::Decoding;
        if (decisions_.size() >= kMaxIntervals) {
          overflow_ = true;
        } else {
          decisions_.push_back(decision);
        }
      } else if (flag_ == Flag::SignalEnd) {
        endSignal();
      }
    }
  }
  if (decode_ != DecodeState::DecodeOk) return std::nullopt;
  decode_ = DecodeState::Wait;
  return std::move(frame_);
}

}  // namespace tavro
