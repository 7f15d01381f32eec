/*
 * Runs the timed Bluetooth search for the adapters built on it and passes found devices and link
 * states to the delegate. startSearch resets the search state, arms a time-out on the main run
 * loop and starts the scan; didFineNewDevices feeds the results back, and endSearch finishes the
 * search. The search fields share searchMutex_, while the shown window has its own shownMutex_.
 * Calls to the delegate, the scan and the window are made with neither lock held, so that they can
 * call back into the adapter.
 */
#include "readers/facade/bt_base_manager.h"

#include <algorithm>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/run_loop.h"
#include "readers/facade/main_thread.h"
#include "readers/facade/reader_intents.h"

BTBaseManager::~BTBaseManager() = default;

// ---- The search ----

void BTBaseManager::startSearch() {
  std::weak_ptr<BTBaseManager> weak =
      std::static_pointer_cast<BTBaseManager>(weak_from_this().lock());
  endSearch();
  unsigned number;
  {
    std::lock_guard lock(searchMutex_);
    searching_ = true;
    foundAny_ = false;
    reported_.clear();
    number = ++searchNumber_;
  }
  // A late time-out is told apart by its number: a first search gets 1, a restart moves it to 2 in
  // endSearch and to 3 here, so the callback holding 1 returns without touching the new search.
  const platform::TaskId timeOut = platform::RunLoop::main()->performAfter(platform::timeOut(searchTime()), [weak, number] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->searchMutex_);
      if (!self->searching_ || self->searchNumber_ != number) return;
    }
    self->searchTimeUp();
  });
  {
    std::lock_guard lock(searchMutex_);
    // The search may have ended or restarted on another thread while the time-out was being armed;
    // this id must not then overwrite the newer one.
    if (searchNumber_ == number) searchTimeOut_ = timeOut;
  }
  weighSearch();
  scanNewDevices();
}

bool BTBaseManager::searching() const {
  std::lock_guard lock(searchMutex_);
  return searching_;
}

void BTBaseManager::endSearch() {
  platform::TaskId timeOut;
  platform::Work work;
  {
    std::lock_guard lock(searchMutex_);
    if (!searching_) return;
    searching_ = false;
    ++searchNumber_;
    timeOut = std::exchange(searchTimeOut_, 0);
    // Moved out under the lock but destroyed only on return, after the lock is released.
    work = std::move(searchWork_);
  }
  if (timeOut != 0) platform::RunLoop::main()->cancel(timeOut);
}

void BTBaseManager::searchTimeUp() {
  bool found;
  {
    std::lock_guard lock(searchMutex_);
    if (!searching_) return;
    found = foundAny_;
  }
  endSearch();
  stopScanning();
  if (found) return;
  closeSearchWindow();
  didPOSBTStateChange(5, "搜索超时");
}

void BTBaseManager::weighSearch() {
  std::vector<std::shared_ptr<ble::SimulatedPeripheral>> inRange;
  auto radio = ble::SimulatedRadio::shared();
  if (radio->powerState() == ble::ManagerState::PoweredOn) inRange = radio->peripherals();
  std::vector<std::shared_ptr<ble::SimulatedPeripheral>> wanted;
  for (const auto& peripheral : inRange) {
    if (peripheral && searchTakes(*peripheral)) wanted.push_back(peripheral);
  }
  platform::Work dropped;
  std::lock_guard lock(searchMutex_);
  if (!searching_) return;
  bool more = false;
  // With A and B wanted and only A reported, more is true and the work is held; once B is reported
  // too, it is dropped. A radio that is not powered on leaves the list empty, which drops the work
  // as well.
  for (const auto& peripheral : wanted) more = more || reported_.count(peripheral->identifier()) == 0;
  if (more && !searchWork_.isHeld()) {
    searchWork_ = platform::Work::underWay("a Bluetooth search is under way");
  } else if (!more) {
    dropped = std::move(searchWork_);
  }
}

void BTBaseManager::detachAtOnce() {
  AudioBaseManager::detachAtOnce();
  endSearch();
}

void BTBaseManager::detachOnMain() {
  AudioBaseManager::detachOnMain();
  closeSearchWindow();
  // The target and the name must match those given to performAfter in isBTConnected, or the
  // delayed read would still fire after detaching.
  platform::RunLoop::main()->cancelPrevious(this, "getKsn_");
}

void BTBaseManager::didFineNewDevices(const BTDeviceList& devices) {
  bool searching = false;
  {
    std::lock_guard lock(searchMutex_);
    if (searching_) {
      searching = true;
      for (const auto& device : devices) {
        if (!device) continue;
        foundAny_ = true;
        // A device without an identifier counts as found but cannot mark a peripheral as reported,
        // so the work may stay held until the search ends.
        if (auto id = device->identifier(); !id.empty()) reported_.insert(id);
      }
    }
  }
  if (searching) weighSearch();
  auto d = posDelegate();
  if (d && d->respondsToNvPOSNewDevices()) d->nvPOSNewDevices(currentPosType(), devices);
}

void BTBaseManager::didPOSBTStateChange(int state, const std::string& message) {
  auto d = posDelegate();
  if (d && d->respondsToNvPOSPosBTStateMsg()) d->nvPOSPosBTStateMsg(currentPosType(), state, message);
}

void BTBaseManager::isBTNotConnect() {
  didPOSBTStateChange(2, "设备未连接");
  auto weak = std::weak_ptr<BTBaseManager>(
      std::static_pointer_cast<BTBaseManager>(weak_from_this().lock()));
  readers::runOnMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    // A search shown again replaces the one shown before.
    std::shared_ptr<readers::ShownSearch> old;
    {
      std::lock_guard lock(self->shownMutex_);
      old = std::move(self->search_);
    }
    if (old) old->close();
    auto shown = readers::intents()->showSearch(self->currentPosType(),
                                                std::weak_ptr<BTScanViewControllerDelegate>(self));
    std::lock_guard lock(self->shownMutex_);
    self->search_ = std::move(shown);
  });
}

void BTBaseManager::isBTConnected() {
  auto weak = std::weak_ptr<BTBaseManager>(
      std::static_pointer_cast<BTBaseManager>(weak_from_this().lock()));
  readers::runOnMain([weak] {
    auto self = weak.lock();
    if (!self) return;
    // Ends the search as well, so its time-out cannot report state 5 after the connection.
    self->closeSearchWindow();
    platform::RunLoop::current()->performAfter(
        2.0,
        [weak] {
          if (auto self = weak.lock()) self->getKsn_();
        },
        self.get(), "getKsn_");
    self->didPOSBTStateChange(3, "连接成功");
  });
}

std::shared_ptr<readers::ShownSearch> BTBaseManager::shownSearch() const {
  std::lock_guard lock(shownMutex_);
  return search_;
}

void BTBaseManager::closeSearchWindow() {
  auto weak = std::weak_ptr<BTBaseManager>(
      std::static_pointer_cast<BTBaseManager>(weak_from_this().lock()));
  // Runs at once on the caller's thread; only closing the window waits for the main thread.
  endSearch();
  auto close = [](BTBaseManager& self) {
    std::shared_ptr<readers::ShownSearch> shown;
    {
      std::lock_guard lock(self.shownMutex_);
      shown = std::move(self.search_);
    }
    if (shown) shown->close();
  };
  if (platform::RunLoop::isMainThread()) {
    close(*this);
    return;
  }
  platform::performOnMain([weak, close] {
    if (auto self = weak.lock()) close(*self);
  });
}
