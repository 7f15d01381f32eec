// The Bluetooth scan screen's side of the reader contract: who hears that
// the user connected or left, and the setters the screen offers to the
// adapter that opens it (by class name, "BTScanViewController").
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

// Implemented by the scan screen.
class BTScanScreen {
 public:
  virtual ~BTScanScreen() = default;
  virtual void setDelegate(std::weak_ptr<BTScanViewControllerDelegate> delegate) = 0;
  // The reader type to scan for (21, 23 or 24).
  virtual void setPosType(int posType) = 0;
};

// Appends to `list` every device of `batch` not already in it (by
// BTDevice::isEqual), in batch order; answers whether any was added.
bool appendNewDevices(BTDeviceList& list, const BTDeviceList& batch);
