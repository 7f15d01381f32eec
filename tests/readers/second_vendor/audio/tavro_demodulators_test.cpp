// The three demodulators on the reader's answers as the phone captures them.
#include "readers/second_vendor/audio/tavro_demodulators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "tests/readers/second_vendor/audio/tavro_test_support.h"

namespace {

using tavro::Bytes;
using tavro_test::capturedAnswer;
using tavro_test::demodulate;
using tavro_test::replyFrame;

// A square tone of `frequency` at 8 kHz, `seconds` long.
std::vector<std::int16_t> squareTone(double frequency, double seconds, double rate = 8000) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = std::sin(2 * M_PI * frequency * (static_cast<double>(i) + 0.5) / rate) >= 0 ? 16000 : -16000;
  }
  return out;
}

TEST(TavroDemodulatorTest, EachCodingGivesBackTheReadersAnswer) {
  const Bytes answer = replyFrame(0x0002, 0x80, 0x00, tavro_test::hx("88 00 00 12 34 56 78 90 54 56 17 20 15 02 09 00 00 42"));
  {
    tavro::DefaultDemodulator d;
    EXPECT_EQ(demodulate(d, capturedAnswer(answer, sim::TavroCoding::Default, 8000), 1600), std::vector<Bytes>{answer});
  }
  {
    tavro::FourKDemodulator d;
    EXPECT_EQ(demodulate(d, capturedAnswer(answer, sim::TavroCoding::FourK, 32000), 6400), std::vector<Bytes>{answer});
  }
  {
    tavro::FskDemodulator d;
    EXPECT_EQ(demodulate(d, capturedAnswer(answer, sim::TavroCoding::Fsk, 8000), 1600), std::vector<Bytes>{answer});
  }
}

TEST(TavroDemodulatorTest, ToneIntervalsAndTheirBits) {
  // 1000 Hz at 8 kHz crosses zero every 4 samples, 2000 Hz every 2.
  struct Case {
    double frequency;
    int interval;
  } cases[] = {{1000, 4}, {2000, 2}};
  for (const auto& c : cases) {
    tavro::DefaultDemodulator d;
    const auto tone = squareTone(c.frequency, 0.1);
    d.feed(tone);
    ASSERT_GT(d.intervals().size(), 100u) << c.frequency;
    // The first interval counts from where the signal was found.
    for (std::size_t i = 1; i < d.intervals().size(); ++i) ASSERT_EQ(d.intervals()[i], c.interval) << c.frequency;
  }
  // 16 long intervals are a run of 64 samples: 8 one bits.
  const std::vector<std::int8_t> sixteen(16, 4);
  EXPECT_EQ(tavro::DefaultDemodulator::intervalsToBits(sixteen), std::vector<std::uint8_t>(8, 1));
  // Short after long: the ones, then the zeros (2 + 2 + 2 + 2 + 4: 12
  // samples, rounded to 2 bits, the last long one ending them).
  const std::vector<std::int8_t> mixed = {4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 4, 4};
  EXPECT_EQ(tavro::DefaultDemodulator::intervalsToBits(mixed),
            (std::vector<std::uint8_t>{1, 1, 0, 0, 1}));
}

TEST(TavroDemodulatorTest, ASignalOfThreeIntervalsIsIgnoredAndResetsTheThreshold) {
  tavro::DefaultDemodulator d;
  // A real answer first adapts the threshold to its level.
  const Bytes answer = replyFrame(0x0009, 0x07, 0x00, {});
  EXPECT_EQ(demodulate(d, capturedAnswer(answer, sim::TavroCoding::Default, 8000), 1600).size(), 1u);
  EXPECT_GT(d.threshold(), tavro::DefaultDemodulator::kResetThreshold);
  // Bursts of a 1000 Hz tone of growing length, fed a sample at a time:
  // the one that yields exactly 3 intervals ends in a reset.
  bool seen = false;
  for (int length = 20; length < 60 && !seen; ++length) {
    auto burst = squareTone(1000, length / 8000.0);
    burst.resize(burst.size() + 100, 0);
    std::size_t most = 0;
    for (std::int16_t x : burst) {
      EXPECT_FALSE(d.feed(std::span<const std::int16_t>(&x, 1)));
      most = std::max(most, d.intervals().size());
    }
    if (most == 3) {
      seen = true;
      EXPECT_TRUE(d.intervals().empty());
      EXPECT_EQ(d.threshold(), tavro::DefaultDemodulator::kResetThreshold);
      EXPECT_EQ(d.decodeState(), tavro::DecodeState::Wait);
    }
  }
  EXPECT_TRUE(seen) << "no burst gave 3 intervals";
}

