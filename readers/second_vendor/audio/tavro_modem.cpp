/*
 * Builds request frames from command text and turns frames into 16-bit samples. requestFrame lays
 * out the bytes; modulate sends them bit by bit through bit(), which makes all samples but the
 * silent lead-in. The sample fraction and the phase in Modulator outlive each bit and each frame,
 * so the frames of one stream must go through the same object in sending order.
 */
#include "readers/second_vendor/audio/tavro_modem.h"

#include <algorithm>
#include <cmath>


namespace tavro {

namespace {

constexpr double kTavroTwoPi = 6.2831853;
constexpr std::size_t kTavroMacWorkArea = 2000;
constexpr std::uint8_t kTavroMacKey[8] = {0x6b, 0x81, 0xe3, 0xf4, 0x7a, 0x09, 0xc2, 0x5e};
constexpr int kTavroLeadIn = 64;

// Commands of these lengths get four zero bytes in the default and FSK codings.
bool padded(std::size_t n, Coding coding) { return coding != Coding::FourK && n >= 248 && n <= 251; }

}  // namespace

// Each limit follows from the 64,000 samples: a default bit is 16 samples, so 64 + 103 x 16 + 389
// bytes x 160 = 63,952, and one byte more would not fit.
std::size_t maxFrameBytes(Coding coding) {
  switch (coding) {
    case Coding::Default:
      return 389;
    case Coding::FourK:
      return 788;
    case Coding::Fsk:
      return 439;
  }
  return 0;
}

double transmitRate(Coding coding) { return coding == Coding::FourK ? 32000 : 16000; }

double receiveRate(Coding coding) { return coding == Coding::FourK ? 32000 : 8000; }

double baudRate(Coding coding) {
  switch (coding) {
    case Coding::Default:
      return 1000;
    case Coding::FourK:
      return 4000;
    case Coding::Fsk:
      return 1200;
  }
  return 0;
}

Bytes requestFrame(std::string_view commandHex, Coding coding) {
  Bytes payload = hexToBytes(commandHex);
  if (padded(payload.size(), coding)) payload.insert(payload.end(), 4, 0x00);
  const std::size_t n = payload.size();
  Bytes frame;
  frame.reserve(n + 8);
  frame.push_back(0x4D);
  if (coding == Coding::Fsk) {
    // The length counts the 4 MAC bytes as well: a 250-byte command is padded to 254 and announces
    // 258, sent as 01 02.
    frame.push_back(static_cast<std::uint8_t>((n + 4) >> 8));
    frame.push_back(static_cast<std::uint8_t>(n + 4));
  } else if (coding == Coding::FourK) {
    frame.push_back(static_cast<std::uint8_t>(commandHex.size() / 512));
    frame.push_back(static_cast<std::uint8_t>(n));
  } else {
    frame.push_back(static_cast<std::uint8_t>(n >> 8));
    frame.push_back(static_cast<std::uint8_t>(n));
  }
  frame.insert(frame.end(), payload.begin(), payload.end());
  if (coding == Coding::Fsk) {
    const auto mac = frameMac(payload);
    frame.insert(frame.end(), mac.begin(), mac.end());
  }
  std::uint8_t check = 0;
  for (std::uint8_t b : frame) check ^= b;
  frame.push_back(check);
  return frame;
}

std::array<std::uint8_t, 4> frameMac(ByteView payload) {
  std::uint8_t fold[8] = {};
  const std::size_t n = std::min(payload.size(), kTavroMacWorkArea);
  // Bytes 8 apart are XORed together, so a last block of fewer than 8 bytes counts as if filled up
  // with zeros.
  for (std::size_t i = 0; i < n; ++i) fold[i % 8] ^= payload[i];
  auto cipher = platform::bytes::desEncrypt(kTavroMacKey, fold);
  std::array<std::uint8_t, 4> mac{};
  if (cipher && cipher->size() >= 4) std::copy_n(cipher->begin(), 4, mac.begin());
  return mac;
}

// The 0.01 puts the square wave's samples just before the sine's zero crossings, where the sign is
// certain; on a crossing, rounding would choose it.
Modulator::Modulator(Coding coding) : coding_(coding), carried_(coding == Coding::Fsk ? 0.0 : 0.01) {}

void Modulator::bit(int value, std::vector<std::int16_t>& out) {
  const double rate = transmitRate(coding_);
  const double step = rate / baudRate(coding_);
  double tone;
  switch (coding_) {
    case Coding::Default:
      tone = value ? 1000 : 2000;
      break;
    case Coding::FourK:
      tone = value ? 4000 : 8000;
      break;
    default:
      tone = value ? 1200 : 2200;
      break;
  }
  // An FSK bit is 13.33 samples long, so a bit takes 13 and the carried fraction adds a 14th about
  // every third bit.
  const int samples = static_cast<int>(carried_ + step);
  const double next = carried_ + step - samples;
  const double w = kTavroTwoPi * tone / rate;
  for (int k = 0; k < samples; ++k) {
    // The first sample lies only the rest of a sample period past the bit's boundary; the step
    // after the loop takes the phase on to the next boundary, so the tone changes without a jump.
    phase_ += k == 0 ? w * (1 - carried_) : w;
    const double s = std::sin(phase_) * 32760;
    if (coding_ == Coding::Fsk) {
      out.push_back(static_cast<std::int16_t>(static_cast<int>(s)));
    } else {
      out.push_back(static_cast<int>(s) > 0 ? 32767 : -32767);
    }
  }
  phase_ += w * next;
  carried_ = next;
}

std::optional<std::vector<std::int16_t>> Modulator::modulate(ByteView frame) {
  // Refused before any bit is made, so the carried fraction and the phase stay as they were.
  if (frame.size() > maxFrameBytes(coding_)) return std::nullopt;
  std::vector<std::int16_t> out;
  out.reserve(kCodingBufferSamples);
  if (coding_ == Coding::Fsk) {
    for (int i = 0; i < 160; ++i) {
      bit(0, out);
      bit(1, out);
    }
    for (int i = 0; i < 80; ++i) bit(1, out);
  } else {
    out.assign(kTavroLeadIn, 0);
    for (int i = 0; i < 100; ++i) bit(1, out);
  }
  for (std::uint8_t byte : frame) {
    bit(0, out);
    for (int b = 0; b < 8; ++b) bit((byte >> b) & 1, out);
    bit(1, out);
  }
  for (int i = 0; i < 3; ++i) bit(1, out);
  return out;
}

}  // namespace tavro
