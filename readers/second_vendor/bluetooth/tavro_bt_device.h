// A Tavro Bluetooth reader found by a search, as the scan screen lists it:
// the module's peripheral under its advertised name; the same reader as
// another of the same identifier.
#pragma once

#include <memory>
#include <string>

#include "platform/ble/ble.h"
#include "readers/facade/bt_device.h"

class TavroBTDevice : public BTDevice {
 public:
  explicit TavroBTDevice(std::shared_ptr<ble::Peripheral> peripheral) : peripheral_(std::move(peripheral)) {}

  std::string name() const override { return peripheral_->name().value_or(peripheral_->identifier()); }
  bool isEqual(const BTDevice& other) const override {
    const auto* device = dynamic_cast<const TavroBTDevice*>(&other);
    return device && device->peripheral_->identifier() == peripheral_->identifier();
  }
  std::string identifier() const override { return peripheral_ ? peripheral_->identifier() : std::string(); }
  const std::shared_ptr<ble::Peripheral>& peripheral() const { return peripheral_; }

 private:
  std::shared_ptr<ble::Peripheral> peripheral_;
};
