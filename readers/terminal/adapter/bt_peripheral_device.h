// A terminal found by the scan, as the scan screen lists it: a Bluetooth LE
// peripheral, the same reader as another of the same identifier (the scan
// reports the terminal again with every advertisement).
#pragma once

#include <memory>
#include <string>

#include "platform/ble/ble.h"
#include "readers/facade/bt_device.h"

class BTPeripheralDevice : public BTDevice {
 public:
  explicit BTPeripheralDevice(std::shared_ptr<ble::Peripheral> peripheral)
      : peripheral_(std::move(peripheral)) {}

  std::string name() const override { return peripheral_->name().value_or(""); }
  bool isEqual(const BTDevice& other) const override {
    const auto* device = dynamic_cast<const BTPeripheralDevice*>(&other);
    return device && device->peripheral_->identifier() == peripheral_->identifier();
  }
  std::string identifier() const override { return peripheral_ ? peripheral_->identifier() : std::string(); }
  const std::shared_ptr<ble::Peripheral>& peripheral() const { return peripheral_; }

 private:
  std::shared_ptr<ble::Peripheral> peripheral_;
};
