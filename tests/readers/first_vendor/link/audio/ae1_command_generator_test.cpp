#include "readers/first_vendor/link/audio/ae1_command_generator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "tests/readers/first_vendor/link/audio/audio_modem_support.h"
#include "tests/support/orin_test.h"

namespace {

using audio_modem_test::Bytes;

class AE1CommandGeneratorTest : public OrinTest {
 protected:
  // Runs of equal data samples (the odd indices) of a waveform.
  static std::vector<std::pair<std::int16_t, int>> dataRuns(const std::vector<std::int16_t>& wave) {
    std::vector<std::pair<std::int16_t, int>> runs;
    for (std::size_t i = 1; i < wave.size(); i += 2) {
      if (runs.empty() || runs.back().first != wave[i]) {
        runs.push_back({wave[i], 1});
      } else {
        ++runs.back().second;
      }
    }
    return runs;
  }
  AE1_CommandGenerator generator;
};

TEST_F(AE1CommandGeneratorTest, ManchesterBitsOnTheTruncatedGrid) {
  std::vector<std::int16_t> buffer(600);
  generator.setCmdOutputFrequency(3000);
  // At 3000 bit/s bits end at 14, 29, 44, 58, 73 ... pairs; a byte spans 117.
  EXPECT_EQ(generator.WriteBit(buffer, 0, true), 14);
  EXPECT_EQ(generator.WriteBit(buffer, 14, true), 29);
  EXPECT_EQ(generator.WriteBit(buffer, 29, false), 44);
  EXPECT_EQ(generator.WriteBit(buffer, 44, false), 58);
  EXPECT_EQ(generator.WriteByte(buffer, 0, 0x00, 0), 117);
  EXPECT_EQ(audio_modem_test::waveLength(3000, 10), 2352);

  // 0xA5: 1010 0101, a 1 low then high, a 0 high then low, on the data
  // sample; the clock sample is high in each first half.
  const int end = generator.WriteByte(buffer, 0, 0xA5, 0);
  buffer.resize(static_cast<std::size_t>(end) * 2);
  const auto runs = dataRuns(buffer);
  const std::int16_t lo = -32768;
  const std::int16_t hi = 32767;
  // Equal neighbouring half-bits merge: lo | hi hi | lo lo | hi hi | lo | hi
  // | lo lo | hi hi | lo lo | hi.
  const std::vector<std::int16_t> levels = {lo, hi, lo, hi, lo, hi, lo, hi, lo, hi};
  ASSERT_EQ(runs.size(), levels.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    EXPECT_EQ(runs[k].first, levels[k]);
    const bool single = k == 0 || k == 4 || k == 5 || k == 9;  // lone half-bits
    const int halves = single ? 1 : 2;
    EXPECT_GE(runs[k].second, 7 * halves) << k;
    EXPECT_LE(runs[k].second, 8 * halves) << k;
  }
  EXPECT_EQ(buffer[0], 32767);
  EXPECT_EQ(buffer[2 * 13], -32768);
}

TEST_F(AE1CommandGeneratorTest, SymbolsAt11025BitsASecond) {
  generator.setCmdOutputFrequency(11025);
  std::vector<std::int16_t> buffer(64);
  EXPECT_EQ(generator.WriteByte(buffer, 0, 0x00, 0), 64);
  for (int bit = 0; bit < 8; ++bit) {
    EXPECT_TRUE(std::equal(AE1_CommandGenerator::kSymbols[0].begin(), AE1_CommandGenerator::kSymbols[0].end(),
                           buffer.begin() + 8 * bit));
  }
  generator.setPrevState(0, 0);
  EXPECT_EQ(generator.WriteByte(buffer, 0, 0xFF, 0), 64);
  const int types[8] = {2, 1, 1, 1, 1, 1, 1, 1};
  for (int bit = 0; bit < 8; ++bit) {
    const auto& symbol = AE1_CommandGenerator::kSymbols[types[bit]];
    EXPECT_TRUE(std::equal(symbol.begin(), symbol.end(), buffer.begin() + 8 * bit)) << bit;
  }
  EXPECT_EQ(generator.prevState(), (std::pair<std::uint8_t, std::uint8_t>{1, 1}));
  // Square forms for any other mode.
  generator.WriteSymbol_11025(buffer, 0, 2, 1);
  EXPECT_EQ(buffer[5], -32768);
  EXPECT_EQ(audio_modem_test::waveLength(11025, 10), 640);
}

TEST_F(AE1CommandGeneratorTest, EachHandlerPlacesTheWaveformOnItsChannels) {
  generator.setCmdOutputFrequency(3000);
  const Bytes frame = {0x80};  // one 1 bit, then seven 0 bits
  const int length = audio_modem_test::waveLength(3000, frame.size());
  struct Case {
    int code;
    std::int16_t leftFirst;   // in the first half of the 1 bit
    std::int16_t rightFirst;
  };
  const Case cases[] = {
      {1, -32760, 0}, {3, -32768, -32768}, {4, -32768, -32768}, {5, -32760, -32760}, {6, -32760, 0}, {2, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    generator.setAudioCallbackCode(c.code);
    generator.GenerateTone_Command(frame, length);
    // Whatever the buffer held before, every frame is written.
    std::vector<std::uint8_t> bytes(512 * 4, 0x55);
    audio::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, 512 * 4, bytes.data()};
    generator.playerCallbackHandler(512, &list);
    if (c.code == 2) {
      EXPECT_EQ(bytes[0], 0x55);  // no handler: nothing written
      continue;
    }
    EXPECT_EQ(audio::readSample(&bytes[0], true), c.leftFirst);
    EXPECT_EQ(audio::readSample(&bytes[2], true), c.rightFirst);
    // Past the waveform's end: zero on both channels.
    EXPECT_EQ(audio::readSample(&bytes[4 * 400], true), 0);
    EXPECT_EQ(audio::readSample(&bytes[4 * 400 + 2], true), 0);
    EXPECT_EQ(generator.totalPlayedPackage(), 512);
  }

  // The power tone rides on handler 1's right channel: 5000 Hz, its phase
  // restarting with every call.
  generator.setAudioCallbackCode(1);
  generator.GenerateTone_PlayNonStopPowerFreq();
  const auto stereo = audio_modem_test::playOutput(generator, 1024);
  int crossings = 0;
  for (std::size_t i = 3; i < stereo.size(); i += 2) crossings += (stereo[i] > 0) != (stereo[i - 2] > 0);
  EXPECT_NEAR(crossings, 2 * 5000 * 1024 / 44100.0, 4);
  EXPECT_EQ(stereo[1], stereo[512 * 2 + 1]);
}

TEST_F(AE1CommandGeneratorTest, TonesPrefixesAndSilence) {
  // 0.5 s of 2000 Hz through handler 5: 22,050 tone frames, then zeros.
  generator.setAudioCallbackCode(5);
  generator.GenerateTone_Frequency(2000, 0.5);
  auto stereo = audio_modem_test::playOutput(generator, 24000);
  int last = -1;
  for (int j = 0; j < 24000; ++j) {
    if (stereo[2 * j] != 0) last = j;
    ASSERT_TRUE(stereo[2 * j] == 0 || stereo[2 * j] == 32760 || stereo[2 * j] == -32760);
  }
  EXPECT_EQ(last, 22049);

  // Handler 6 plays the sine itself on the right: the prefix, then the
  // whole main tone from its start.
  generator.setAudioCallbackCode(6);
  generator.GenerateTone_Frequency(1000, 0.01, 3000, 0.01);
  stereo = audio_modem_test::playOutput(generator, 1024);
  EXPECT_EQ(stereo[0], 0);
  EXPECT_EQ(stereo[2 * 10 + 1], static_cast<std::int16_t>(std::sin(2 * std::numbers::pi * 1000 * 10 / 44100) * 32760));
  EXPECT_EQ(stereo[2 * 441 + 1], 0);  // the frame that ends the prefix
  EXPECT_EQ(stereo[2 * 450 + 1], static_cast<std::int16_t>(std::sin(2 * std::numbers::pi * 3000 * 8 / 44100) * 32760));
  EXPECT_NE(stereo[2 * 882 + 1], 0);  // 441 frames of main tone ...
  EXPECT_EQ(stereo[2 * 883 + 1], 0);  // ... and then silence
  EXPECT_FALSE(generator.isPlayPrefixFreq());

  // Handler 4: the prefix tone squared, then the frame's waveform.
  generator.setAudioCallbackCode(4);
  generator.setCmdOutputFrequency(4000);
  const Bytes frame(40, 0x5A);
  generator.GenerateTone_FreqAndCommand(1000, 0.005, frame, audio_modem_test::waveLength(4000, frame.size()));
  stereo = audio_modem_test::playOutput(generator, 512);
  const auto wave = generator.isUseWavResult1() ? generator.wavResult1() : generator.wavResult2();
  EXPECT_EQ(stereo[2 * 5], 32760);
  EXPECT_EQ(stereo[2 * 220], 0);  // the prefix ends at frame 220 ...
  for (int j = 221; j < 512; ++j) ASSERT_EQ(stereo[2 * j], wave[2 * (j - 221) + 1]) << j;  // ... the frame follows whole

  // Silence for a long time keeps the position small, and frees the buffers.
  generator.GenerateTone_PlayZero();
  EXPECT_TRUE(generator.wavResult1().empty());
  EXPECT_TRUE(generator.wavResult2().empty());
  EXPECT_TRUE(generator.isUseWavResult1());
  for (int code : {1, 3, 4, 5, 6}) {
    generator.setAudioCallbackCode(code);
    generator.setTotalPlayedPackage(10001);
    stereo = audio_modem_test::playOutput(generator, 512 * 50);
    EXPECT_LE(generator.totalPlayedPackage(), 10000 + 512) << code;
    EXPECT_TRUE(std::all_of(stereo.begin(), stereo.end(), [](std::int16_t s) { return s == 0; }));
  }
}

TEST_F(AE1CommandGeneratorTest, WaveformsChangeHandsWhileTheRenderThreadPlays) {
  // The render thread plays without pause while the sending side builds,
  // replaces and frees waveforms: it only ever sees whole waveforms.
  generator.setCmdOutputFrequency(4000);
  generator.setAudioCallbackCode(3);
  std::atomic<bool> done{false};
  std::atomic<int> strange{0};
  std::thread render([&] {
    std::vector<std::uint8_t> bytes(512 * 4);
    audio::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, 512 * 4, bytes.data()};
    while (!done.load()) {
      generator.playerCallbackHandler(512, &list);
      for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::int16_t s = audio::readSample(&bytes[i], true);
        if (s != 0 && s != 32767 && s != -32768) ++strange;
      }
    }
  });
  const Bytes frame = audio_modem_test::audioFrame({0x10, 0x02, 0x01, 0x02});
  for (int k = 0; k < 300; ++k) {
    generator.GenerateTone_Command(frame, audio_modem_test::waveLength(4000, frame.size()));
    if (k % 3 == 0) generator.GenerateTone_PlayZero();
    if (k % 7 == 0) generator.resetWavResultWithNewLength(100);
  }
  done = true;
  render.join();
  EXPECT_EQ(strange, 0);
}

TEST_F(AE1CommandGeneratorTest, AnAbsentFrameOrLengthIsSilenceAndBitsStayInTheBuffer) {
  generator.GenerateTone_Frequency(1000, 1);
  generator.GenerateTone_Command({}, 100);
  EXPECT_TRUE(generator.isPlayZero());
  EXPECT_FALSE(generator.isPlayFrequencyAndNonCmd());
  generator.setIsPlayZero(false);
  generator.GenerateTone_Command({0x01}, 0);
  EXPECT_TRUE(generator.isPlayZero());
  // A length shorter than the frame keeps only what fits.
  generator.GenerateTone_Command(Bytes(40, 0xFF), 10);
  EXPECT_EQ(generator.wavResultLen2(), 10);
  EXPECT_EQ(generator.isUseWavResult1(), false);

  const std::pair<long long, const char*> binary[] = {{5, "101"}, {1, "1"}, {256, "100000000"}, {0, ""}, {-3, ""}};
  for (const auto& [number, text] : binary) EXPECT_EQ(AE1_CommandGenerator::decimalToBinary(number), text);
  EXPECT_EQ(generator.getSampleRate(), 44100.0);
}

}  // namespace
