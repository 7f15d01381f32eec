// What every part of the audio layer shares: status codes, four-character
// codes, stream formats and the sample buffers handed to callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audio {

// 0 for success, otherwise the failing call's status (often four
// characters read as a big-endian number).
using OSStatus = std::int32_t;

constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}
constexpr OSStatus statusCode(const char (&code)[5]) {
  return static_cast<OSStatus>(fourCharCode(code));
}

inline constexpr OSStatus kNoErr = 0;
inline constexpr OSStatus kParamErr = -50;

// The hardware's sample rate: the remote I/O unit runs at it.
inline constexpr double kHardwareSampleRate = 44100.0;

inline constexpr std::uint32_t kAudioFormatLinearPCM = fourCharCode("lpcm");
inline constexpr std::uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr std::uint32_t kAudioFormatFlagIsBigEndian = 1u << 1;
inline constexpr std::uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
inline constexpr std::uint32_t kAudioFormatFlagIsPacked = 1u << 3;
inline constexpr std::uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;

// A stream format. Only packed, interleaved, signed 16-bit linear PCM is
// carried by this platform's units and queues.
struct StreamFormat {
  double sampleRate = 0;
  std::uint32_t formatID = kAudioFormatLinearPCM;
  std::uint32_t formatFlags = 0;
  std::uint32_t bytesPerPacket = 0;
  std::uint32_t framesPerPacket = 0;
  std::uint32_t bytesPerFrame = 0;
  std::uint32_t channelsPerFrame = 0;
  std::uint32_t bitsPerChannel = 0;

  // Signed 16-bit packed PCM with `channels` interleaved channels.
  static StreamFormat pcm16(double sampleRate, std::uint32_t channels, bool bigEndian);
  // The formats carried: signed 16-bit packed interleaved PCM, one or two
  // channels, whole frames per packet.
  bool isCarriedPcm16() const;
  bool isBigEndian() const { return (formatFlags & kAudioFormatFlagIsBigEndian) != 0; }
};

struct AudioBuffer {
  std::uint32_t numberChannels = 0;
  std::uint32_t dataByteSize = 0;
  void* data = nullptr;
};

// The buffers of one callback; the platform fills or reads the first
// `numberBuffers` of them.
struct AudioBufferList {
  static constexpr std::size_t kMaxBuffers = 2;
  std::uint32_t numberBuffers = 0;
  AudioBuffer buffers[kMaxBuffers];
};

struct AudioTimeStamp {
  double sampleTime = 0;  // frames since the stream started
  double hostTime = 0;    // the clock's instant of the cycle
};

// A 16-bit sample as stored in a buffer of the given byte order.
inline std::int16_t readSample(const std::uint8_t* p, bool bigEndian) {
  const auto hi = bigEndian ? p[0] : p[1];
  const auto lo = bigEndian ? p[1] : p[0];
  return static_cast<std::int16_t>(static_cast<std::uint16_t>((hi << 8) | lo));
}
inline void writeSample(std::uint8_t* p, std::int16_t value, bool bigEndian) {
  const auto u = static_cast<std::uint16_t>(value);
  const auto hi = static_cast<std::uint8_t>(u >> 8);
  const auto lo = static_cast<std::uint8_t>(u & 0xFF);
  p[0] = bigEndian ? hi : lo;
  p[1] = bigEndian ? lo : hi;
}

}  // namespace audio
