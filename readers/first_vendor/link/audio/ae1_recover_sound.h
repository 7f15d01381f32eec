// The short sound that brings the platform's audio back after the remote
// I/O unit could not be set up: silent MPEG-1 Layer III audio (44,100 Hz,
// mono, 128 kbit/s), an information frame announcing the number of audio
// frames, then those frames. Built when the program is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ae1_recover_sound {

inline constexpr int kAudioFrames = 117;
inline constexpr int kFrames = kAudioFrames + 1;  // with the information frame
inline constexpr int kBitRate = 128000;
inline constexpr int kSampleRate = 44100;

// Bytes of frame `index`: 144 x bit rate / sample rate, the remainders
// carried so that the frames average it exactly (417 or 418 bytes).
constexpr std::size_t frameOffset(int index) {
  return static_cast<std::size_t>(static_cast<std::int64_t>(index) * 144 * kBitRate / kSampleRate);
}
inline constexpr std::size_t kSize = frameOffset(kFrames);

constexpr std::array<std::uint8_t, kSize> build() {
  std::array<std::uint8_t, kSize> bytes{};
  for (int frame = 0; frame < kFrames; ++frame) {
    const std::size_t at = frameOffset(frame);
    const bool padded = frameOffset(frame + 1) - at == 418;
    bytes[at] = 0xFF;
    bytes[at + 1] = 0xFB;                               // MPEG-1, Layer III, no CRC
    bytes[at + 2] = 0x90 | (padded ? 0x02 : 0x00);      // 128 kbit/s, 44,100 Hz
    bytes[at + 3] = 0xC4;                               // mono, original
    // The side information (17 bytes for mono) stays zero: every granule
    // is empty, which decodes to silence.
    if (frame == 0) {
      const std::size_t tag = at + 4 + 17;
      bytes[tag] = 'I';
      bytes[tag + 1] = 'n';
      bytes[tag + 2] = 'f';
      bytes[tag + 3] = 'o';
      bytes[tag + 7] = 0x01;  // the frame count follows
      bytes[tag + 11] = static_cast<std::uint8_t>(kAudioFrames);
    }
  }
  return bytes;
}

inline constexpr std::array<std::uint8_t, kSize> kBytes = build();

}  // namespace ae1_recover_sound
