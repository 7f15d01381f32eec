// The base of the Bluetooth reader adapters: the scan and connect hooks,
// the device-list and link-state reports, the search the application is
// asked to show while the adapter is not connected, and the search with
// its time-out.
//
// The search: startSearch starts the adapter's scan and arms its time-out
// (searchTime, the adapter's own figure). When the time is up the scan
// stops; a search that found nothing then ends as timed out: the search
// shown closes and the manager hears link state 5 "搜索超时". A search
// that found readers keeps their list for the person to pick from. While
// the search can find something (a peripheral in range on the radio that
// the search would take and has not reported yet) the adapter holds the
// work "a Bluetooth search is under way"; a search that can find nothing
// holds nothing. The search ends with its time-out, with the search
// shown closing (a pick connected, the person leaving) and with detach.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/facade/audio_base_manager.h"
#include "readers/facade/bt_scan.h"

namespace ble {
class SimulatedPeripheral;
}

namespace readers {
class ShownSearch;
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

  // Starts a search: the scan (scanNewDevices) with its time-out.
  void startSearch();
  // A search runs.
  bool searching() const;
  // Ends the running search, if any: its time-out and its work go.
  void endSearch();
  // How long a search that finds nothing goes on, in seconds.
  virtual platform::TimeInterval searchTime() const { return 15; }

  // BTScanViewControllerDelegate: nothing in the base.
  void posDidConnect() override {}
  void posConnectCancel() override {}

  // ---- Reports ----
  // A batch of devices found by a scan (any thread): reported to the
  // manager and counted as found by the running search.
  void didFineNewDevices(const BTDeviceList& devices);
  // The link's state to the manager: 1 off, 2 not connected, 3 connected,
  // 5 scan timed out.
  void didPOSBTStateChange(int state, const std::string& message);
  // Not connected: reports state 2 "设备未连接" and asks the application
  // to show the search for this adapter's type, with this adapter hearing
  // the person's pick (on the main thread: at once when called there).
  void isBTNotConnect();
  // Connected: the search shown goes, the key serial number is read 2.0 s
  // later (getKsn_) and state 3 "连接成功" is reported.
  void isBTConnected();

  // The search while it is shown.
  std::shared_ptr<readers::ShownSearch> shownSearch() const;

 protected:
  // Detaching: the search ends at once; on the main thread the search
  // shown goes and the key serial number read scheduled after a
  // connection is not made.
  void detachAtOnce() override;
  void detachOnMain() override;
  // Closes and forgets the search shown (on the main thread), as an
  // adapter's posConnectCancel does; the search ends with it.
  void closeSearchWindow();
  // The search's time is up (main thread). The scan stops; a search that
  // found nothing ends as timed out.
  void searchTimeUp();
  // Whether this adapter's search would report the peripheral (its name,
  // its services). None in the base.
  virtual bool searchTakes(const ble::SimulatedPeripheral& /*peripheral*/) const { return false; }
  // Stops the library's scan.
  virtual void stopScanning() {}

 private:
  // Holds the search's work while it can find something (not under the
  // search lock).
  void weighSearch();

  // The search shown lives on the main thread; the lock lets other
  // threads ask whether it is shown.
  mutable std::mutex shownMutex_;
  std::shared_ptr<readers::ShownSearch> search_;

  mutable std::mutex searchMutex_;  // guards the search below
  bool searching_ = false;
  bool foundAny_ = false;
  unsigned searchNumber_ = 0;     // tells a time-out of an earlier search
  platform::TaskId searchTimeOut_ = 0;
  std::set<std::string> reported_;  // identifiers of what the search reported
  platform::Work searchWork_;
};
