// The Tavro audio modem: each coding's modulation and demodulation against
// real time at its sample rate, the parsing of reply frames, and the frame
// error rate of the demodulators on the simulated reader's answers with
// white noise on every sample (the line's quiet moments too) and clock
// drift.
//
//   build/bench/bench_second_vendor_audio                 table, then speeds
//   build/bench/bench_second_vendor_audio --frames=200    a shorter table
//   build/bench/bench_second_vendor_audio --check-frame-errors
//                       the table at 100 frames, checked against its figures
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/frame_error_main.h"
#include "readers/second_vendor/audio/tavro_demodulators.h"
#include "readers/second_vendor/audio/tavro_modem.h"
#include "readers/second_vendor/audio/tavro_reply.h"
#include "tests/sim/second_vendor/tavro_audio_reader.h"
#include "tests/sim/second_vendor/tavro_line.h"

namespace {

using tavro::Bytes;

struct CodingCase {
  tavro::Coding coding;
  sim::TavroCoding answers;
  const char* name;
};

const CodingCase kCodings[] = {
    {tavro::Coding::Default, sim::TavroCoding::Default, "default"},
    {tavro::Coding::FourK, sim::TavroCoding::FourK, "4k"},
    {tavro::Coding::Fsk, sim::TavroCoding::Fsk, "FSK"},
};

// Capture buffers: 0.2 s.
std::size_t captureBuffer(tavro::Coding coding) { return coding == tavro::Coding::FourK ? 6400 : 1600; }

// A reply of `data` bytes of data: 'm', length, class, sub-command,
// status, data length, data, check byte.
Bytes randomReply(std::mt19937& random, std::size_t data) {
  Bytes payload(data);
  for (auto& b : payload) b = static_cast<std::uint8_t>(random());
  return sim::TavroAudioReader::replyFrame(0x0002, 0x93, 0x00, payload);
}

struct LineFaults {
  std::optional<double> snrDb;
  double drift = 0;
};

// The answer as the phone captures it: a quiet moment, the answer, a quiet
// moment; the noise (fixed seed) on every sample, as the line brings it
// before and after the answer as well as during it.
std::vector<std::int16_t> capture(const Bytes& answer, sim::TavroCoding coding, double rate, const LineFaults& faults,
                                  std::mt19937& noise) {
  sim::TavroReplyOptions options;
  options.drift = faults.drift;
  const double quiet = 0.1;
  sim::TavroReplySignal signal(answer, coding, quiet, options);
  const auto count = static_cast<std::size_t>((signal.end() + quiet) * rate);
  std::vector<std::int16_t> samples(count);
  // The noise's level against the answer's root-mean-square level.
  const double sigma = faults.snrDb ? signal.rms() / std::pow(10.0, *faults.snrDb / 20) : 0;
  std::normal_distribution<double> gauss(0, sigma > 0 ? sigma : 1);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    double value = signal.at(t);
    if (sigma > 0) value += gauss(noise);
    samples[i] = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
  }
  return samples;
}

template <class Demodulator>
std::vector<Bytes> demodulate(Demodulator& d, const std::vector<std::int16_t>& samples, std::size_t buffer) {
  std::vector<Bytes> frames;
  for (std::size_t at = 0; at < samples.size(); at += buffer) {
    const std::size_t n = std::min(buffer, samples.size() - at);
    if (auto frame = d.feed(std::span<const std::int16_t>(samples.data() + at, n))) frames.push_back(*frame);
  }
  return frames;
}

std::vector<Bytes> demodulate(tavro::Coding coding, const std::vector<std::int16_t>& samples,
                              tavro::DefaultDemodulator& d, tavro::FourKDemodulator& k, tavro::FskDemodulator& f) {
  switch (coding) {
    case tavro::Coding::Default:
      return demodulate(d, samples, captureBuffer(coding));
    case tavro::Coding::FourK:
      return demodulate(k, samples, captureBuffer(coding));
    case tavro::Coding::Fsk:
      return demodulate(f, samples, captureBuffer(coding));
  }
  return {};
}

// ---- Speeds ----

