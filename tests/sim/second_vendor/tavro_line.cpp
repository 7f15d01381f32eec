/*
 * Holds both ends of a modem for framed bytes. The listener turns samples into tone decisions,
 * decisions into bits and bits into a frame; the reply signal lays out the bits of an answer in
 * its constructor and then gives the waveform's value at any instant. Both work from the tone
 * table in phoneTones(). The listener keeps its correlator state from call to call, so samples
 * must come in order, with the gap flag set where they do not follow on.
 */
#include "tests/sim/second_vendor/tavro_line.h"

#include <cmath>
#include <numbers>

namespace sim {

namespace {

constexpr double kTavroSimLoudLevel = 1500;  // mean |sample| over a bit: a signal

// Turns a sample back by the tone's phase at index k, so that the products of a matching tone add
// up instead of cancelling. Only the fraction of a turn counts: 1000 Hz at a rate of 48000 and k =
// 72 is 1.5 turns, taken as 0.5, which keeps the angle small however long the listening lasts.
std::complex<double> tavroRotation(double frequency, double rate, std::int64_t k) {
  const double turns = std::fmod(frequency * static_cast<double>(k) / rate, 1.0);
  return std::polar(1.0, -2 * std::numbers::pi * turns);
}

}  // namespace

TavroTones phoneTones(TavroCoding coding) {
  switch (coding) {
    case TavroCoding::Default:
      return {1000, 1000, 2000, false};
    case TavroCoding::FourK:
      return {4000, 4000, 8000, false};
    case TavroCoding::Fsk:
      return {1200, 1200, 2200, true};
  }
  return {};
}

TavroTones readerTones(TavroCoding coding) { return phoneTones(coding); }

const char* codingName(TavroCoding coding) {
  switch (coding) {
    case TavroCoding::Default:
      return "default";
    case TavroCoding::FourK:
      return "4k";
    case TavroCoding::Fsk:
      return "FSK";
  }
  return "?";
}

// ---- Hearing ----

TavroToneListener::TavroToneListener(double sampleRate, TavroTones tones)
    : rate_(sampleRate), tones_(tones), window_(static_cast<int>(std::lround(sampleRate / tones.baud))) {
  reset();
}

// Terms and sums are cleared together, because listen() subtracts a slot's old term from its sum;
// clearing one alone would leave a lasting error. heard_ runs on, as any slot may come first once
// all are zero.
void TavroToneListener::reset() {
  recent_.assign(static_cast<std::size_t>(window_), 0);
  markTerms_.assign(static_cast<std::size_t>(window_), {});
  spaceTerms_.assign(static_cast<std::size_t>(window_), {});
  markSum_ = spaceSum_ = {};
  loudSum_ = 0;
  decisions_.clear();
  quiet_ = 0;
}

std::optional<platform::bytes::Bytes> TavroToneListener::listen(std::span<const std::int16_t> samples,
                                                                bool gapBefore) {
  if (gapBefore) reset();
  for (std::int16_t x : samples) {
    const auto slot = static_cast<std::size_t>(heard_ % window_);
    const std::complex<double> mark = static_cast<double>(x) * tavroRotation(tones_.mark, rate_, heard_);
    const std::complex<double> space = static_cast<double>(x) * tavroRotation(tones_.space, rate_, heard_);
    markSum_ += mark - markTerms_[slot];
    spaceSum_ += space - spaceTerms_[slot];
    markTerms_[slot] = mark;
    spaceTerms_[slot] = space;
    loudSum_ += std::abs(x) - std::abs(recent_[slot]);
    recent_[slot] = x;
    ++heard_;
    if (loudSum_ / window_ > kTavroSimLoudLevel) {
      lastLoud_ = heard_;
      quiet_ = 0;
      decisions_.push_back(std::abs(markSum_) > std::abs(spaceSum_) ? 1 : 0);
    } else if (++quiet_ > 2 * window_) {
      // The signal ended: whatever it was, the next one starts afresh.
      decisions_.clear();
    }
  }
  if (decisions_.empty()) return std::nullopt;
  auto frame = frameSoFar();
  // What follows a frame (its last idle bits) starts afresh.
  if (frame) decisions_.clear();
  return frame;
}

std::optional<platform::bytes::Bytes> TavroToneListener::frameSoFar() const {
  const double perBit = rate_ / tones_.baud;
  std::vector<std::uint8_t> bits;
  for (std::size_t i = 0; i < decisions_.size();) {
    std::size_t j = i;
    while (j < decisions_.size() && decisions_[j] == decisions_[i]) ++j;
    // A run is rounded to whole bits. At a rate of 48000 and 1200 baud a bit is 40 samples, so 118
    // equal decisions make 3 bits and a flicker of 15 makes none.
    const auto count = static_cast<int>(std::lround(static_cast<double>(j - i) / perBit));
    bits.insert(bits.end(), static_cast<std::size_t>(std::max(count, 0)), decisions_[i]);
    i = j;
  }
  // A frame starts after idle 1s; the first start that reads as an 'M'
  // frame whole is taken (bits before it may be the rest of a frame cut
  // short).
  int ones = 0;
  for (std::size_t start = 0; start < bits.size(); ++start) {
    // Ten 1s in a row cannot occur inside framed bytes: even 0xFF gives only eight data bits and a
    // stop bit before the next 0.
    if (bits[start] != 0 || ones < 10) {
      ones = bits[start] ? ones + 1 : 0;
      continue;
    }
    ones = 0;
    platform::bytes::Bytes bytes;
    std::size_t at = start;
    while (at + 9 < bits.size() && bits[at] == 0 && bits[at + 9] == 1) {
      std::uint8_t byte = 0;
      for (int b = 0; b < 8; ++b) byte |= static_cast<std::uint8_t>(bits[at + 1 + b] << b);
      bytes.push_back(byte);
      at += 10;
    }
    if (bytes.size() < 3 || bytes[0] != 0x4D) continue;
    // Marker, two length bytes (high byte first), payload and check byte: a length of 00 02 makes
    // 6 bytes. The check byte's value is not looked at here.
    const std::size_t total = 3 + (std::size_t{bytes[1]} << 8 | bytes[2]) + 1;
    if (bytes.size() < total) continue;
    bytes.resize(total);
    return bytes;
  }
  return std::nullopt;
}

// ---- Speaking ----

TavroReplySignal::TavroReplySignal(const platform::bytes::Bytes& bytes, TavroCoding coding, double start,
                                   const TavroReplyOptions& options)
    : tones_(readerTones(coding)),
      start_(start),
      bitSeconds_(1.0 / tones_.baud),
      rate_(1 + options.drift),
      amplitude_(32767 * options.level),
      byteCount_(bytes.size()) {
  switch (coding) {
    case TavroCoding::Default:
      bits_.assign(32, 1);
      break;
    case TavroCoding::FourK:
      bits_.assign(40, 1);
      break;
    case TavroCoding::Fsk:
      for (int i = 0; i < 24; ++i) {
        bits_.push_back(0);
        bits_.push_back(1);
      }
      bits_.insert(bits_.end(), 24, 1);
      break;
  }
  preambleBits_ = static_cast<int>(bits_.size());
  for (std::uint8_t byte : bytes) {
    bits_.push_back(0);
    for (int b = 0; b < 8; ++b) bits_.push_back((byte >> b) & 1);
    bits_.push_back(1);
  }
  bits_.insert(bits_.end(), 4, 1);
  phases_.reserve(bits_.size() + 1);
  double phase = 0;
  for (std::uint8_t bit : bits_) {
    phases_.push_back(phase);
    // Each bit starts at the phase where the last one ended, so the tone does not jump. In FSK a 0
    // bit lasts 2200 / 1200 = 1.83 turns, and the next bit starts 0.83 of a turn in.
    phase = std::fmod(phase + 2 * std::numbers::pi * (bit ? tones_.mark : tones_.space) * bitSeconds_,
                      2 * std::numbers::pi);
  }
}

double TavroReplySignal::end() const { return start_ + static_cast<double>(bits_.size()) * bitSeconds_ / rate_; }

double TavroReplySignal::byteEnd(std::size_t count) const {
  // A byte takes ten bits with its start and stop bits. In the default coding without drift,
  // byteEnd(2) is (32 + 20) / 1000 = 0.052 s after the start.
  return start_ + static_cast<double>(static_cast<std::size_t>(preambleBits_) + 10 * count) * bitSeconds_ / rate_;
}

double TavroReplySignal::at(double t) const {
  if (t < start_) return 0;
  // The reader's own time: a fast clock plays its bits and tones faster.
  const double since = (t - start_) * rate_;
  const auto k = static_cast<std::size_t>(since / bitSeconds_);
  if (k >= bits_.size()) return 0;
  const double frequency = bits_[k] ? tones_.mark : tones_.space;
  const double phase = phases_[k] + 2 * std::numbers::pi * frequency * (since - static_cast<double>(k) * bitSeconds_);
  const double s = std::sin(phase);
  return amplitude_ * (tones_.sine ? s : (s >= 0 ? 1.0 : -1.0));
}

}  // namespace sim
