// The Tavro Bluetooth LE reader's replies: the values its module notifies,
// reassembled into 'm' frames, and every whole frame parsed as the
// Bluetooth command API parses it, with the link state the input gives.
//
// Input: byte 0 bit 0 the reader kind is 5 (the second layout of the KSN and
// EMV replies), bits 1-2 the card layout (0x93's control mode), bits 3-4 the
// EMV layout, bit 5 a CA-key download runs, bit 6 a MAC is expected (00 11
// 22 33); byte 1 the packages of the print list (mod 8); then the notified
// values, each a length byte (mod 64) and that many bytes.
//
// Byte 0 bit 7 set: a reply the simulated reader writes instead, read back:
// after byte 1 the class (two bytes), sub-command and status, then the
// data (4 KiB at most); notified in values of 20 bytes as the simulated module sends them,
// it must make that frame, byte for byte, at its last value.
//
// The values' bytes are also notified as one value, to a fresh assembler:
// up to the first frame, what the values make must be what the whole makes.
// The one difference allowed is a frame that ends before the bytes do: the
// whole is too long for it (LengthError), where the values may complete it
// before their last. (Empty values are left out: they are no part of a
// frame.)
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/foundation/log.h"
#include "readers/second_vendor/bluetooth/tavro_ble_reply.h"
#include "readers/second_vendor/bluetooth/tavro_reply_assembler.h"
#include "tests/sim/second_vendor/tavro_ble_reader.h"

namespace {

using Outcome = TavroReplyAssembler::Outcome;

// What an assembler made of some values: its outcome once it stops
// waiting (or after the last value), the frame, and how many values it
// took.
struct Assembled {
  Outcome outcome = Outcome::Waiting;
  tavro::Bytes frame;
  std::size_t fed = 0;
};

Assembled assemble(const std::vector<tavro::Bytes>& values) {
  TavroReplyAssembler assembler;
  Assembled out;
  for (const tavro::Bytes& value : values) {
    ++out.fed;
    out.outcome = assembler.feed(value);
    if (out.outcome == Outcome::Waiting) continue;
    if (out.outcome == Outcome::Frame) out.frame = assembler.takeFrame();
    break;
  }
  return out;
}

// The values and their bytes as one value make the same.
void compareWhole(const std::vector<tavro::Bytes>& values) {
  if (values.size() < 2) return;
  tavro::Bytes bytes;
  for (const tavro::Bytes& value : values) bytes.insert(bytes.end(), value.begin(), value.end());
  const Assembled whole = assemble({bytes});
  const Assembled split = assemble(values);
  // Stopped before the last value: the first was no frame start, as the
  // whole was not, or a frame ended before the bytes did.
  if (split.fed < values.size() &&
      ((split.fed == 1 && split.outcome == whole.outcome) || whole.outcome == Outcome::LengthError))
    return;
  if (split.outcome == whole.outcome && split.frame == whole.frame) return;
  std::fprintf(
      stderr,
      "tavro_ble: %zu bytes whole give outcome %d (%zu-byte frame), in %zu values outcome %d "
      "(%zu-byte frame) at value %zu\n",
      bytes.size(), static_cast<int>(whole.outcome), whole.frame.size(), values.size(),
      static_cast<int>(split.outcome), split.frame.size(), split.fed);
  __builtin_trap();
}

// The most data a reply carries here: its length travels in 16 bits.
constexpr std::size_t kMostData = 4096;

// The simulated reader's reply, notified as the module sends it.
tavro::Bytes simulatedReply(fuzz::Input& in) {
  const unsigned commandClass = in.u16();
  const unsigned sub = in.byte();
  const unsigned status = in.byte();
  const tavro::Bytes written =
      sim::TavroBleReader::replyFrame(commandClass, sub, status, in.takeBytes(kMostData));
  const std::vector<tavro::Bytes> values = fuzz::pieces(written, 20);
  const Assembled read = assemble(values);
  if (read.outcome != Outcome::Frame || read.fed != values.size() || read.frame != written) {
    std::fprintf(stderr,
                 "tavro_ble: the simulated reader's %zu-byte reply reads as outcome %d (%zu bytes) "
                 "at value %zu "
                 "of %zu\n",
                 written.size(), static_cast<int>(read.outcome), read.frame.size(), read.fed,
                 values.size());
    __builtin_trap();
  }
  return read.frame;
}

}  // namespace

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

  if (flags & 0x80) {
    TavroResult result;
    tavro::ReplyEffects effects;
    std::optional<int> keyPageError;
    tavro::parseBluetoothReply(simulatedReply(in), link, result, effects, &keyPageError);
    return 0;
  }

  TavroReplyAssembler assembler;
  std::vector<tavro::Bytes> values;
  while (in.remaining() > 0) {
    const tavro::Bytes value = in.takeBytes(in.byte() % 64);
    if (!value.empty()) values.push_back(value);
    if (assembler.feed(value) != TavroReplyAssembler::Outcome::Frame) continue;
    const tavro::Bytes frame = assembler.takeFrame();
    TavroResult result;
    tavro::ReplyEffects effects;
    std::optional<int> keyPageError;
    tavro::parseBluetoothReply(frame, link, result, effects, &keyPageError);
  }
  compareWhole(values);
  return 0;
}