TEST(TavroDemodulatorTest, WhereTheMarkerMustStand) {
  const Bytes answer = replyFrame(0x0009, 0x07, 0x00, tavro_test::hx("01 02 03 04"));
  Bytes led = tavro_test::hx("11 22");
  led.insert(led.end(), answer.begin(), answer.end());
  // The default and FSK codings try the first 'm' anywhere.
  tavro::DefaultDemodulator d;
  EXPECT_EQ(demodulate(d, capturedAnswer(led, sim::TavroCoding::Default, 8000), 1600), std::vector<Bytes>{answer});
  tavro::FskDemodulator f;
  EXPECT_EQ(demodulate(f, capturedAnswer(led, sim::TavroCoding::Fsk, 8000), 1600), std::vector<Bytes>{answer});
  // The 4k coding's bytes must start with it.
  tavro::FourKDemodulator k;
  EXPECT_TRUE(demodulate(k, capturedAnswer(led, sim::TavroCoding::FourK, 32000), 6400).empty());
  EXPECT_EQ(k.decodeState(), tavro::DecodeState::Wait);
  Bytes wrongCheck = answer;
  wrongCheck.back() ^= 0x01;
  EXPECT_TRUE(demodulate(k, capturedAnswer(wrongCheck, sim::TavroCoding::FourK, 32000), 6400).empty());
}

TEST(TavroDemodulatorTest, FskRunsOfDecisions) {
  auto bits = [](std::vector<std::pair<int, std::uint8_t>> runs) {
    std::vector<std::uint8_t> decisions;
    for (auto [count, value] : runs) decisions.insert(decisions.end(), static_cast<std::size_t>(count), value);
    return tavro::FskDemodulator::decisionsToBits(decisions);
  };
  EXPECT_EQ(bits({{20, 1}}), std::vector<std::uint8_t>(3, 1)) << "20 decisions: 3.5 rounded down";
  // A run of 3 gives no bit and joins the next: 14 + 3 decisions are 3 bits,
  // 14 alone would be 2.
  EXPECT_EQ(bits({{20, 0}, {3, 1}, {14, 0}}), std::vector<std::uint8_t>(6, 0));
  EXPECT_EQ(bits({{20, 0}, {14, 0}}), std::vector<std::uint8_t>(5, 0));
  // At most one bit for each 6 decisions.
  EXPECT_EQ(bits({{7, 1}}), std::vector<std::uint8_t>(1, 1));
}

TEST(TavroDemodulatorTest, BytesFromBits) {
  // Idle 1s, a start bit, 0x6D least significant bit first, a stop bit.
  std::vector<std::uint8_t> bits = {1, 1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1};
  EXPECT_EQ(tavro::bitsToBytes(bits, false), Bytes{0x6D});
  // In the 4k coding a long idle drops what came before it.
  std::vector<std::uint8_t> twice = bits;
  twice.insert(twice.end(), 20, 1);
  twice.insert(twice.end(), bits.begin() + 3, bits.end());
  EXPECT_EQ(tavro::bitsToBytes(twice, false), (Bytes{0x6D, 0x6D}));
  EXPECT_EQ(tavro::bitsToBytes(twice, true), Bytes{0x6D});
  // A byte whose bits are not all there is not made.
  EXPECT_EQ(tavro::bitsToBytes(std::vector<std::uint8_t>{1, 0, 1, 1}, false), Bytes{});
}

TEST(TavroDemodulatorTest, SignalsBeyondTheStoresAreDropped) {
  // 9 s of one tone without a break: more than 16,000 intervals.
  const auto endless = squareTone(1000, 9.0);
  std::vector<std::int16_t> then = endless;
  then.resize(then.size() + 1600, 0);
  tavro::DefaultDemodulator d;
  EXPECT_TRUE(demodulate(d, then, 1600).empty());
  EXPECT_TRUE(d.intervals().empty());
  EXPECT_EQ(d.threshold(), tavro::DefaultDemodulator::kResetThreshold);
  // And the next answer comes through.
  const Bytes answer = replyFrame(0x0009, 0x07, 0x00, {});
  EXPECT_EQ(demodulate(d, capturedAnswer(answer, sim::TavroCoding::Default, 8000), 1600), std::vector<Bytes>{answer});

  tavro::FourKDemodulator k;
  EXPECT_TRUE(demodulate(k, squareTone(4000, 9.0, 32000), 6400).empty());
  EXPECT_EQ(demodulate(k, capturedAnswer(answer, sim::TavroCoding::FourK, 32000), 6400), std::vector<Bytes>{answer});

  // FSK: more than 16,000 decisions of a mixed tone.
  std::vector<std::int16_t> fsk(static_cast<std::size_t>(8000 * 2.5));
  for (std::size_t i = 0; i < fsk.size(); ++i) {
    const double f = (i / 7) % 2 ? 1200 : 2200;
    fsk[i] = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * f * static_cast<double>(i) / 8000));
  }
  fsk.resize(fsk.size() + 1600, 0);
  tavro::FskDemodulator f;
  EXPECT_TRUE(demodulate(f, fsk, 1600).empty());
  EXPECT_EQ(demodulate(f, capturedAnswer(answer, sim::TavroCoding::Fsk, 8000), 1600), std::vector<Bytes>{answer});
}

