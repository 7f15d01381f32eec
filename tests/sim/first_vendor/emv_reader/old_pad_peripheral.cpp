/*
 * Joins the simulated pad firmware to the Bluetooth link: the phone's writes go into the firmware,
 * and its frames leave through send(). Work the firmware puts off runs on this object's own
 * thread, which the destructor stops before the members go.
 */
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"

#include "tests/sim/persons_act.h"

namespace sim {

OldPadPeripheral::OldPadPeripheral() : OldPadPeripheral(Options{}) {}

OldPadPeripheral::OldPadPeripheral(const Options& options)
    : BleLinkReader(linkOptions(options)),
      firmware_([this](const OldPadFirmware::Bytes& bytes) { send(bytes); },
                [this](double delay, std::function<void()> work) {
                  // thread_ is constructed after firmware_, so this callback may use it only when
                  // called later, not while the firmware is being constructed.
                  PersonsAct::deliverAfter(thread_.runLoop(), delay, std::move(work));
                },
                [this] { disconnect(); }) {
  thread_.start();
  setHandler([this](const Bytes& written) -> std::optional<Bytes> {
    firmware_.onPhoneBytes(written);
    // No direct answer to the write: whatever the firmware has to say goes out through its send
    // callback.
    return std::nullopt;
  });
}

OldPadPeripheral::~OldPadPeripheral() { thread_.stop(); }

OldPadPeripheral::Bytes OldPadPeripheral::firmwareAnswer(bool damaged) {
  Bytes frame = OldPadFirmware::frame(0x51, {0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x03, 0x22});
  // AA 51 00 00 08 01 80 00 00 00 00 [03] 22 CRC BB: the major version.
  if (damaged) frame[11] = 0x04;
  return frame;
}

BleLinkReader::Options OldPadPeripheral::linkOptions(const Options& options) {
  BleLinkReader::Options link;
  link.identifier = options.identifier;
  link.name = options.name;
  return link;
}

}  // namespace sim
