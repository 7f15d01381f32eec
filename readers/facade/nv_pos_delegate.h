// What a reader adapter reports to the reader manager it is attached to.
// The first argument of every report is the reporting adapter's reader
// type; 0 there means a failure and the text is its message. Reports come
// on whatever thread the adapter's library works on.
#pragma once

#include <optional>
#include <string>

#include "readers/facade/bt_device.h"

class NVPOSDelegate {
 public:
  virtual ~NVPOSDelegate() = default;
  // The key serial number (the PSAM number), or a failure message.
  virtual void nvPOSKsn(int type, const std::string& text) = 0;
  // The card number, or a failure message.
  virtual void nvPOSCardNo(int type, const std::string& text) = 0;
  // The card-data string with the PIN: nothing (ask it on the phone),
  // "000000" (the reader took it) or the six digits typed on the phone; or,
  // with type 0, a failure message and nothing.
  virtual void nvPOSCardDataPassword(int type, const std::string& data,
                                     const std::optional<std::string>& pin) = 0;
  // State 1 waiting for a card, 2 cancelled or failed, 3 reader error.
  virtual void nvPOSPosStateMsg(int type, int state, const std::string& message) = 0;
  // Optional: devices found by a Bluetooth scan. A listener that takes
  // them answers true to the question below; the others never hear them.
  virtual void nvPOSNewDevices(int /*type*/, const BTDeviceList& /*devices*/) {}
  virtual bool respondsToNvPOSNewDevices() const { return false; }
  // Optional: the Bluetooth link's state: 1 Bluetooth off, 2 not
  // connected, 3 connected, 5 scan timed out.
  virtual void nvPOSPosBTStateMsg(int /*type*/, int /*state*/, const std::string& /*message*/) {}
  virtual bool respondsToNvPOSPosBTStateMsg() const { return false; }
};
