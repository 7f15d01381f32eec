// The demodulators on a line that is never quiet: the simulated reader's
// answers, one after another, with white noise on every sample (between the
// answers too) and the reader's clock running fast or slow.
#include "readers/second_vendor/audio/tavro_demodulators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/readers/second_vendor/audio/tavro_test_support.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/sim/second_vendor/tavro_line.h"

namespace {

using tavro::Bytes;

constexpr int kNoiseFrames = 100;
constexpr double kNoiseSnrDb = 15;
constexpr double kNoiseGap = 0.1;  // seconds of the line's noise alone before and after an answer

// Gaussian noise of a fixed seed, the same with every standard library:
// Box-Muller over the engine's raw 32-bit draws.
class LineNoise {
 public:
  LineNoise(std::uint32_t seed, double sigma) : engine_(seed), sigma_(sigma) {}
  double next() {
    if (spare_) {
      const double value = *spare_;
      spare_.reset();
      return value;
    }
    const double u1 = (static_cast<double>(engine_()) + 1.0) / 4294967296.0;
    const double u2 = static_cast<double>(engine_()) / 4294967296.0;
    const double r = sigma_ * std::sqrt(-2.0 * std::log(u1));
    spare_ = r * std::sin(2 * std::numbers::pi * u2);
    return r * std::cos(2 * std::numbers::pi * u2);
  }

 private:
  std::mt19937 engine_;
  double sigma_;
  std::optional<double> spare_;
};

// One capture after another, each from the start of a recorder's buffer:
// a quiet moment (the line's noise alone), the reader's answer of 20
// random data bytes (a 30-byte frame) from its own modem, a quiet moment.
// The noise runs on from one capture to the next, at `kNoiseSnrDb` below
// the answers' level, on every sample.
struct NoisyLine {
  std::vector<Bytes> answers;
  std::vector<std::vector<std::int16_t>> captures;
};

NoisyLine noisyLine(sim::TavroCoding coding, double rate, double drift, int frames, std::uint32_t seed) {
  std::mt19937 random(seed);
  sim::TavroReplyOptions options;
  options.drift = drift;
  NoisyLine line;
  std::optional<LineNoise> noise;
  for (int k = 0; k < frames; ++k) {
    Bytes data(20);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    line.answers.push_back(sim::TavroAudioReader::replyFrame(0x0002, 0x93, 0x00, data));
    const sim::TavroReplySignal answer(line.answers.back(), coding, kNoiseGap, options);
    if (!noise) noise.emplace(seed ^ 0x9E3779B9u, answer.rms() / std::pow(10.0, kNoiseSnrDb / 20));
    std::vector<std::int16_t> capture(static_cast<std::size_t>((answer.end() + kNoiseGap) * rate));
    for (std::size_t i = 0; i < capture.size(); ++i) {
      const double value = answer.at(static_cast<double>(i) / rate) + noise->next();
      capture[i] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
    }
    line.captures.push_back(std::move(capture));
  }
  return line;
}

struct NoiseCase {
  const char* name;
  sim::TavroCoding coding;
  double rate;
  std::size_t buffer;  // the recorder's 0.2 s
};

const NoiseCase kNoiseCases[] = {
    {"default", sim::TavroCoding::Default, 8000, 1600},
    {"4k", sim::TavroCoding::FourK, 32000, 6400},
    {"FSK", sim::TavroCoding::Fsk, 8000, 1600},
};

template <class Demodulator>
void expectEveryAnswer(const NoiseCase& c, double drift, std::uint32_t seed) {
  SCOPED_TRACE(std::string(c.name) + (drift > 0 ? " fast" : " slow"));
  const NoisyLine line = noisyLine(c.coding, c.rate, drift, kNoiseFrames, seed);
  // One demodulator hears them all, as the phone's does.
  Demodulator demodulator;
  std::vector<int> lost;
  for (std::size_t k = 0; k < line.captures.size(); ++k) {
    const std::vector<Bytes> heard = tavro_test::demodulate(demodulator, line.captures[k], c.buffer);
    if (heard != std::vector<Bytes>{line.answers[k]}) lost.push_back(static_cast<int>(k));
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << line.answers.size() << " answers not heard as sent, the first "
                            << (lost.empty() ? -1 : lost.front());
}

TEST(TavroLineNoiseTest, EveryAnswerComesThroughAtFifteenDecibelsAndTwoPercentDrift) {
  for (double drift : {0.02, -0.02}) {
    expectEveryAnswer<tavro::DefaultDemodulator>(kNoiseCases[0], drift, 21);
    expectEveryAnswer<tavro::FourKDemodulator>(kNoiseCases[1], drift, 22);
    expectEveryAnswer<tavro::FskDemodulator>(kNoiseCases[2], drift, 23);
  }
}

}  // namespace
