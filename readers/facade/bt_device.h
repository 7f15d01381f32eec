// A reader found by a Bluetooth scan, as the adapter's library reports it
// (a Bluetooth LE peripheral or a vendor's device record). The scan screen
// only shows its name and hands the same object back to connect it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BTDevice {
 public:
  virtual ~BTDevice() = default;
  virtual std::string name() const = 0;
  // Whether the two stand for the same reader (the default: the same object).
  virtual bool isEqual(const BTDevice& other) const { return this == &other; }
  // The identifier of the reader's peripheral on the radio ("" when the
  // record has none): tells a search which peripherals it reported.
  virtual std::string identifier() const { return {}; }
};

using BTDeviceList = std::vector<std::shared_ptr<BTDevice>>;
// One batch of devices found by a scan.
using BTDevicesBlock = std::function<void(const BTDeviceList& devices)>;
