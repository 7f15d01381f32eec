#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"

namespace sim {

OldPadPeripheral::OldPadPeripheral() : OldPadPeripheral(Options{}) {}

OldPadPeripheral::OldPadPeripheral(const Options& options)
    : BleLinkReader(linkOptions(options)),
      firmware_([this](const OldPadFirmware::Bytes& bytes) { send(bytes); },
                [this](double delay, std::function<void()> work) {
                  thread_.runLoop()->performAfter(delay, std::move(work));
                },
                [this] { disconnect(); }) {
  thread_.start();
  setHandler([this](const Bytes& written) -> std::optional<Bytes> {
    firmware_.onPhoneBytes(written);
    return std::nullopt;
  });
}

OldPadPeripheral::~OldPadPeripheral() { thread_.stop(); }

BleLinkReader::Options OldPadPeripheral::linkOptions(const Options& options) {
  BleLinkReader::Options link;
  link.identifier = options.identifier;
  link.name = options.name;
  return link;
}

}  // namespace sim
