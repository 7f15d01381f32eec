// The unified console over a scripted controller, on screen in a window,
// in virtual time in Shanghai; a person drives it through the driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"
#include "tests/readers/first_vendor/consoles/fake_emv_device_controller.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/orin_test.h"

// Sets the stage for the console tests: a fake controller records the calls the console makes and
// plays callbacks back into it, while the console's log lines are gathered through an observer. A
// test taps through the driver or calls play, then reads the label, the log, the gathered lines
// and newCalls. The helpers that start something also run the event loop until it is idle, so
// results can be checked right after them. SetUp opens the console, and the fake exists before
// that because it is built with the fixture.
class EmvDeviceConsoleTest : public OrinTest {
 protected:
  using Calls = std::vector<std::string>;
  using Callback = EmvDeviceControllerDelegate::Callback;

  void SetUp() override { open(); }

  // Makes the console and puts it on screen.
  void open() {
    console = std::make_shared<EmvDevice_ViewController>(fake);
    // Hooked up before the console goes on screen, so lines written from then on are gathered;
    // those of its constructor are not.
    console->consoleLogObserver = [this](const std::string& line) { consoleLines.push_back(line); };
    window->setRootViewController(console);
    window->makeKeyAndVisible();
    env.runUntilIdle();
  }

  std::string log() const { return console->txtDebugMessage->text(); }
  // The alert a person sees, or null.
  static std::shared_ptr<ui::AlertView> topAlert() {
    // The last alert in the list is taken as the one in front.
    auto shown = ui::AlertView::visibleAlerts();
    return shown.empty() ? nullptr : shown.back();
  }
  // Every alert goes unanswered.
  void closeAlerts() {
    for (const auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    env.runUntilIdle();
  }
  // Plays a callback of the controller to the console.
  void play(Callback callback, const std::function<void(EmvDeviceControllerDelegate&)>& call) {
    fake->play(callback, call);
    env.runUntilIdle();
  }
  std::string status() const { return console->lblGeneralData->text(); }
  bool logged(const std::string& line) const {
    return std::find(consoleLines.begin(), consoleLines.end(), line) != consoleLines.end();
  }
  // The calls the console made since the last look.
  Calls newCalls() {
    // Lets queued work finish first; a call still waiting would otherwise turn up in the next
    // look.
    env.runUntilIdle();
    // seenCalls is how many calls were already handed out: with 5 seen and 7 recorded, the last 2
    // are returned. The fake's list must therefore only grow; emptying it in a test would put this
    // start beyond its end.
    Calls out(fake->calls.begin() + static_cast<std::ptrdiff_t>(seenCalls), fake->calls.end());
    seenCalls = fake->calls.size();
    return out;
  }
  template <class V>
  std::shared_ptr<V> find(const std::string& query) {
    auto view = std::dynamic_pointer_cast<V>(driver.find(query));
    // Marks the test as failed but does not stop it, so a wrong query or type still returns null
    // to the caller.
    EXPECT_TRUE(view) << query;
    return view;
  }

  // Readers in Bluetooth range with these names, as a scan meets them, in
  // that order.
  std::vector<std::shared_ptr<ble::Peripheral>> readersNamed(std::initializer_list<std::string> names) {
    std::vector<std::string> identifiers;
    for (const auto& name : names) {
      auto device = std::make_shared<ble::SimulatedPeripheral>("0000-" + name, name, std::vector<ble::ServiceSpec>{});
      ble::SimulatedRadio::shared()->addPeripheral(device);
      identifiers.push_back(device->identifier());
    }
    // The manager has to meet the devices in a scan before it can be asked for them by identifier.
    central->scanForPeripheralsWithServices({});
    env.runUntilIdle();
    central->stopScan();
    std::vector<std::shared_ptr<ble::Peripheral>> out;
    for (const auto& id : identifiers) {
      // Asked for one at a time, so the result follows the order of the names whatever order the
      // scan had.
      auto known = central->retrievePeripheralsWithIdentifiers({id});
      EXPECT_EQ(known.size(), 1u) << id;
      // A reader that was not found fails the test and is left out, so the list can be shorter
      // than the names given.
      if (!known.empty()) out.push_back(known.front());
    }
    return out;
  }
  void playList(const std::vector<std::shared_ptr<ble::Peripheral>>& list) {
    fake->play(Callback::onEmvDeviceBTv4DeviceListRefresh,
               [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceBTv4DeviceListRefresh(list); });
    env.runUntilIdle();
  }

  // Declared first and so built first: the zone is in force before the other members exist.
  DeviceTimeZone zone{"Asia/Shanghai"};
  std::shared_ptr<FakeEmvDeviceController> fake = std::make_shared<FakeEmvDeviceController>();
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<EmvDevice_ViewController> console;
  std::vector<std::string> consoleLines;
  std::size_t seenCalls = 0;
  ui::Driver driver{[this] { env.runUntilIdle(); }};

  class Finder : public ble::CentralManagerDelegate {
   public:
    // Has to be overridden but has nothing to do, as the fixture asks the manager directly.
    void centralManagerDidUpdateState(ble::CentralManager&) override {}
  };
  std::shared_ptr<Finder> finder = std::make_shared<Finder>();
  std::shared_ptr<ble::CentralManager> central = ble::CentralManager::create(finder);
};
