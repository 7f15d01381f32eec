#include "readers/first_vendor/link/audio/ae1_wav_buffer.h"

#include <algorithm>
#include <cstring>

void AE1_WavBuffer::Clear() {
  for (int k = 0; k < kBuffers; ++k) {
    auto& buffer = buffers[k];
    if (!buffer.empty()) {
      // Wiped over the buffer's own size, whatever size it was made with.
      volatile std::uint8_t* bytes = reinterpret_cast<volatile std::uint8_t*>(buffer.data());
      const std::size_t size = buffer.size() * sizeof(std::int16_t);
      for (std::size_t i = 0; i < size; ++i) bytes[i] = 0xFF;
      for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
    }
    std::vector<std::int16_t>().swap(buffer);
    lengths[k] = 0;
  }
}
