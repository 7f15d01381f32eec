// The identity photographs on submission: shrinking a 3000 x 4000 camera
// picture, then encoding the three results as JPEG at quality 0.5 with
// their Base64 texts and signs, and Base64 alone.
// Aims on one core: shrinking under 100 ms; the three encodings with their
// signs under 60 ms; Base64 at least 500 MB/s. Measured pinned to one core
// of a loaded 8-core machine: about 6 ms, 17-26 ms and 0.7-1.5 GB/s.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "account/realname/upload_photo_view_controller.h"
#include "platform/ui/image.h"

namespace {

// A camera-like picture: smooth gradients with some texture, so the JPEG
// is neither trivial nor noise.
std::shared_ptr<const ui::Image> cameraPicture(int width, int height, int seed) {
  ui::Image::Bytes px(static_cast<std::size_t>(width) * height * 4);
  std::uint32_t noise = 2463534242u + static_cast<std::uint32_t>(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>((x * 255 / width + (noise & 15)) & 0xFF);
      p[1] = static_cast<std::uint8_t>((y * 255 / height + seed * 40) & 0xFF);
      p[2] = static_cast<std::uint8_t>(((x + y) / 8 + (noise >> 28)) & 0xFF);
      p[3] = 255;
    }
  }
  return ui::Image::withPixels(width, height, std::move(px));
}

void BM_ShrinkCameraPicture(benchmark::State& state) {
  auto picture = cameraPicture(3000, 4000, 0);
  for (auto _ : state) {
    auto shrunk = UploadPhotoViewController::scaleImage(*picture);
    benchmark::DoNotOptimize(shrunk);
  }
}
BENCHMARK(BM_ShrinkCameraPicture)->Unit(benchmark::kMillisecond);

void BM_EncodeAndSignThreePictures(benchmark::State& state) {
  std::shared_ptr<const ui::Image> shrunk[3];
  for (int i = 0; i < 3; ++i) shrunk[i] = UploadPhotoViewController::scaleImage(*cameraPicture(3000, 4000, i));
  for (auto _ : state) {
    for (const auto& picture : shrunk) {
      auto jpeg = picture->jpegData(UploadPhotoViewController::kJpegQuality);
      auto base = UploadPhotoViewController::getImageBase(jpeg);
      auto sign = UploadPhotoViewController::getImageSign(jpeg);
      benchmark::DoNotOptimize(base);
      benchmark::DoNotOptimize(sign);
    }
  }
}
BENCHMARK(BM_EncodeAndSignThreePictures)->Unit(benchmark::kMillisecond);

void BM_Base64(benchmark::State& state) {
  auto jpeg = UploadPhotoViewController::scaleImage(*cameraPicture(3000, 4000, 1))->jpegData(0.5);
  for (auto _ : state) {
    auto base = UploadPhotoViewController::getImageBase(jpeg);
    benchmark::DoNotOptimize(base);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(jpeg.size()));
}
BENCHMARK(BM_Base64);

}  // namespace

BENCHMARK_MAIN();
