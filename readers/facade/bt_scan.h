// The Bluetooth search's side of the reader contract: who hears that the
// person connected or left the search the application shows.
#pragma once

#include <memory>

#include "readers/facade/bt_device.h"

class BTScanViewControllerDelegate {
 public:
  virtual ~BTScanViewControllerDelegate() = default;
  virtual void posDidConnect() = 0;
  // The user left the scan screen: the adapter stops scanning and closes
  // the search window.
  virtual void posConnectCancel() = 0;
};

// Appends to `list` every device of `batch` not already in it (by
// BTDevice::isEqual), in batch order; answers whether any was added.
bool appendNewDevices(BTDeviceList& list, const BTDeviceList& batch);
