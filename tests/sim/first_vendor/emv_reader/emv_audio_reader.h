// The simulated EMV reader on the headset jack. It hears the phone's Init
// at 3000 bit/s and its channel frames at 11025 (or at 3000 when the
// phone's output has not been raised again), and answers at 7350 bit/s.
#pragma once

#include <memory>

#include "tests/sim/first_vendor/audio_link_reader.h"
#include "tests/sim/first_vendor/emv_reader/emv_card_flow.h"
#include "tests/sim/first_vendor/emv_reader/emv_reader_firmware.h"

namespace sim {

class EmvAudioReader : public AudioLinkReader {
 public:
  EmvAudioReader();
  static Link emvLink();

  EmvReaderFirmware& firmware() { return firmware_; }
  // The reader's card flows (PIN asked of the phone): made on first use;
  // until then only scripted replies answer the phone.
  EmvCardFlow& cards();

  void onFrame(const platform::bytes::Bytes& frame) override;
  void hear(double sampleRate, int channels, std::span<const std::int16_t> samples) override;

 private:
  // A frame heard at either rate: the Init of the one-byte protocol or a
  // channel frame behind the jack's 0x10 marker, its CRC intact.
  void route(const platform::bytes::Bytes& frame);

  EmvReaderFirmware firmware_;
  std::mutex cardsMutex_;
  std::unique_ptr<EmvCardFlow> cards_;
  std::mutex lowMutex_;
  PhoneSignalListener lowListener_{3000};
  std::vector<std::int16_t> lowChannel_;
};

}  // namespace sim
