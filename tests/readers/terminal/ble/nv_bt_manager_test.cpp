/*
 * Drives the shared Bluetooth link manager against a simulated radio and compares the callbacks,
 * in the order they came, with what each step must report. Tests usually find a device by a scan,
 * connect it, clear the record and then act, so that the comparison covers the act alone. Radio
 * events arrive when env runs the main loop, so a run stands between such an act and its check;
 * some reports, such as busy, come within the call itself. The manager and the radio are shared
 * instances, while the recording delegate and the terminal belong to one test.
 */
#include "readers/terminal/ble/nv_bt_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "platform/ui/alert.h"
#include "tests/sim/zf200/sim_zf200_peripheral.h"
#include "tests/support/orin_test.h"

namespace {

// Records every callback as a line, with the peripheral's name.
class RecordingLinkDelegate : public NVBTManagerDelegate {
 public:
  unsigned implementedCallbacks() const override { return kAllCallbacks; }
  void nvBTManagerStartScan() override { events.push_back("start scan"); }
  void nvBTManagerStopScan() override { events.push_back("stop scan"); }
  void nvBTManagerFindPeripheral(const std::shared_ptr<ble::Peripheral>& p) override {
    events.push_back("found " + p->name().value_or("(no name)"));
  }
  void nvBTManagerDidConnectPeripheral(const std::shared_ptr<ble::Peripheral>& p) override {
    events.push_back("connected " + p->identifier());
  }
  void nvBTManagerDidConnectFaieldPeripheral(const std::shared_ptr<ble::Peripheral>& p) override {
    // The peripheral may be null here, so it is checked before its identifier is asked for.
    events.push_back("failed " + (p ? p->identifier() : std::string("none")));
  }
  void nvBTManagerDidDisconnectPeripheral(const std::shared_ptr<ble::Peripheral>& p) override {
    // Null stands for a link that ended because Bluetooth went off.
    events.push_back("disconnected " + (p ? p->identifier() : std::string("none")));
  }
  void nvBTManagerBTIsBusy() override { events.push_back("busy"); }
  void nvBTManagerReceiveData(const platform::bytes::Bytes& data) override {
    // Kept apart from the events, so incoming data does not disturb the comparisons of callback
    // order.
    received.push_back(data);
  }
  std::vector<std::string> events;
  std::vector<platform::bytes::Bytes> received;
};

class NVBTManagerTest : public OrinTest {
 protected:
  NVBTManagerTest() {
    link->setBtDelegate(delegate);
    link->setFilterPrefixsNames(std::vector<std::string>{"ZF200M"});
  }

  // A terminal in range, found by a scan.
  std::shared_ptr<ble::Peripheral> find(const std::shared_ptr<ble::SimulatedPeripheral>& device) {
    ble::SimulatedRadio::shared()->addPeripheral(device);
    // The name filter is lifted for this scan so that a device of any name can be found, and is
    // put back below for the test itself.
    link->setFilterPrefixsNames(std::nullopt);
    link->startScan(0);
    env.runUntilIdle();
    link->stopScan();
    // Drops the callbacks of this scan, along with whatever the test had recorded before.
    delegate->events.clear();
    link->setFilterPrefixsNames(std::vector<std::string>{"ZF200M"});
    // One identifier is asked for, so the loop takes the first match. Coming out of it means that
    // the scan did not make the device known.
    for (const auto& p : link->centralManager()->retrievePeripheralsWithIdentifiers({device->identifier()})) {
      return p;
    }
    ADD_FAILURE() << "the scan did not find " << device->identifier();
    return nullptr;
  }
  std::shared_ptr<ble::Peripheral> connectReady(const std::shared_ptr<ble::SimulatedPeripheral>& device) {
    auto p = find(device);
    link->startConnectPeripheral(p);
    env.runUntilIdle();
    // Ready comes after the set-up that follows the connection, so a connected device alone is not
    // enough to send.
    EXPECT_EQ(link->btConnectState(), NVBTManager::kReady);
    delegate->events.clear();
    return p;
  }
  std::vector<std::size_t> writeSizes(const ble::SimulatedPeripheral& device) const {
    std::vector<std::size_t> sizes;
    for (const auto& w : device.writes()) {
      // Besides collecting the sizes, checks that each chunk goes to the write characteristic
      // without asking for a response.
      EXPECT_EQ(w.characteristic, "FF02");
      EXPECT_FALSE(w.withResponse);
      sizes.push_back(w.data.size());
    }
    return sizes;
  }

