/*
 * Puts the simulated terminal behind a Bluetooth LE link. Written bytes collect in pending_ until
 * gatherFrames can cut whole frames from them for the terminal; answers come back through the
 * callbacks that create attaches, as notifications or as a disconnect. Peripherals should come
 * from create, since the constructor alone attaches no callbacks. A disconnect empties pending_,
 * so each link starts at a frame boundary.
 */
#include "tests/sim/zf200/sim_zf200_peripheral.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t kPeripheralFrameStart = 0x02;
// Start, two headers, sequence, type, id and the BCD length.
constexpr std::size_t kPeripheralFrameHead = 8;
// CRC and end byte.
constexpr std::size_t kPeripheralFrameTail = 3;

std::vector<ble::ServiceSpec> zf200Services(bool withWrite) {
  ble::ServiceSpec service{"FFFF", {}};
  if (withWrite) service.characteristics.push_back({"FF02", ble::kPropertyWriteWithoutResponse});
  service.characteristics.push_back({"FF01", ble::kPropertyNotify});
  return {service};
}

}  // namespace

std::shared_ptr<SimZF200Peripheral> SimZF200Peripheral::create(Options options) {
  auto terminal = std::make_shared<SimZF200>(options.seed);
  auto peripheral = std::make_shared<SimZF200Peripheral>(std::move(options), terminal);
  // The peripheral owns the terminal, so callbacks holding a strong pointer back could keep both
  // alive forever.
  std::weak_ptr<SimZF200Peripheral> weak = peripheral;
  terminal->setNotificationSize(kNotificationBytes);
  terminal->attach(
      platform::RunLoop::main(),
      [weak](const Bytes& notification) {
        if (auto self = weak.lock()) self->notify("FF01", notification);
      },
      [weak] {
        if (auto self = weak.lock()) self->disconnect();
      });
  return peripheral;
}

SimZF200Peripheral::SimZF200Peripheral(Options options, std::shared_ptr<SimZF200> terminal)
    : ble::SimulatedPeripheral(options.identifier, options.name,
                               zf200Services(options.withWriteCharacteristic)),
      terminal_(std::move(terminal)) {}

void SimZF200Peripheral::switchOn() {
  // shared_from_this needs an owning shared_ptr, so this cannot be called from the constructor.
  ble::SimulatedRadio::shared()->addPeripheral(
      std::static_pointer_cast<SimZF200Peripheral>(shared_from_this()));
}

void SimZF200Peripheral::switchOff() {
  ble::SimulatedRadio::shared()->removePeripheral(
      std::static_pointer_cast<SimZF200Peripheral>(shared_from_this()));
}

void SimZF200Peripheral::dropOnNextRequest() {
  SimZF200::Faults faults;
  faults.endOfService = true;
  terminal_->injectFaults(faults);
}

std::optional<ble::Error> SimZF200Peripheral::onWrite(const std::string& characteristic,
                                                      const Bytes& data, bool /*withResponse*/) {
  if (ble::normalizeUUID(characteristic) != ble::normalizeUUID("FF02")) {
    return ble::Error{ble::Error::kNotSupported, "not writable"};
  }
  pending_.insert(pending_.end(), data.begin(), data.end());
  gatherFrames();
  return std::nullopt;
}

// Half a frame left from the old link would otherwise be joined to the first bytes of the next.
void SimZF200Peripheral::onDisconnect() { pending_.clear(); }

void SimZF200Peripheral::gatherFrames() {
  for (;;) {
    const auto start = std::find(pending_.begin(), pending_.end(), kPeripheralFrameStart);
    pending_.erase(pending_.begin(), start);
    if (pending_.size() < kPeripheralFrameHead) return;
    // The length covers the data alone: BCD 00 05 makes a frame of 8 + 5 + 3 = 16 bytes.
    const auto length = zf200FromBcd(ByteView(pending_.data() + 6, 2));
    if (!length) {
      // Dropping just this byte lets the search find a real start among the bytes behind it.
      pending_.erase(pending_.begin());  // no frame starts here
      continue;
    }
    const std::size_t total = kPeripheralFrameHead + *length + kPeripheralFrameTail;
    if (pending_.size() < total) return;
    Bytes frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
    // Taken out before the terminal runs, so pending_ already holds just the bytes that follow.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(total));
    terminal_->receive(frame);
  }
}

}  // namespace sim
