// The first vendor's audio modem: decoding and generation speed against
// real time at 44,100 Hz, and the frame error rate of the decoder on the
// simulated reader's answers with line noise and clock drift.
//
//   build/bench/bench_first_vendor_audio                 table, then speeds
//   build/bench/bench_first_vendor_audio --frames=200    a shorter table
//   build/bench/bench_first_vendor_audio --check-frame-errors
//                       the table at 100 frames, checked against its figures
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/frame_error_main.h"
#include "platform/audio/audio_types.h"
#include "readers/first_vendor/link/audio/ae1_command_generator.h"
#include "readers/first_vendor/link/audio/ae1_decoder_controller.h"
#include "tests/sim/first_vendor/audio_link_reader.h"
#include "tests/sim/first_vendor/reader_transmitter.h"

namespace {

using platform::bytes::Bytes;

constexpr double kRate = 44100.0;
constexpr std::uint32_t kCycle = 512;

void decodeBuffer(AE1_DecoderController& decoder, std::int16_t* samples, std::uint32_t n) {
  audio::AudioBufferList list;
  list.numberBuffers = 1;
  list.buffers[0] = {1, n * 2, samples};
  decoder.decodeSignal(&list, n);
}

Bytes randomFrame(std::mt19937& random, std::size_t length) {
  Bytes frame(length);
  for (auto& b : frame) b = static_cast<std::uint8_t>(random());
  return frame;
}

// Answers of 32 bytes with silence between them, as the microphone hears them.
std::vector<std::int16_t> answerSignal(double bitRate, int answers) {
  std::mt19937 random(7);
  std::vector<std::int16_t> signal;
  sim::TransmitOptions options;
  options.bitRate = bitRate;
  for (int k = 0; k < answers; ++k) {
    signal.resize(signal.size() + 2000, 0);
    const auto t = sim::transmitManchester(randomFrame(random, 32), options);
    signal.insert(signal.end(), t.samples.begin(), t.samples.end());
  }
  signal.resize(signal.size() + 2000, 0);
  return signal;
}

void BM_Decode(benchmark::State& state) {
  const double bitRate = static_cast<double>(state.range(0));
  std::vector<std::int16_t> signal = answerSignal(bitRate, 20);
  AE1_DecoderController decoder;
  decoder.SetDataRate(bitRate);
  decoder.setDecodeMethod_EndDetectBySlience();
  std::size_t samples = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at + kCycle <= signal.size(); at += kCycle) {
      decodeBuffer(decoder, signal.data() + at, kCycle);
      samples += kCycle;
      if (decoder.unreadPacketCount() > 0) benchmark::DoNotOptimize(decoder.getSignalResult());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(samples) / kRate, benchmark::Counter::kIsRate);
}

void BM_Generate(benchmark::State& state) {
  const double bitRate = static_cast<double>(state.range(0));
  AE1_CommandGenerator generator;
  generator.setCmdOutputFrequency(bitRate);
  generator.setAudioCallbackCode(3);
  Bytes frame(16, 0x00);
  frame.push_back(0x01);
  std::mt19937 random(3);
  const Bytes body = randomFrame(random, 64);
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(0x00);
  const int length = 2 * static_cast<int>(kRate / bitRate * 8 * static_cast<double>(frame.size()));
  std::vector<std::uint8_t> out(kCycle * 4);
  std::size_t frames = 0;
  for (auto _ : state) {
    generator.GenerateTone_Command(frame, length);
    for (int played = 0; played < length / 2; played += kCycle) {
      audio::AudioBufferList list;
      list.numberBuffers = 1;
      list.buffers[0] = {2, kCycle * 4, out.data()};
      generator.playerCallbackHandler(kCycle, &list);
      frames += kCycle;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Decode)->Arg(2000)->Arg(4000)->Arg(7350);
BENCHMARK(BM_Generate)->Arg(2000)->Arg(4000)->Arg(7350);

// Sends `frames` answers through the simulated reader with the faults and
// counts those the decoder does not give back. Noise after an answer may
// add bytes behind it, which the frame's own length leaves aside: a packet
// that starts with the answer's bytes counts as received.
int frameErrors(double bitRate, const sim::AudioLinkReader::Faults& faults, int frames) {
  sim::AudioLinkReader::Link link;
  link.replyBitRate = bitRate;
  auto reader = std::make_shared<sim::AudioLinkReader>(link);
  reader->setFaults(faults);
  AE1_DecoderController decoder;
  decoder.SetDataRate(bitRate);
  decoder.setDecodeMethod_EndDetectBySlience();
  std::mt19937 random(11);
  std::vector<std::int16_t> buffer(kCycle);
  int errors = 0;
  for (int k = 0; k < frames; ++k) {
    const Bytes frame = randomFrame(random, 20);
    reader->answer(frame);
    // The answer, then a quiet moment for the decoder to finish.
    for (int quiet = 0; quiet < 8;) {
      reader->speak(kRate, buffer);
      decodeBuffer(decoder, buffer.data(), kCycle);
      if (!reader->isAnswering()) ++quiet;
    }
    bool received = false;
    for (Bytes got = decoder.getSignalResult(); !got.empty(); got = decoder.getSignalResult()) {
      received = received || (got.size() >= frame.size() && std::equal(frame.begin(), frame.end(), got.begin()));
    }
    if (!received) ++errors;
  }
  return errors;
}

// The rates the decoder is checked at, the table's columns.
constexpr double kTableRates[] = {2000.0, 4000.0, 7350.0};

void printErrorTable(FrameErrorTable& table) {
  struct Condition {
    const char* name;
    std::optional<double> snr;
    double drift;
    // The frame errors of kCheckedFrames answers at each rate, which a
    // checked run may not exceed: the table that
    // `bench_first_vendor_audio --check-frame-errors` prints first. A change
    // to the decoder or the simulated line that moves a figure (down, or up
    // by an accepted loss) copies the new table's figures here.
    int figures[3];
  };
  const Condition conditions[] = {
      {"clean", std::nullopt, 0, {0, 0, 0}},
      {"20 dB", 20.0, 0, {0, 0, 0}},
      {"15 dB", 15.0, 0, {0, 0, 0}},
      {"10 dB", 10.0, 0, {0, 0, 3}},
      {"drift +2 %", std::nullopt, 0.02, {0, 0, 0}},
      {"drift -2 %", std::nullopt, -0.02, {0, 0, 0}},
  };
  const int frames = table.frames();
  std::printf("Frame errors of %d answers of 20 bytes (noise seed 1):\n", frames);
  std::printf("%-12s %10s %10s %10s\n", "", "2000 bit/s", "4000 bit/s", "7350 bit/s");
  for (const auto& c : conditions) {
    std::printf("%-12s", c.name);
    for (int column = 0; column < 3; ++column) {
      const double rate = kTableRates[column];
      sim::AudioLinkReader::Faults faults;
      faults.snrDb = c.snr;
      // The seed the figures were read with, whatever the simulation's default.
      faults.noiseSeed = 1;
      faults.drift = c.drift;
      const int errors = frameErrors(rate, faults, frames);
      std::printf(" %10s", (std::to_string(errors) + "/" + std::to_string(frames)).c_str());
      table.cell("the " + std::to_string(static_cast<int>(rate)) + " bit/s decoder", c.name, errors,
                 c.figures[column]);
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return runWithFrameErrorTable(argc, argv, printErrorTable); }
