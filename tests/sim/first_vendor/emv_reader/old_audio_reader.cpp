/*
 * Carries frames between the phone's audio link and an OldAudioFirmware. Sound from the phone
 * enters hear(), which listens at the link's own rate and again at a higher one; frames from both
 * meet in route(), which checks the CRC, notes the rate and passes on the bytes that belong to the
 * frame. Frames from the firmware come back through transmit(), which starts or queues them, and
 * speak() starts the queued ones.
 */
#include "tests/sim/first_vendor/emv_reader/old_audio_reader.h"

#include "tests/sim/first_vendor/link_checks.h"

namespace sim {

OldAudioReader::OldAudioReader(double replyBitRate)
    : AudioLinkReader(oldAudioLink(replyBitRate)),
      firmware_([this](const platform::bytes::Bytes& frame) { transmit(frame); }) {}

AudioLinkReader::Link OldAudioReader::oldAudioLink(double replyBitRate) {
  Link link;
  link.listenBitRate = 3000;
  link.replyBitRate = replyBitRate;
  return link;
}

OldAudioCardFlow& OldAudioReader::cards() {
  std::lock_guard lock(cardsMutex_);
  if (!cards_) cards_ = std::make_unique<OldAudioCardFlow>(firmware_);
  return *cards_;
}

void OldAudioReader::onFrame(const platform::bytes::Bytes& frame) { route(frame, link().listenBitRate); }

std::vector<std::pair<std::uint8_t, double>> OldAudioReader::heardRates() const {
  std::lock_guard lock(rateMutex_);
  return heardRates_;
}

void OldAudioReader::transmit(const platform::bytes::Bytes& frame) {
  std::lock_guard lock(pendingMutex_);
  // A non-empty queue also holds a new frame back, otherwise it would overtake the frames already
  // waiting.
  if (pending_.empty() && !isAnswering()) {
    answer(frame);
  } else {
    pending_.push_back(frame);
  }
}

void OldAudioReader::speak(double sampleRate, std::span<std::int16_t> samples) {
  AudioLinkReader::speak(sampleRate, samples);
  std::lock_guard lock(pendingMutex_);
  // The base class deals with this block first, so a queued frame starts in a later block at the
  // earliest, and one call starts at most one frame.
  if (!pending_.empty() && !isAnswering()) {
    answer(pending_.front());
    pending_.pop_front();
  }
}

void OldAudioReader::record(std::uint8_t id, double bitRate) {
  std::lock_guard lock(rateMutex_);
  heardRates_.emplace_back(id, bitRate);
}

void OldAudioReader::hear(double sampleRate, int channels, std::span<const std::int16_t> samples) {
  AudioLinkReader::hear(sampleRate, channels, samples);
  if (sampleRate != PhoneSignalListener::kSampleRate || channels < 1) return;
  PhoneSignalListener::Heard heard;
  {
    std::lock_guard lock(highMutex_);
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    highChannel_.resize(frames);
    // Keeps the first channel of the interleaved samples.
    for (std::size_t i = 0; i < frames; ++i) highChannel_[i] = samples[i * static_cast<std::size_t>(channels)];
    highListener_.listen(highChannel_, heard);
  }
  for (const auto& frame : heard.frames) route(frame, highListener_.bitRate());
}

void OldAudioReader::route(const platform::bytes::Bytes& frame, double bitRate) {
  if (frame.empty()) return;
  if (frame[0] == 0xF1) {
    // The phone's acknowledgement: F1, command, status, CRC-8.
    if (frame.size() < 4 || linkCrc8(platform::bytes::ByteView(frame.data(), 3)) != frame[3]) return;
    record(frame[0], bitRate);
    firmware_.onPhoneFrame(platform::bytes::Bytes(frame.begin(), frame.begin() + 4));
    return;
  }
  // Command, flag, length (2), data, CRC-8 of all before.
  if (frame.size() < 5) return;
  const std::size_t length = static_cast<std::size_t>(frame[2]) << 8 | frame[3];
  // Bytes behind the CRC are allowed and cut off below: with length 00 03 the firmware gets
  // exactly eight bytes.
  if (frame.size() < 5 + length || linkCrc8(platform::bytes::ByteView(frame.data(), 4 + length)) != frame[4 + length]) {
    return;
  }
  record(frame[0], bitRate);
  firmware_.onPhoneFrame(platform::bytes::Bytes(frame.begin(), frame.begin() + 5 + static_cast<std::ptrdiff_t>(length)));
}

}  // namespace sim