TEST(TavroDemodulatorTest, BuffersBeyondTheirLimitAreNotDecoded) {
  const Bytes answer = replyFrame(0x0009, 0x07, 0x00, {});
  tavro::DefaultDemodulator d;
  EXPECT_TRUE(demodulate(d, capturedAnswer(answer, sim::TavroCoding::Default, 8000), 2049).empty());
  // The whole answer in the first buffer.
  const auto fourK = capturedAnswer(answer, sim::TavroCoding::FourK, 32000, {}, 0.2);
  tavro::FourKDemodulator k;
  EXPECT_TRUE(demodulate(k, fourK, 8193).empty());
  EXPECT_EQ(demodulate(k, fourK, 8192).size(), 1u);
}

TEST(TavroDemodulatorTest, QuietestLevelIsTheLeastOverItsSpan) {
  // Falling, rising (the most values held at once) and mixed levels.
  std::vector<double> levels;
  for (int i = 0; i < 40; ++i) levels.push_back(100 - i);
  for (int i = 0; i < 40; ++i) levels.push_back(i);
  std::mt19937 random(3);
  for (int i = 0; i < 400; ++i) levels.push_back(static_cast<double>(random() % 50));
  for (std::size_t span : {std::size_t{1}, std::size_t{7}, std::size_t{16}, std::size_t{33}}) {
    tavro::QuietestLevel quietest(span);
    EXPECT_EQ(quietest.value(), 0) << "before the first value";
    for (std::size_t i = 0; i < levels.size(); ++i) {
      quietest.add(levels[i]);
      const auto from = levels.begin() + static_cast<long>(i + 1 >= span ? i + 1 - span : 0);
      ASSERT_EQ(quietest.value(), *std::min_element(from, levels.begin() + static_cast<long>(i + 1)))
          << "span " << span << ", value " << i;
    }
  }
}

TEST(TavroDemodulatorTest, WindowSumsFollowTheWindowFromBufferToBuffer) {
  // A window kept as the demodulators keep theirs (80 samples and buffers
  // of up to 300; all but the last 80 dropped when a buffer does not fit),
  // read at every sample of a buffer, at some, or up to a point only.
  std::mt19937 random(5);
  std::vector<std::int16_t> window(tavro::kDemodWindow, 0);
  tavro::WindowSums sums;
  const auto meanAbs = [&](std::size_t n, std::size_t count) {
    long sum = 0;
    for (std::size_t i = n + 1 - count; i <= n; ++i) sum += std::abs(static_cast<int>(window[i]));
    return sum;
  };
  for (int buffer = 0; buffer < 400; ++buffer) {
    const std::size_t count = 1 + random() % 300;
    if (window.size() + count > tavro::kDemodWindow + 300) {
      const long shift = static_cast<long>(window.size() - tavro::kDemodWindow);
      window.erase(window.begin(), window.begin() + shift);
      sums.shift(shift);
    }
    for (std::size_t i = 0; i < count; ++i) window.push_back(static_cast<std::int16_t>(random()));
    const int reading = buffer % 3;  // 0 every sample, 1 some, 2 up to a point
    const std::size_t stop = window.size() - count + random() % count;
    for (std::size_t n = window.size() - count; n < window.size(); ++n) {
      if (reading == 1 && random() % 4 != 0) continue;
      if (reading == 2 && n > stop) break;
      sums.moveTo(window, n);
      ASSERT_EQ(sums.mean3(), meanAbs(n, 3) / 3) << "buffer " << buffer << ", position " << n;
      ASSERT_EQ(sums.mean21(), meanAbs(n, 21) / 21) << "buffer " << buffer << ", position " << n;
      ASSERT_EQ(sums.level(), static_cast<double>(meanAbs(n, 80)) / 80) << "buffer " << buffer << ", position " << n;
    }
  }
}

