// What the terminal API reports to its one listener. Every method is
// required. The thread of each call is that of the event behind it: link
// events on the main thread, refusals and failures of an operation on the
// caller's thread, the card flow's results on the flow's worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ble {
class Peripheral;
}

class MposMainListener {
 public:
  virtual ~MposMainListener() = default;

  // The link to the terminal is ready.
  virtual void onDeviceConnected() = 0;
  // The link ended; the API has cleaned up.
  virtual void onDeviceDisConnected() = 0;
  // A terminal found by the scan.
  virtual void onFindDevice(const std::shared_ptr<ble::Peripheral>& peripheral) = 0;
  // The scan stopped.
  virtual void onFinishFindDevice() = 0;
  // An operation was refused or failed, or the card flow failed.
  virtual void onQkenvError(std::int32_t code, const std::string& msg) = 0;
  // The card-data string ("FA00"/"FB00", the byte count, the hex) and the
  // card number.
  virtual void onGetTrackData(const std::string& data, const std::string& bankNo) = 0;
  // The card number of a card-number read. The number of a card being
  // paid with comes with its card data only: it is no read's result.
  virtual void onBackCardNo(const std::string& cardNo) = 0;
  virtual void onTransStatusChange(std::int32_t status) = 0;
  // NO when the EMV initialisation or configuration failed.
  virtual void onInitDeviceComplate(bool success) = 0;
  virtual void onBackCancelFLot() = 0;
};
