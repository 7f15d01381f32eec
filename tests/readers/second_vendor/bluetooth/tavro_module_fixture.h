// A central of its own connected to the simulated Tavro module, with the
// module's services and characteristics discovered: for the parts that
// work on one connected peripheral.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tests/support/orin_test.h"

// Keeps the radio's callbacks as plain lists in order of arrival, so a test runs the loop first
// and looks afterwards. The error arguments are not stored: an entry in written or values says
// that the callback came, not how the operation ended.
class TavroModuleCentral : public ble::CentralManagerDelegate, public ble::PeripheralDelegate {
 public:
  void centralManagerDidUpdateState(ble::CentralManager&) override {}
  void centralManagerDidDiscoverPeripheral(ble::CentralManager&, const std::shared_ptr<ble::Peripheral>& p,
                                           const platform::Value&, int) override {
    found.push_back(p);
  }
  void peripheralDidWriteValueForCharacteristic(ble::Peripheral&, const std::shared_ptr<ble::Characteristic>& c,
                                                const std::optional<ble::Error>&) override {
    written.push_back(c);
  }
  void peripheralDidUpdateValueForCharacteristic(ble::Peripheral&, const std::shared_ptr<ble::Characteristic>& c,
                                                 const std::optional<ble::Error>&) override {
    // The bytes are stored beside the pointer, because the same characteristic object comes back
    // with later updates. Each entry so keeps what was there when its own callback ran.
    values.push_back({c, c->value()});
    if (onValue) onValue(c, c->value());
  }
  struct Value {
    std::shared_ptr<ble::Characteristic> characteristic;
    ble::Bytes bytes;
  };
  std::vector<std::shared_ptr<ble::Peripheral>> found;
  std::vector<std::shared_ptr<ble::Characteristic>> written;
  std::vector<Value> values;
  // Hands each value on as it arrives (a central would).
  std::function<void(const std::shared_ptr<ble::Characteristic>&, const ble::Bytes&)> onValue;
};

class TavroModuleTest : public OrinTest {
 protected:
  void SetUp() override {
    module->switchOn();
    central = ble::CentralManager::create(recorder);
    // Each request is answered through the loop, so every step below is followed by a run until
    // idle before its result is used.
    env.runUntilIdle();
    central->scanForPeripheralsWithServices({});
    env.runUntilIdle();
    central->stopScan();
    // Ends the set-up here when the count is wrong, since front() on an empty list is undefined.
    // Two hits fail as well: the tests need to know which peripheral they hold.
    ASSERT_EQ(recorder->found.size(), 1u) << "the simulated Tavro module was not found";
    peripheral = recorder->found.front();
    peripheral->setDelegate(recorder);
    central->connectPeripheral(peripheral);
    env.runUntilIdle();
    peripheral->discoverServices();
    env.runUntilIdle();
    // The loop walks the services found by the step before, so that step must have been answered.
    // The requests for all services go out together and one run answers them.
    for (const auto& service : peripheral->services()) peripheral->discoverCharacteristics({}, service);
    env.runUntilIdle();
  }

  // Both identifiers are normalised before the comparison, so the caller may use another spelling
  // than the module does. A miss marks the test as failed but does not stop it, and the caller
  // gets null.
  std::shared_ptr<ble::Characteristic> characteristic(const std::string& uuid) const {
    for (const auto& service : peripheral->services()) {
      for (const auto& c : service->characteristics()) {
        if (ble::normalizeUUID(c->uuid()) == ble::normalizeUUID(uuid)) return c;
      }
    }
    ADD_FAILURE() << "the module has no characteristic " << uuid;
    return nullptr;
  }

  // The writes the module received on one characteristic, in order.
  std::vector<ble::Bytes> writesTo(const std::string& uuid) const {
    std::vector<ble::Bytes> out;
    for (const auto& w : module->writes()) {
      if (ble::normalizeUUID(w.characteristic) == ble::normalizeUUID(uuid)) out.push_back(w.data);
    }
    return out;
  }

  std::shared_ptr<sim::TavroBleModule> module = sim::TavroBleModule::create();
  std::shared_ptr<TavroModuleCentral> recorder = std::make_shared<TavroModuleCentral>();
  std::shared_ptr<ble::CentralManager> central;
  std::shared_ptr<ble::Peripheral> peripheral;
};
