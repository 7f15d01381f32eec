// Helpers of the audio modem tests: playing the generator's output as the
// jack would carry it, and feeding samples to a decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/audio_types.h"
#include "platform/foundation/bytes.h"
#include "readers/first_vendor/link/audio/ae1_command_generator.h"
#include "readers/first_vendor/link/audio/ae1_decoder_controller.h"

namespace audio_modem_test {

using platform::bytes::Bytes;

// The stereo frames (left, right interleaved) the generator's handler
// writes over `frames` frames, in cycles of 512 as the unit asks for them.
inline std::vector<std::int16_t> playOutput(AE1_CommandGenerator& generator, std::size_t frames,
                                            std::uint32_t cycle = 512) {
  std::vector<std::int16_t> out;
  std::vector<std::uint8_t> bytes(cycle * 4);
  for (std::size_t done = 0; done < frames; done += cycle) {
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    audio::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {2, cycle * 4, bytes.data()};
    generator.playerCallbackHandler(cycle, &list);
    for (std::uint32_t i = 0; i < cycle * 2; ++i) out.push_back(audio::readSample(&bytes[i * 2], true));
  }
  out.resize(frames * 2);
  return out;
}

// One channel (0 left, 1 right) of interleaved stereo frames.
inline std::vector<std::int16_t> channelOf(const std::vector<std::int16_t>& stereo, int channel) {
  std::vector<std::int16_t> out;
  for (std::size_t i = channel; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

// The waveform length the hub asks for: 2 x int(44100 / rate x 8 x bytes).
inline int waveLength(double rate, std::size_t bytes) {
  return 2 * static_cast<int>(44100.0 / rate * 8 * static_cast<double>(bytes));
}

// An audio frame as the link layer builds it: zero bytes, the marker 0x01,
// the body, a trailing zero byte.
inline Bytes audioFrame(const Bytes& body, int zeros = 16) {
  Bytes frame(static_cast<std::size_t>(zeros), 0x00);
  frame.push_back(0x01);
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(0x00);
  return frame;
}

// Feeds mono samples to the decoder in buffers of 512.
inline void decode(AE1_DecoderController& decoder, const std::vector<std::int16_t>& samples) {
  for (std::size_t at = 0; at < samples.size(); at += 512) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(512, samples.size() - at));
    audio::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {1, n * 2, const_cast<std::int16_t*>(samples.data() + at)};
    decoder.decodeSignal(&list, n);
  }
}

}  // namespace audio_modem_test
