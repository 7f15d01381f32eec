// Runs a fuzz harness without the fuzzer: over each input (the files named,
// and the files of the directories named), the input whole, cut short and
// with bytes changed. A short input is cut at every length and changed in
// every byte; a longer one (frames of a session, PCM of tens of thousands
// of bytes) at kMaxPlaces evenly spread places, so that the run stays
// short whatever the inputs and the harness's cost. A crash, a sanitizer's
// finding or a harness's abort fails the run; so do missing inputs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional, as under libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

constexpr std::size_t kMaxPlaces = 48;

std::vector<std::uint8_t> inputBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The places 0 .. count - 1, every one of them when there are few, else
// kMaxPlaces of them evenly spread, the first and the last among them.
std::vector<std::size_t> places(std::size_t count) {
  std::vector<std::size_t> out;
  if (count <= kMaxPlaces) {
    for (std::size_t i = 0; i < count; ++i) out.push_back(i);
    return out;
  }
  for (std::size_t k = 0; k < kMaxPlaces; ++k) out.push_back(k * (count - 1) / (kMaxPlaces - 1));
  return out;
}

// A copy of exactly the bytes given, so that a read past them is caught.
std::size_t run(const std::vector<std::uint8_t>& bytes) {
  const std::vector<std::uint8_t> copy(bytes);
  LLVMFuzzerTestOneInput(copy.data(), copy.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (std::filesystem::is_directory(argv[i], error)) {
      for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(argv[i], error)) {
      inputs.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr, "no input at %s\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs\n");
    return 1;
  }
  std::sort(inputs.begin(), inputs.end());
  std::size_t runs = 0;
  for (const auto& input : inputs) {
    const std::vector<std::uint8_t> bytes = inputBytes(input);
    runs += run(bytes);
    for (std::size_t size : places(bytes.size())) {
      runs += run(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    for (std::size_t at : places(bytes.size())) {
      std::vector<std::uint8_t> changed = bytes;
      changed[at] ^= 0xA5;
      runs += run(changed);
    }
  }
  std::printf("%zu inputs, %zu runs\n", inputs.size(), runs);
  return 0;
}
