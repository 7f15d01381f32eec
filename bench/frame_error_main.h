// The main of a benchmark that first prints a table of frame errors:
// "--frames=N" sets the frames per cell (1000 by default), every other
// argument goes to the benchmark library.
//
// "--check-frame-errors" runs the table at kCheckedFrames frames a cell (the
// noise has fixed seeds, so the table is the same on every run) and checks
// each cell against the figure the bench's source gives for it, read from
// such a run: a cell with more frame errors than its figure fails the
// program (exit status 1, each such cell named at the end of its output),
// after the benchmarks have run. A cell with fewer notes that its figure
// can come down. scripts/bench runs the two audio benches so.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

// The frames a cell of the checked table: 100 answers take about half a
// second a table and tell a decoder that loses a few more frames at an SNR
// from today's.
constexpr int kCheckedFrames = 100;

// The cells of a table as its bench prints them, against their figures.
class FrameErrorTable {
 public:
  FrameErrorTable(int frames, bool checked) : frames_(frames), checked_(checked) {}

  int frames() const { return frames_; }

  // The frame errors of `receiver` under `condition` (an SNR or a drift),
  // and the figure the source gives for them at kCheckedFrames frames.
  void cell(const std::string& receiver, const std::string& condition, int errors, int figure) {
    if (!checked_) return;
    const std::string what = receiver + " at " + condition + ": " + std::to_string(errors) + " of " +
                             std::to_string(frames_) + " frames lost, ";
    if (errors > figure) {
      worse_.push_back(what + "its figure is " + std::to_string(figure));
    } else if (errors < figure) {
      better_.push_back(what + "its figure is " + std::to_string(figure) + " (the figure can come down)");
    }
  }

  // Says how the check went (when asked for one): whether no cell was worse
  // than its figure.
  bool report(const char* program) const {
    if (!checked_) return true;
    for (const auto& line : better_) std::printf("%s: frame errors below their figure: %s\n", program, line.c_str());
    std::fflush(stdout);
    if (worse_.empty()) {
      std::printf("%s: no frame errors above their figures (%d frames a cell)\n", program, frames_);
      std::fflush(stdout);
      return true;
    }
    for (const auto& line : worse_) {
      std::fprintf(stderr, "%s: FAILED: more frame errors than their figure: %s\n", program, line.c_str());
    }
    return false;
  }

 private:
  int frames_;
  bool checked_;
  std::vector<std::string> worse_;
  std::vector<std::string> better_;
};

inline int runWithFrameErrorTable(int argc, char** argv, void (*printErrorTable)(FrameErrorTable& table)) {
  int frames = 1000;
  bool checked = false;
  bool framesGiven = false;
  std::vector<char*> rest;
  for (int k = 0; k < argc; ++k) {
    if (std::strncmp(argv[k], "--frames=", 9) == 0) {
      frames = std::atoi(argv[k] + 9);
      framesGiven = true;
    } else if (std::strcmp(argv[k], "--check-frame-errors") == 0) {
      checked = true;
    } else {
      rest.push_back(argv[k]);
    }
  }
  const char* program = argc > 0 ? argv[0] : "bench";
  if (const char* slash = std::strrchr(program, '/')) program = slash + 1;
  if (checked && framesGiven && frames != kCheckedFrames) {
    std::fprintf(stderr, "%s: --check-frame-errors runs the table at its figures' %d frames: leave out --frames\n",
                 program, kCheckedFrames);
    return 2;
  }
  if (checked) frames = kCheckedFrames;
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  FrameErrorTable table(frames, checked);
  printErrorTable(table);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::cout.flush();
  std::fflush(stdout);
  return table.report(program) ? 0 : 1;
}
