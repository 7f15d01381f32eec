// Runs a fuzz harness without the fuzzer: over each seed (the files named,
// and the files of the directories named), every seed cut short at each
// length and with each of its bytes changed. A crash, a sanitizer's
// finding or a harness's abort fails the run; so do missing seeds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> seedBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> seeds;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (std::filesystem::is_directory(argv[i], error)) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) seeds.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(argv[i], error)) {
      seeds.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr, "no seed at %s\n", argv[i]);
      return 1;
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds\n");
    return 1;
  }
  std::sort(seeds.begin(), seeds.end());
  std::size_t runs = 0;
  for (const auto& seed : seeds) {
    const std::vector<std::uint8_t> bytes = seedBytes(seed);
    for (std::size_t size = 0; size <= bytes.size(); ++size, ++runs) {
      // A copy of exactly the bytes given, so that a read past them is caught.
      const std::vector<std::uint8_t> cut(bytes.begin(),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(size));
      LLVMFuzzerTestOneInput(cut.data(), cut.size());
    }
    for (std::size_t at = 0; at < bytes.size(); ++at, ++runs) {
      std::vector<std::uint8_t> changed = bytes;
      changed[at] ^= 0xA5;
      LLVMFuzzerTestOneInput(changed.data(), changed.size());
    }
  }
  std::printf("%zu seeds, %zu inputs\n", seeds.size(), runs);
  return 0;
}
