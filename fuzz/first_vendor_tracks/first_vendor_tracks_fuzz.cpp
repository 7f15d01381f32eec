// The first vendor's track-data packets: a swiped or read card, laid out by
// its FormatID, as the hub decodes it for the reader family it serves (the
// client code, which changes some layouts), and the TLV form 0x65.
//
// Input: the client code (the first byte: 0 the swiper, 13 the unified EMV
// controller, else the code of the byte), then the packet.
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "readers/first_vendor/link/generic_audio_controller.h"

namespace {

// A hub without its audio modem or Bluetooth: the decoders need neither.
GA_GenericAudioController& hub() {
  static const std::shared_ptr<GA_GenericAudioController> h = [] {
    platform::setLogLevel(platform::LogLevel::Off);
    return std::make_shared<GA_GenericAudioController>();
  }();
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const int clientCode = in.byte() % 16;
  const platform::bytes::Bytes packet = in.restBytes();
  GA_GenericAudioController& h = hub();
  h.setClientCode(clientCode);
  h.decodeTrackDataPacketFormat(packet);
  h.decodeTrackDataPacketFormat_TlvFormat(packet);
  return 0;
}
