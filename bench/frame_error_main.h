// The main of a benchmark that first prints a table of frame errors:
// "--frames=N" sets the frames per cell (1000 by default), every other
// argument goes to the benchmark library.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

inline int runWithFrameErrorTable(int argc, char** argv, void (*printErrorTable)(int frames)) {
  int frames = 1000;
  std::vector<char*> rest;
  for (int k = 0; k < argc; ++k) {
    if (std::strncmp(argv[k], "--frames=", 9) == 0) {
      frames = std::atoi(argv[k] + 9);
    } else {
      rest.push_back(argv[k]);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  printErrorTable(frames);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
