// The base of the Bluetooth reader adapters: the scan and connect hooks,
// the device-list and link-state reports, and the search window that shows
// the scan screen while the adapter is not connected.
#pragma once

#include <memory>
#include <string>

#include "readers/facade/audio_base_manager.h"
#include "readers/facade/bt_scan.h"

namespace ui {
class Window;
}

class BTBaseManager : public AudioBaseManager, public BTScanViewControllerDelegate {
 public:
  explicit BTBaseManager(int posType = 0) : AudioBaseManager(posType) {}
  ~BTBaseManager() override;

  // ---- Asked by the Bluetooth manager and the scan screen ----
  // Starts a scan; found devices come back through didFineNewDevices.
  virtual void scanNewDevices() {}
  // Connects the device the user picked; on success the adapter calls
  // isBTConnected.
  virtual void connectBT_Peripheral(const std::shared_ptr<BTDevice>& /*device*/) {}
  // Connects a reader by its stored identifier.
  virtual void connectBT_UUID(const std::string& /*identifier*/) {}

  // BTScanViewControllerDelegate: nothing in the base.
  void posDidConnect() override {}
  void posConnectCancel() override {}

  // ---- Reports ----
  // A batch of devices found by a scan (any thread).
  void didFineNewDevices(const BTDeviceList& devices);
  // The link's state to the manager: 1 off, 2 not connected, 3 connected,
  // 5 scan timed out.
  void didPOSBTStateChange(int state, const std::string& message);
  // Not connected: reports state 2 "设备未连接" and shows the scan screen
  // for this adapter's type in a window of its own. Screens are touched on
  // the main thread (at once when called there).
  void isBTNotConnect();
  // Connected: the search window goes, the key serial number is read 2.0 s
  // later (getKsn_) and state 3 "连接成功" is reported.
  void isBTConnected();

  // The search window while it is shown.
  std::shared_ptr<ui::Window> searchWin() const;

 protected:
  // Closes and forgets the search window (main thread), as an adapter's
  // posConnectCancel does.
  void closeSearchWindow();

 private:
  // The search window lives on the main thread; the lock lets other
  // threads ask whether it is shown.
  mutable std::mutex windowMutex_;
  std::shared_ptr<ui::Window> searchWin_;
  std::weak_ptr<ui::Window> previousKeyWindow_;
};