  std::shared_ptr<NVBTManager> link = NVBTManager::sharedBTManager();
  std::shared_ptr<RecordingLinkDelegate> delegate = std::make_shared<RecordingLinkDelegate>();
  std::shared_ptr<sim::SimZF200Peripheral> terminal = sim::SimZF200Peripheral::create();
};

TEST_F(NVBTManagerTest, ScanReportsOnlyTerminalNamesAgainAndAgain) {
  auto radio = ble::SimulatedRadio::shared();
  radio->addPeripheral(terminal);
  radio->addPeripheral(std::make_shared<ble::SimulatedPeripheral>(
      "other", std::string("R360-1"), std::vector<ble::ServiceSpec>{}));
  radio->addPeripheral(
      std::make_shared<ble::SimulatedPeripheral>("nameless", std::nullopt, std::vector<ble::ServiceSpec>{}));
  link->startScan(0);
  env.runUntilIdle();
  // A second advertisement of the same device must be reported again, which accounts for the two
  // equal lines below. The other name and the missing name are filtered out.
  radio->advertise(terminal);
  env.runUntilIdle();
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"start scan", "found ZF200M-9012345", "found ZF200M-9012345"}));
}

TEST_F(NVBTManagerTest, OnlyScansLongerThanFiveSecondsStopByThemselves) {
  link->startScan(5);
  // A limit of exactly 5 s does not stop the scan, not even after a minute; 5.5 s below does.
  env.advance(60);
  EXPECT_TRUE(link->isScanning());
  link->stopScan();
  delegate->events.clear();

  link->startScan(5.5);
  env.advance(5.4);
  EXPECT_TRUE(link->isScanning());
  // The clock now stands at 5.6 s, just past the limit, after 5.4 s had left the scan running.
  env.advance(0.2);
  EXPECT_FALSE(link->isScanning());
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start scan", "stop scan"}));
}

TEST_F(NVBTManagerTest, ASecondScanWhileScanningIsNotStartedAgain) {
  link->startScan(0);
  link->startScan(0);
  // Read without running the loop, as the start is reported within the call. One line for two
  // calls shows that the second was ignored.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"start scan"}));
}

TEST_F(NVBTManagerTest, ScanWithBluetoothOffOnlyAlerts) {
  ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOff);
  // The manager learns of the new power state when the loop runs, so this must come before asking
  // it.
  env.runUntilIdle();
  EXPECT_FALSE(NVBTManager::BTIsEnable());
  link->startScan(0);
  env.runUntilIdle();
  std::vector<std::string> titles;
  for (const auto& a : ui::AlertView::visibleAlerts()) titles.push_back(a->title());
  EXPECT_EQ(titles, (std::vector<std::string>{"请开启蓝牙功能后重试！"}));
  EXPECT_FALSE(link->isScanning());
  // The alert replaces the start callback; the delegate hears nothing of the attempt.
  EXPECT_TRUE(delegate->events.empty());
}

TEST_F(NVBTManagerTest, WritesChunksOfFortyFiveOrTheLinksMaximum) {
  struct Case {
    std::size_t linkMaximum;
    std::size_t bytes;
    std::vector<std::size_t> writes;
  };
  // A chunk is the smaller of 45 and the link's maximum, and the last one carries the rest. 100
  // bytes go out as 45 + 45 + 10, and with a maximum of 20, 45 bytes go out as 20 + 20 + 5.
  const std::vector<Case> cases = {
      {182, 100, {45, 45, 10}}, {182, 45, {45}}, {182, 46, {45, 1}}, {20, 45, {20, 20, 5}}};
  for (const auto& c : cases) {
    // Each case has its own identifier, so its device and its record of writes start fresh.
    auto device = sim::SimZF200Peripheral::create(
        {.identifier = "chunks-" + std::to_string(c.linkMaximum) + "-" + std::to_string(c.bytes)});
    device->setMaximumWriteLength(c.linkMaximum);
    connectReady(device);
    EXPECT_TRUE(link->sendToDevice(platform::bytes::Bytes(c.bytes, 0x55)));
    env.runUntilIdle();
    EXPECT_EQ(writeSizes(*device), c.writes) << c.bytes << " bytes, maximum " << c.linkMaximum;
    // Ends the link before the next case, which would otherwise begin as a switch between
    // terminals.
    link->disconnectPeripheral();
    env.runUntilIdle();
  }
}

