/*
 * Turns a stream of 16-bit samples into frames of bytes and steady tones, keeping its state
 * between calls so that a signal may be cut anywhere. In Manchester mode it times the sign
 * changes, and their spacing moves it from hunting through preamble to data; in symbol mode it
 * compares the signs within groups of four samples. Both paths share bit() and endOfSignal(), and
 * a frame is handed over only once its signal ends.
 */
#include "tests/sim/first_vendor/phone_signal_listener.h"

#include <cmath>
#include <cstdlib>

namespace sim {

PhoneSignalListener::PhoneSignalListener(double bitRate)
    : bitRate_(bitRate), bitSamples_(kSampleRate / bitRate), symbols_(std::abs(bitRate - 11025) < 1) {}

void PhoneSignalListener::listen(std::span<const std::int16_t> samples, Heard& heard) {
  for (std::int16_t x : samples) {
    if (symbols_) {
      symbolSample(x, heard);
    } else {
      manchesterSample(x, heard);
    }
    ++at_;
  }
}

// ---- Manchester ----

void PhoneSignalListener::manchesterSample(std::int16_t x, Heard& heard) {
  if (std::abs(static_cast<int>(x)) <= kQuietLevel) {
    // Two bit periods without signal end whatever was heard.
    if (++quiet_ == static_cast<std::int64_t>(2 * bitSamples_) + 2) endOfSignal(heard);
    return;
  }
  quiet_ = 0;
  const int direction = x > 0 ? 1 : -1;
  // Quiet samples leave level_ alone, so a slow crossing of the quiet band still gives one edge,
  // timed at the first loud sample beyond it.
  if (level_ != 0 && direction != level_) edge(direction, heard);
  level_ = direction;
}

void PhoneSignalListener::edge(int direction, Heard& heard) {
  const std::int64_t previous = lastEdge_;
  lastEdge_ = at_;
  if (previous < 0) return;
  const double interval = static_cast<double>(at_ - previous);
  const double half = bitSamples_ / 2;
  // At 4000 bit/s a bit lasts 11.025 samples: 3 to 8 samples count as half a bit, 9 to 13 as a
  // whole one, anything else as neither.
  const bool isShort = std::abs(interval - half) <= half / 2;
  const bool isLong = !isShort && std::abs(interval - bitSamples_) <= bitSamples_ / 4;
  switch (mode_) {
    case Mode::Hunting:
      if (isShort) {
        flushTone(heard);
        if (++shortRun_ >= kPreambleEdges) mode_ = Mode::Preamble;
      } else {
        shortRun_ = 0;
        noteTone(interval, heard);
      }
      return;
    case Mode::Preamble:
      if (isShort) return;
      if (isLong && direction > 0) {
        // The middle of the marker's 1 bit: the frame's bytes follow.
        mode_ = Mode::Data;
        // This edge is a bit's middle, so the next middle is either one long interval away or two
        // short ones.
        afterShort_ = false;
        bytes_.clear();
        bits_ = 0;
        return;
      }
      mode_ = Mode::Hunting;
      shortRun_ = 0;
      return;
    case Mode::Data:
      if (isShort && !afterShort_) {
        afterShort_ = true;  // the edge between two equal bits
        return;
      }
      if ((isShort && afterShort_) || (isLong && !afterShort_)) {
        afterShort_ = false;
        bit(direction > 0 ? 1 : 0);
        return;
      }
      endOfSignal(heard);
      return;
  }
}

// ---- 11025 bit/s symbols ----

void PhoneSignalListener::symbolSample(std::int16_t x, Heard& heard) {
  const bool quiet = std::abs(static_cast<int>(x)) <= kQuietLevel;
  if (symbolPhase_ < 0) {
    if (quiet) return;
    // The first sound is the second frame of the first symbol.
    symbol_[0] = 0;
    symbolPhase_ = 1;
    previousBit_ = 0;
    zeroBits_ = 0;
    mode_ = Mode::Hunting;
  }
  symbol_[symbolPhase_++] = x;
  if (symbolPhase_ < 4) return;
  symbolPhase_ = 0;
  const int second = symbol_[1];
  const int fourth = symbol_[3];
  if (std::abs(second) <= kQuietLevel && std::abs(fourth) <= kQuietLevel) {
    endOfSignal(heard);
    symbolPhase_ = -1;
    return;
  }
  // A full cycle (its halves of opposite sign) repeats the bit.
  const bool fullCycle = (second > 0) != (fourth > 0);
  const int value = fullCycle ? previousBit_ : 1 - previousBit_;
  previousBit_ = value;
  if (mode_ == Mode::Data) {
    bit(value);
  } else if (value == 0) {
    ++zeroBits_;
  } else if (zeroBits_ >= 8) {
    // The 1 that follows at least eight zeros is the marker and is not stored; an earlier 1
    // restarts the count.
    mode_ = Mode::Data;
    bytes_.clear();
    bits_ = 0;
  } else {
    zeroBits_ = 0;
  }
}

// ---- Common ----

void PhoneSignalListener::bit(int value) {
  // Eight shifts push out whatever byte_ held before, so only bits_ needs resetting. A last byte
  // short of eight bits is dropped.
  byte_ = static_cast<std::uint8_t>((byte_ << 1) | value);
  if (++bits_ == 8) {
    bytes_.push_back(byte_);
    bits_ = 0;
  }
}

void PhoneSignalListener::endOfSignal(Heard& heard) {
  if (mode_ == Mode::Data && !bytes_.empty()) heard.frames.push_back(bytes_);
  flushTone(heard);
  bytes_.clear();
  bits_ = 0;
  mode_ = Mode::Hunting;
  shortRun_ = 0;
  level_ = 0;
  lastEdge_ = -1;
}

void PhoneSignalListener::noteTone(double interval, Heard& heard) {
  if (toneEdges_ > 0 && std::abs(interval - toneIntervals_ / toneEdges_) > 2) flushTone(heard);
  toneIntervals_ += interval;
  ++toneEdges_;
}

void PhoneSignalListener::flushTone(Heard& heard) {
  if (toneEdges_ >= 8) {
    // An interval is half a cycle, so a mean of 22.05 samples gives 1000 Hz.
    const double mean = toneIntervals_ / toneEdges_;
    heard.tones.push_back({kSampleRate / (2 * mean), toneIntervals_ / kSampleRate});
  }
  toneIntervals_ = 0;
  toneEdges_ = 0;
}

}  // namespace sim
