/*
 * Carries the EMV firmware's frames over simulated Bluetooth writes and notifications. A write is
 * accepted first and heard kAnswerDelay later on the run loop, where hearWrite() unpacks it,
 * checks length and CRC and passes it to the firmware. The firmware's answers come back through
 * transmit(), which stuffs the frames that need it. The card flows sit behind the firmware as its
 * command handler.
 */
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/run_loop.h"
#include "tests/sim/first_vendor/link_checks.h"

namespace sim {

namespace {

constexpr std::uint8_t kPadStuffOpen = 0xAA;
constexpr std::uint8_t kPadStuffClose = 0xBB;
constexpr std::uint8_t kPadStuffEscape = 0xCC;
// The start-up exchange of a Bluetooth reader.
constexpr std::uint8_t kPadStartUp = 0x55;
const platform::bytes::Bytes kPadStartUpAnswer{0x66, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xBD};

bool padStuffingByte(std::uint8_t b) { return b == kPadStuffOpen || b == kPadStuffClose || b == kPadStuffEscape; }

BleLinkReader::Options padOptions() {
  BleLinkReader::Options options;
  options.identifier = EmvBlePad::kIdentifier;
  options.name = EmvBlePad::kName;
  return options;
}

EmvCardFlow::Options padFlowOptions() {
  EmvCardFlow::Options options;
  options.isPad = true;
  options.pin = EmvCardFlow::PinEntry::OnTheKeypad;
  options.contactless = false;
  return options;
}

}  // namespace

// The pad must be owned by a shared_ptr, because onWrite() and switchOff() call
// shared_from_this().
std::shared_ptr<EmvBlePad> EmvBlePad::create() { return std::make_shared<EmvBlePad>(); }

// firmware_ is declared before cards_, so it exists when the flow installs its handler and is
// still there when the flow's destructor clears it.
EmvBlePad::EmvBlePad()
    : BleLinkReader(padOptions()),
      firmware_([this](const Bytes& frame) { transmit(frame); }),
      cards_(firmware_, padFlowOptions()) {}

void EmvBlePad::switchOn() { appear(); }

void EmvBlePad::switchOff() {
  ble::SimulatedRadio::shared()->removePeripheral(std::static_pointer_cast<EmvBlePad>(shared_from_this()));
  cards_.switchOff();
}

std::optional<ble::Error> EmvBlePad::onWrite(const std::string& characteristic, const Bytes& data, bool withResponse) {
  auto refused = BleLinkReader::onWrite(characteristic, data, withResponse);
  if (refused) return refused;
  // The weak pointer lets the pad go away before the delay is over; the write is then dropped. The
  // data is copied because the caller's reference may not last that long.
  std::weak_ptr<EmvBlePad> weak = std::static_pointer_cast<EmvBlePad>(shared_from_this());
  platform::RunLoop::current()->performAfter(kAnswerDelay, [weak, data] {
    if (auto pad = weak.lock()) pad->hearWrite(data);
  });
  return std::nullopt;
}

void EmvBlePad::hearWrite(const Bytes& data) {
  if (data.empty()) return;
  if (data[0] == kPadStartUp) {
    transmit(kPadStartUpAnswer);
    return;
  }
  Bytes frame;
  if (data[0] == kPadStuffOpen) {
    // A frame of the one-byte protocol, byte-stuffed.
    if (data.size() < 3 || data.back() != kPadStuffClose) return;
    // The loop stops short of the closing byte, and an escape counts when a stuffing byte other
    // than the closing one follows it: AA 50 CC BB BB gives 50 BB.
    for (std::size_t i = 1; i + 1 < data.size(); ++i) {
      if (data[i] == kPadStuffEscape && i + 2 < data.size() && padStuffingByte(data[i + 1])) ++i;
      frame.push_back(data[i]);
    }
    // Command, flag, length (2), data, CRC-8 of all before.
    if (frame.size() < 5) return;
    const std::size_t length = static_cast<std::size_t>(frame[2]) << 8 | frame[3];
    // The length must match exactly: a frame with 2 data bytes has 7 bytes, its CRC the last.
    if (frame.size() != 5 + length || linkCrc8(platform::bytes::ByteView(frame.data(), 4 + length)) != frame.back()) {
      return;
    }
  } else {
    // A channel frame: flags, block, length (2), data, CRC-8 of all before.
    if (data.size() < 5) return;
    const std::size_t length = static_cast<std::size_t>(data[2]) << 8 | data[3];
    if (data.size() != 5 + length || linkCrc8(platform::bytes::ByteView(data.data(), 4 + length)) != data.back()) return;
    frame = data;
  }
  firmware_.onPhoneFrame(frame);
}

void EmvBlePad::transmit(const Bytes& frame) {
  if (frame.empty()) return;
  // The one-byte protocol travels byte-stuffed; channel frames as they are.
  if (frame[0] != 0x51 && frame[0] != 0x4E) {
    send(frame);
    return;
  }
  Bytes stuffed{kPadStuffOpen};
  // Opening, closing and escape bytes inside the frame get an escape before them: 51 AA travels as
  // AA 51 CC AA BB.
  for (std::uint8_t b : frame) {
    if (padStuffingByte(b)) stuffed.push_back(kPadStuffEscape);
    stuffed.push_back(b);
  }
  stuffed.push_back(kPadStuffClose);
  send(stuffed);
}

}  // namespace sim
