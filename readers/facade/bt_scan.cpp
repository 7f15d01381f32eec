/*
 * Merges a scan batch into a list, checking each device against the growing list, so duplicates
 * within one batch are dropped too, as are null entries.
 */
#include "readers/facade/bt_scan.h"

#include <algorithm>

bool appendNewDevices(BTDeviceList& list, const BTDeviceList& batch) {
  bool added = false;
  for (const auto& device : batch) {
    if (!device) continue;
    bool known = std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<BTDevice>& d) {
      return d == device || d->isEqual(*device);
    });
    if (known) continue;
    list.push_back(device);
    added = true;
  }
  return added;
}