TEST_F(NVBTManagerTest, NothingIsSentWithoutAReadyLink) {
  EXPECT_FALSE(link->sendToDevice({1, 2, 3}));
  // Without the write characteristic the set-up cannot finish, which holds the link in the state
  // between connected and ready.
  auto device = sim::SimZF200Peripheral::create({.withWriteCharacteristic = false});
  link->startConnectPeripheral(find(device));
  env.runUntilIdle();
  EXPECT_EQ(link->btConnectState(), NVBTManager::kSettingUp);
  EXPECT_FALSE(link->sendToDevice({1, 2, 3}));
  link->startConnectPeripheral(find(device));
  // Connecting again during set-up is answered with busy, within the call.
  EXPECT_EQ(delegate->events.back(), "busy");
}

TEST_F(NVBTManagerTest, ConnectingTheReadyTerminalReportsAtOnce) {
  auto p = connectReady(terminal);
  link->startConnectPeripheral(p);
  // The loop is not run after the call, so the report must come at once and without a new
  // connection.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"connected ZF200-PERIPHERAL-0001"}));
}

TEST_F(NVBTManagerTest, SwitchingTerminalsReportsOnlyTheNewOne) {
  connectReady(terminal);
  auto second = sim::SimZF200Peripheral::create({.identifier = "second"});
  auto p = find(second);
  delegate->events.clear();
  link->startConnectPeripheral(p);
  env.runUntilIdle();
  // The first terminal's link is closed without a disconnected line; a delegate sees the switch
  // only as the new connection.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"connected second"}));
  EXPECT_FALSE(terminal->isConnected());
  EXPECT_TRUE(second->isConnected());
  EXPECT_EQ(link->connectedPeripheral(), p);
}

TEST_F(NVBTManagerTest, DropsDuringSetUpReconnectThreeTimesThenFail) {
  // The missing write characteristic keeps the link in set-up, so each drop below falls into that
  // phase.
  auto device = sim::SimZF200Peripheral::create({.withWriteCharacteristic = false});
  link->startConnectPeripheral(find(device));
  env.runUntilIdle();
  for (int drop = 1; drop <= 3; ++drop) {
    device->disconnect();
    env.runUntilIdle();
    EXPECT_TRUE(device->isConnected()) << "drop " << drop;
    // The reconnections are silent: the delegate hears nothing until the attempts are used up.
    EXPECT_TRUE(delegate->events.empty()) << "drop " << drop;
  }
  // The fourth drop exceeds the three reconnections, and a single failure is reported.
  device->disconnect();
  env.runUntilIdle();
  EXPECT_FALSE(device->isConnected());
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"failed " + device->identifier()}));
  EXPECT_EQ(link->btConnectState(), NVBTManager::kNotConnected);
}

TEST_F(NVBTManagerTest, ARefusedConnectionFails) {
  terminal->setRefusesConnections(true);
  link->startConnectPeripheral(find(terminal));
  env.runUntilIdle();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"failed ZF200-PERIPHERAL-0001"}));
  EXPECT_EQ(link->btConnectState(), NVBTManager::kNotConnected);
}

TEST_F(NVBTManagerTest, LinkEndsAreReportedWithThePeripheralOrNoneForBluetoothOff) {
  connectReady(terminal);
  terminal->disconnect();
  env.runUntilIdle();
  // Connecting again shows that a dropped link can be taken up anew. It also clears the record, so
  // the comparison below covers the loss by Bluetooth going off alone.
  connectReady(terminal);
  ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOff);
  env.runUntilIdle();
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"disconnected none"}));
  EXPECT_EQ(link->btConnectState(), NVBTManager::kNotConnected);
  EXPECT_EQ(link->connectedPeripheral(), nullptr);
}

TEST_F(NVBTManagerTest, NotificationsOfTheTerminalReachTheDelegate) {
  connectReady(terminal);
  // The subscription is part of the set-up and must stand before the terminal can notify anything.
  EXPECT_TRUE(terminal->isSubscribed("FF01"));
  terminal->notify("FF01", {0xAB, 0xCD});
  env.runUntilIdle();
  EXPECT_EQ(delegate->received, (std::vector<platform::bytes::Bytes>{{0xAB, 0xCD}}));
}

TEST_F(NVBTManagerTest, CleanupDisconnects) {
  connectReady(terminal);
  link->cleanup();
  env.runUntilIdle();
  EXPECT_FALSE(terminal->isConnected());
  // A link closed by cleanup is still reported, with the peripheral and not as none.
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"disconnected ZF200-PERIPHERAL-0001"}));
}

}  // namespace
