// The Tavro Bluetooth LE reader's replies: the values its module notifies,
// reassembled into 'm' frames, and every whole frame parsed as the
// Bluetooth command API parses it, with the link state the input gives.
//
// Input: byte 0 bit 0 the reader kind is 5 (the second layout of the KSN and
// EMV replies), bits 1-2 the card layout (0x93's control mode), bits 3-4 the
// EMV layout, bit 5 a CA-key download runs, bit 6 a MAC is expected (00 11
// 22 33); byte 1 the packages of the print list (mod 8); then the notified
// values, each a length byte (mod 64) and that many bytes.
#include <array>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "readers/second_vendor/bluetooth/tavro_ble_reply.h"
#include "readers/second_vendor/bluetooth/tavro_reply_assembler.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  platform::setLogLevel(platform::LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t flags = in.byte();
  tavro::BluetoothReplyLink link;
  link.deviceKind = (flags & 1) ? tavro::kDeviceKindSecondLayout : 1;
  link.extCtrlMode = (flags >> 1) & 3;
  link.emvMode = (flags >> 3) & 3;
  link.caKeyUpdate = (flags >> 5) & 1;
  if ((flags >> 6) & 1) link.expectedMac = std::array<std::uint8_t, 4>{0x00, 0x11, 0x22, 0x33};
  link.printPackages = in.byte() % 8;

  TavroReplyAssembler assembler;
  while (in.remaining() > 0) {
    const tavro::Bytes value = in.takeBytes(in.byte() % 64);
    if (assembler.feed(value) != TavroReplyAssembler::Outcome::Frame) continue;
    const tavro::Bytes frame = assembler.takeFrame();
    TavroResult result;
    tavro::ReplyEffects effects;
    std::optional<int> keyPageError;
    tavro::parseBluetoothReply(frame, link, result, effects, &keyPageError);
  }
  return 0;
}