// Answers of each coding one after another on a line with a little noise
// (a fixed sequence), in buffers of every size from one sample to the
// largest taken: the window, its levels and the line's quietest level run
// on from buffer to buffer alike, so every answer comes through.
TEST(TavroDemodulatorTest, AnswersComeThroughInBuffersOfEverySize) {
  const std::vector<Bytes> answers = {
      replyFrame(0x0002, 0x80, 0x00, tavro_test::hx("88 00 00 12 34 56 78 90 54 56 17 20 15 02 09 00 00 42")),
      replyFrame(0x0009, 0x07, 0x00, {}),
      replyFrame(0x0002, 0x00, 0x00, Bytes(25, 0x5A)),
  };
  const auto line = [&](sim::TavroCoding coding, double rate) {
    std::vector<std::int16_t> samples;
    for (const Bytes& answer : answers) {
      const auto one = capturedAnswer(answer, coding, rate);
      samples.insert(samples.end(), one.begin(), one.end());
    }
    std::uint32_t state = 1;
    for (auto& x : samples) {
      state = state * 1664525u + 1013904223u;
      x = static_cast<std::int16_t>(x + static_cast<int>(state >> 24) - 128);
    }
    return samples;
  };
  const auto defaultLine = line(sim::TavroCoding::Default, 8000);
  const auto fourKLine = line(sim::TavroCoding::FourK, 32000);
  const auto fskLine = line(sim::TavroCoding::Fsk, 8000);
  for (std::size_t buffer : {std::size_t{1}, std::size_t{7}, std::size_t{80}, std::size_t{81}, std::size_t{1000},
                             std::size_t{2048}, std::size_t{8192}}) {
    SCOPED_TRACE("buffers of " + std::to_string(buffer));
    if (buffer <= tavro::DefaultDemodulator::kMaxBufferSamples) {
      tavro::DefaultDemodulator d;
      EXPECT_EQ(demodulate(d, defaultLine, buffer), answers) << "default";
      tavro::FskDemodulator f;
      EXPECT_EQ(demodulate(f, fskLine, buffer), answers) << "FSK";
    }
    tavro::FourKDemodulator k;
    EXPECT_EQ(demodulate(k, fourKLine, buffer), answers) << "4k";
  }
}

// Microphone samples as the fuzz harness of the demodulators reads its
// input: byte 0 chooses PCM input, byte 1 (mod 3) the coding (2: FSK),
// bytes 2 to 5 settings of other harness modes, byte 6 the buffer size (0:
// one sample a buffer), then 16-bit little-endian samples.
struct PcmInput {
  int coding = 0;
  int bufferByte = 0;
  std::vector<std::int16_t> samples;
};

std::optional<PcmInput> readPcmInput(const std::string& relative) {
  auto bytes = platform::readFile(platform::TestEnvironment::sourceRoot() + "/" + relative);
  if (!bytes || bytes->size() < 7) return std::nullopt;
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes->data());
  PcmInput input;
  input.coding = b[1] % 3;
  input.bufferByte = b[6];
  for (std::size_t i = 7; i + 1 < bytes->size(); i += 2) {
    input.samples.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
  }
  return input;
}

TEST(TavroDemodulatorTest, FskSamplesThatNeverShowBothTonesEndTheMeasurementInsideTheWindow) {
  // Found by fuzzing: short bursts that bring the detector to its measuring
  // stage without the two tones of an answer. The stage used to wait on,
  // measuring from a start point that each new buffer moved further back,
  // before the window's first sample, on a span that grew with every
  // sample.
  const auto input = readPcmInput("tests/readers/second_vendor/audio/fsk_start_before_buffer.bin");
  ASSERT_TRUE(input) << "tests/readers/second_vendor/audio/fsk_start_before_buffer.bin is missing";
  ASSERT_EQ(input->coding, 2) << "the FSK coding";
  ASSERT_EQ(input->bufferByte, 0) << "one-sample buffers";
  ASSERT_EQ(input->samples.size(), 227u);
  const Bytes answer = replyFrame(0x0002, 0x80, 0x00, tavro_test::hx("88 00 00 12 34 56 78 90 54 56 17 20 15 02 09 00 00 42"));
  // One sample a buffer, as the harness feeds it, and the recorder's
  // buffers of 0.2 s.
  for (std::size_t buffer : {std::size_t{1}, std::size_t{1600}}) {
    SCOPED_TRACE("buffers of " + std::to_string(buffer));
    tavro::FskDemodulator f;
    std::vector<std::int16_t> heard = input->samples;
    heard.resize(heard.size() + 200, 0);
    std::size_t measuring = 0;
    std::size_t longest = 0;
    for (std::size_t at = 0; at < heard.size(); at += buffer) {
      const std::size_t n = std::min(buffer, heard.size() - at);
      EXPECT_FALSE(f.feed(std::span<const std::int16_t>(heard.data() + at, n)));
      measuring = f.detectorState() == 4 ? measuring + n : 0;
      longest = std::max(longest, measuring);
    }
    if (buffer == 1) {
      EXPECT_GT(longest, 0u) << "the samples reach the measuring stage";
      EXPECT_LE(longest, tavro::FskDemodulator::kMeasureSpan) << "and it ends after its span";
    }
    EXPECT_EQ(f.detectorState(), 0) << "the measurement ended; the line is quiet again";
    EXPECT_EQ(demodulate(f, capturedAnswer(answer, sim::TavroCoding::Fsk, 8000), buffer), std::vector<Bytes>{answer})
        << "the next answer comes through";
  }
}

}  // namespace
