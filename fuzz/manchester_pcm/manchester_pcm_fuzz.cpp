// The first vendor's audio modem on the microphone's samples: the decoder
// front takes the captured buffers one by one, decodes the Manchester
// signal in them and stores the finished packets, which the hub fetches
// after each buffer.
//
// One modem serves the whole process: each input has it made anew in its
// place, as fresh as one made for the input (its receiver, packet store
// and settings have no reset that covers them all) without its allocation,
// which the sanitizer fills and quarantines. What bounds the speed is the
// number of samples an input carries.
//
// Input: the data rate (byte 0: 7350, 4000, 2000, 1500, 3000, 6000, 8000
// or 11025 bit/s), the end detection and batch mode (byte 1: bit 0 by
// length, else by silence; bits 1 to 7 the batch count, 0 none), the
// buffer size (byte 2: n x 8 samples, 0 one sample), then 16-bit
// little-endian samples at 44,100 Hz.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/audio/audio_types.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/link/audio/ae1_decoder_controller.h"

namespace {

constexpr std::array<double, 8> kDataRates = {7350, 4000, 2000, 1500, 3000, 6000, 8000, 11025};

// The process's modem, made anew for the input.
AE1_DecoderController& freshDecoder() {
  alignas(AE1_DecoderController) static std::byte storage[sizeof(AE1_DecoderController)];
  static AE1_DecoderController* decoder = nullptr;
  if (decoder) std::destroy_at(decoder);
  decoder = std::construct_at(reinterpret_cast<AE1_DecoderController*>(storage));
  return *decoder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const double rate = kDataRates[in.byte() % kDataRates.size()];
  const std::uint8_t ending = in.byte();
  const std::size_t bufferSize = in.byte() * std::size_t{8};
  const std::vector<std::int16_t> samples = in.samples();

  AE1_DecoderController& decoder = freshDecoder();
  decoder.SetDataRate(rate);
  if (ending & 1) {
    decoder.setDecodeMethod_EndDetectByLength();
  } else {
    decoder.setDecodeMethod_EndDetectBySlience();
  }
  decoder.setBatchMode(ending >> 1);

  const std::size_t step = bufferSize == 0 ? 1 : bufferSize;
  for (std::size_t at = 0; at < samples.size(); at += step) {
    const std::size_t frames = std::min(step, samples.size() - at);
    // The buffer holds exactly its samples, so that a read past them is caught.
    std::vector<std::int16_t> buffer(samples.begin() + static_cast<std::ptrdiff_t>(at),
                                     samples.begin() + static_cast<std::ptrdiff_t>(at + frames));
    audio::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0].numberChannels = 1;
    list.buffers[0].dataByteSize = static_cast<std::uint32_t>(frames * 2);
    list.buffers[0].data = buffer.data();
    decoder.decodeSignal(&list, static_cast<std::uint32_t>(frames));
    while (!decoder.getSignalResult().empty()) {
    }
  }
  return 0;
}
