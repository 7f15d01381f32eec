/*
 * Turns the phone's sound into frames and hands the intact ones to the EMV firmware, whose answers
 * go out through answer(). The samples take two paths: the base class's listener, whose frames
 * arrive in onFrame(), and a low-rate listener that hear() runs on the first channel. Both paths
 * end in route(), which checks length and CRC and drops what fails. The card flows join on the
 * first call of cards().
 */
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"

#include "tests/sim/first_vendor/link_checks.h"

namespace sim {

EmvAudioReader::EmvAudioReader()
    : AudioLinkReader(emvLink()), firmware_([this](const platform::bytes::Bytes& frame) { answer(frame); }) {}

AudioLinkReader::Link EmvAudioReader::emvLink() {
  Link link;
  link.listenBitRate = 11025;
  link.replyBitRate = 7350;
  // A reader with several messages to send pauses between them.
  link.frameGap = 0.05;
  return link;
}

EmvCardFlow& EmvAudioReader::cards() {
  // The lock keeps two first calls from building two flows, which would each claim the firmware's
  // one command handler.
  std::lock_guard lock(cardsMutex_);
  if (!cards_) cards_ = std::make_unique<EmvCardFlow>(firmware_, EmvCardFlow::Options{});
  return *cards_;
}

void EmvAudioReader::onFrame(const platform::bytes::Bytes& frame) { route(frame); }

void EmvAudioReader::hear(double sampleRate, int channels, std::span<const std::int16_t> samples) {
  AudioLinkReader::hear(sampleRate, channels, samples);
  // This check also keeps the division by channels below from meeting zero.
  if (sampleRate != PhoneSignalListener::kSampleRate || channels < 1) return;
  PhoneSignalListener::Heard heard;
  {
    std::lock_guard lock(lowMutex_);
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    lowChannel_.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) lowChannel_[i] = samples[i * static_cast<std::size_t>(channels)];
    lowListener_.listen(lowChannel_, heard);
  }
  for (const auto& frame : heard.frames) route(frame);
}

void EmvAudioReader::route(const platform::bytes::Bytes& frame) {
  if (frame.size() >= 5 && frame[0] == 0x50) {
    // Init: ID, flag, length (2), data, CRC-8 of all before.
    const std::size_t length = static_cast<std::size_t>(frame[2]) << 8 | frame[3];
    // The size test comes first, so the CRC byte at 4 + length exists before it is read.
    if (frame.size() < 5 + length || linkCrc8(platform::bytes::ByteView(frame.data(), 4 + length)) != frame[4 + length]) {
      return;
    }
    firmware_.onPhoneFrame(frame);
    return;
  }
  if (frame.size() >= 6 && frame[0] == 0x10) {
    const std::size_t length = static_cast<std::size_t>(frame[3]) << 8 | frame[4];
    if (frame.size() < 6 + length || linkCrc8(platform::bytes::ByteView(frame.data(), 5 + length)) != frame[5 + length]) {
      return;
    }
    // The CRC covers the 0x10 marker, so it is checked before the marker is dropped.
    firmware_.onPhoneFrame(platform::bytes::Bytes(frame.begin() + 1, frame.end()));
  }
}

}  // namespace sim
