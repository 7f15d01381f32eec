// The simulated EMV audio reader with old firmware on the headset jack. It
// hears the phone's C05 frames at 3000 bit/s, or at 11025 when the phone's
// output has been raised (the fast contactless and FeliCa commands, or a
// reader that answers at the high rate), and answers at 4000 bit/s, or at
// 7350 when made so. Its frames leave one at a time, a short silence apart.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/sim/first_vendor/audio_link_reader.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_card_flow.h"
#include "tests/sim/first_vendor/emv_reader/old_audio_firmware.h"

namespace sim {

class OldAudioReader : public AudioLinkReader {
 public:
  explicit OldAudioReader(double replyBitRate = 4000);
  static Link oldAudioLink(double replyBitRate);

  OldAudioFirmware& firmware() { return firmware_; }
  // What the reader does with cards by itself, made on first use (until
  // then the firmware answers only what a test tells it).
  OldAudioCardFlow& cards();
  // The bit rate at which each frame of the phone was heard, in order.
  std::vector<std::pair<std::uint8_t, double>> heardRates() const;

  void onFrame(const platform::bytes::Bytes& frame) override;
  void hear(double sampleRate, int channels, std::span<const std::int16_t> samples) override;
  void speak(double sampleRate, std::span<std::int16_t> samples) override;

 private:
  // A frame heard at either rate whose CRC holds goes to the firmware.
  void route(const platform::bytes::Bytes& frame, double bitRate);
  void record(std::uint8_t id, double bitRate);
  // The reader's frames go out one at a time, each after a short silence
  // behind the one before, as the phone needs to tell them apart.
  void transmit(const platform::bytes::Bytes& frame);

  OldAudioFirmware firmware_;
  std::mutex cardsMutex_;
  std::unique_ptr<OldAudioCardFlow> cards_;
  std::mutex pendingMutex_;
  std::deque<platform::bytes::Bytes> pending_;
  mutable std::mutex rateMutex_;
  std::vector<std::pair<std::uint8_t, double>> heardRates_;
  std::mutex highMutex_;
  PhoneSignalListener highListener_{11025};
  std::vector<std::int16_t> highChannel_;
};

}  // namespace sim