void BM_Modulate(benchmark::State& state) {
  const auto& c = kCodings[state.range(0)];
  state.SetLabel(c.name);
  // A card command of 60 bytes.
  const std::string command = tavro::bytesToHex(Bytes(60, 0x5A));
  const Bytes frame = tavro::requestFrame(command, c.coding);
  tavro::Modulator modulator(c.coding);
  std::size_t samples = 0;
  for (auto _ : state) {
    auto out = modulator.modulate(frame);
    samples += out->size();
    benchmark::DoNotOptimize(out->data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(samples) / tavro::transmitRate(c.coding),
                                                     benchmark::Counter::kIsRate);
}

void BM_Demodulate(benchmark::State& state) {
  const auto& c = kCodings[state.range(0)];
  state.SetLabel(c.name);
  std::mt19937 random(5);
  std::mt19937 noise(1);
  const double rate = tavro::receiveRate(c.coding);
  std::vector<std::int16_t> signal;
  for (int k = 0; k < 10; ++k) {
    auto one = capture(randomReply(random, 20), c.answers, rate, {}, noise);
    signal.insert(signal.end(), one.begin(), one.end());
  }
  std::size_t samples = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    tavro::DefaultDemodulator d;
    tavro::FourKDemodulator k;
    tavro::FskDemodulator f;
    frames += demodulate(c.coding, signal, d, k, f).size();
    samples += signal.size();
  }
  if (frames != 10 * static_cast<std::size_t>(state.iterations())) state.SkipWithError("answers were lost");
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}

void BM_ParseReplies(benchmark::State& state) {
  std::mt19937 random(9);
  std::vector<Bytes> frames;
  for (int k = 0; k < 64; ++k) {
    Bytes record = {0x08};
    for (int block = 0; block < 6; ++block) {
      record.push_back(8);
      for (int b = 0; b < 8; ++b) record.push_back(static_cast<std::uint8_t>(random()));
    }
    frames.push_back(sim::TavroAudioReader::replyFrame(0x0002, 0x93, 0x00, record));
  }
  tavro::ReplyLink link;
  link.extCtrlMode = 1;
  std::size_t parsed = 0;
  for (auto _ : state) {
    for (const auto& frame : frames) {
      TavroResult res;
      tavro::ReplyEffects effects;
      benchmark::DoNotOptimize(tavro::parseReply(frame, link, res, effects));
      ++parsed;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(parsed));
}

BENCHMARK(BM_Modulate)->DenseRange(0, 2);
BENCHMARK(BM_Demodulate)->DenseRange(0, 2);
BENCHMARK(BM_ParseReplies);

// ---- Frame errors ----

// Sends `frames` answers of 20 data bytes (30-byte frames) through the line
// with the faults and counts those the demodulator does not give back.
int frameErrors(const CodingCase& c, const LineFaults& faults, int frames) {
  std::mt19937 random(11);
  std::mt19937 noise(1);
  const double rate = tavro::receiveRate(c.coding);
  tavro::DefaultDemodulator d;
  tavro::FourKDemodulator k;
  tavro::FskDemodulator f;
  int errors = 0;
  for (int n = 0; n < frames; ++n) {
    const Bytes answer = randomReply(random, 20);
    const auto got = demodulate(c.coding, capture(answer, c.answers, rate, faults, noise), d, k, f);
    if (got.size() != 1 || got[0] != answer) ++errors;
  }
  return errors;
}

void printErrorTable(FrameErrorTable& table) {
  struct Row {
    const char* name;
    LineFaults faults;
    // The frame errors of kCheckedFrames answers of each coding (default,
    // 4k, FSK), which a checked run may not exceed: the table that
    // `bench_second_vendor_audio --check-frame-errors` prints first. A
    // change to a demodulator or the simulated line that moves a figure
    // (down, or up by an accepted loss) copies the new table's figures here.
    int figures[3];
  };
  const Row rows[] = {
      {"clean", {}, {0, 0, 0}},
      {"20 dB", {20.0, 0}, {0, 0, 0}},
      {"15 dB", {15.0, 0}, {0, 0, 0}},
      {"10 dB", {10.0, 0}, {100, 37, 18}},
      {"drift +2 %", {std::nullopt, 0.02}, {0, 0, 0}},
      {"drift -2 %", {std::nullopt, -0.02}, {0, 0, 0}},
  };
  const int frames = table.frames();
  std::printf("Frame errors of %d answers of 30 bytes on a line with white noise on every sample, between the\n"
              "answers too (rows: the answers' level above the noise, or the reader's clock drift; noise seed 1):\n",
              frames);
  std::printf("%-14s %10s %10s %10s\n", "", "default", "4k", "FSK");
  for (const auto& row : rows) {
    std::printf("%-14s", row.name);
    for (int column = 0; column < 3; ++column) {
      const auto& c = kCodings[column];
      const int errors = frameErrors(c, row.faults, frames);
      std::printf(" %10s", (std::to_string(errors) + "/" + std::to_string(frames)).c_str());
      table.cell(std::string("the ") + c.name + " demodulator", row.name, errors, row.figures[column]);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) { return runWithFrameErrorTable(argc, argv, printErrorTable); }
