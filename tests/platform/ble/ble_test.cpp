/*
 * Checks the Bluetooth central and its peripherals against a simulated radio by comparing ordered
 * lists of event strings. EchoDevice plays the remote side, and Recorder, the delegate of both
 * central and peripheral, turns callbacks into strings. A request's events arrive when the
 * environment runs the loops, so a test runs until idle before it uses a result or makes a request
 * that builds on it. Calling take() empties the list, so each comparison covers just what happened
 * since the last one.
 */
#include "platform/ble/ble.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "tests/support/orin_test.h"

namespace {

using ble::Bytes;

// A terminal-like device: service "FFFF" with a write characteristic
// "FF02" and a notifying "FF01"; it echoes every write as a notification.
class EchoDevice : public ble::SimulatedPeripheral {
 public:
  // The tests lean on what each characteristic lacks: FF02 cannot notify, so subscribing to it
  // fails, and FF01 cannot be written. Passing std::nullopt as the name gives a device without
  // one.
  explicit EchoDevice(std::string id, std::optional<std::string> name = "ZF200M-0001")
      : SimulatedPeripheral(std::move(id), std::move(name),
                            {{"FFFF",
                              {{"FF02", ble::kPropertyWrite | ble::kPropertyWriteWithoutResponse},
                               {"FF01", ble::kPropertyNotify | ble::kPropertyRead}}}}) {}

  std::optional<ble::Error> onWrite(const std::string& characteristic, const Bytes& data,
                                    bool withResponse) override {
    // Returning an error refuses the write, and leaving here means that there is no echo either.
    if (refuseWrites) return ble::Error{ble::Error::kAttribute, "busy"};
    (void)withResponse;
    if (characteristic == "FF02") notify("FF01", data);
    return std::nullopt;
  }
  // Fixed bytes, unlike those the tests send as notifications, so a value that came from a read
  // can be told apart.
  Bytes onRead(const std::string&) override { return {0x01, 0x02}; }
  void onConnect() override { ++connects; }
  void onDisconnect() override { ++disconnects; }

  bool refuseWrites = false;
  std::atomic<int> connects{0};
  std::atomic<int> disconnects{0};
};

// Records every event, with the thread it came on.
class Recorder : public ble::CentralManagerDelegate, public ble::PeripheralDelegate {
 public:
  void centralManagerDidUpdateState(ble::CentralManager& c) override {
    // The state is written as its number: 4 is PoweredOff and 5 is PoweredOn in the lists below.
    add("state " + std::to_string(static_cast<int>(c.state())));
  }
  void centralManagerDidDiscoverPeripheral(ble::CentralManager&,
                                           const std::shared_ptr<ble::Peripheral>& p,
                                           const platform::Value&, int rssi) override {
    // Locks by hand to store the peripheral and its event in one step. No thread entry is added
    // here, so the indices of onMain do not follow those of events.
    std::lock_guard lock(m);
    found.push_back(p);
    events.push_back("found " + p->name().value_or("(none)") + " " + std::to_string(rssi));
  }
  void centralManagerDidConnectPeripheral(ble::CentralManager&,
                                          const std::shared_ptr<ble::Peripheral>&) override {
    add("connected");
  }
  void centralManagerDidFailToConnectPeripheral(ble::CentralManager&,
                                                const std::shared_ptr<ble::Peripheral>&,
                                                const std::optional<ble::Error>& e) override {
    add("failed " + (e ? std::to_string(e->code) : std::string("-")));
  }
  void centralManagerDidDisconnectPeripheral(ble::CentralManager&,
                                             const std::shared_ptr<ble::Peripheral>&,
                                             const std::optional<ble::Error>& e) override {
    // A disconnection the central asked for carries no error; one from the device or a lost link
    // carries a code.
    add(e ? "disconnected with error " + std::to_string(e->code) : "disconnected");
  }
  void peripheralDidDiscoverServices(ble::Peripheral& p,
                                     const std::optional<ble::Error>&) override {
    add("services " + std::to_string(p.services().size()));
  }
  void peripheralDidDiscoverCharacteristicsForService(ble::Peripheral&,
                                                      const std::shared_ptr<ble::Service>& s,
                                                      const std::optional<ble::Error>&) override {
    add("characteristics " + std::to_string(s->characteristics().size()));
  }
  void peripheralDidUpdateValueForCharacteristic(ble::Peripheral&,
                                                 const std::shared_ptr<ble::Characteristic>& c,
                                                 const std::optional<ble::Error>& e) override {
    // add() takes the same mutex, which is not recursive, so calling it under this lock would
    // deadlock. The value is copied now because the next read or notification replaces it in the
    // characteristic.
    std::lock_guard lock(m);
    values.push_back(c->value());
    events.push_back("value " + c->uuid() + (e ? " error" : ""));
    onMain.push_back(platform::RunLoop::isMainThread());
  }
  void peripheralDidWriteValueForCharacteristic(ble::Peripheral&,
                                                const std::shared_ptr<ble::Characteristic>& c,
                                                const std::optional<ble::Error>& e) override {
    add("wrote " + c->uuid() + (e ? " error " + e->message : ""));
  }
  void peripheralDidUpdateNotificationStateForCharacteristic(
      ble::Peripheral&, const std::shared_ptr<ble::Characteristic>& c,
      const std::optional<ble::Error>& e) override {
    add("notify " + c->uuid() + (c->isNotifying() ? " on" : " off") + (e ? " error " + std::to_string(e->code) : ""));
  }

  void add(std::string e) {
    std::lock_guard lock(m);
    events.push_back(std::move(e));
    onMain.push_back(platform::RunLoop::isMainThread());
  }
  // Empties the events alone: found, values and onMain keep growing for the whole test.
  std::vector<std::string> take() {
    std::lock_guard lock(m);
    auto out = std::move(events);
    // A moved-from vector has no promised content, so it is cleared explicitly.
    events.clear();
    return out;
  }

  std::mutex m;
  std::vector<std::string> events;
  std::vector<bool> onMain;
  std::vector<std::shared_ptr<ble::Peripheral>> found;
  std::vector<Bytes> values;
};

class BleTest : public OrinTest {
 protected:
  void SetUp() override {
    radio = ble::SimulatedRadio::shared();
    recorder = std::make_shared<Recorder>();
    central = ble::CentralManager::create(recorder);
    env.runUntilIdle();
    // A new central reports its state first; that event is dropped so that tests start with an
    // empty list.
    recorder->take();
  }

  // Scans, connects the device and finds "FF01" and "FF02".
  std::shared_ptr<ble::Peripheral> connectReady(const std::shared_ptr<EchoDevice>& device) {
    radio->addPeripheral(device);
    // The lower-case identifier must match the device's "FFFF".
    central->scanForPeripheralsWithServices({"ffff"});
    env.runUntilIdle();
    // Without this, later advertisements could add "found" events to the lists that the tests
    // compare.
    central->stopScan();
    // The newest discovery is taken to be this device, so call this while no other matching device
    // is in range.
    auto p = recorder->found.back();
    // Needed before discovery, because services and characteristics are reported to the
    // peripheral's delegate, not to the central's.
    p->setDelegate(recorder);
    central->connectPeripheral(p);
    env.runUntilIdle();
    p->discoverServices({"FFFF"});
    env.runUntilIdle();
    // An empty list asks for all characteristics. at(0) throws if the service was not found, so a
    // broken setup shows here.
    p->discoverCharacteristics({}, p->services().at(0));
    env.runUntilIdle();
    recorder->take();
    return p;
  }

  std::shared_ptr<ble::Characteristic> characteristic(const std::shared_ptr<ble::Peripheral>& p,
                                                      const std::string& uuid) {
    for (const auto& c : p->services().at(0)->characteristics()) {
      // The comparison is exact, so pass the identifier in upper case; anything else gives null.
      if (c->uuid() == uuid) return c;
    }
    return nullptr;
  }

  std::shared_ptr<ble::SimulatedRadio> radio;
  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<ble::CentralManager> central;
};

TEST_F(BleTest, ScanFindsTheServiceOncePerScanUnlessDuplicatesAreAllowed) {
  auto terminal = std::make_shared<EchoDevice>("A1");
  auto other = std::make_shared<ble::SimulatedPeripheral>(
      "B2", "Headset", std::vector<ble::ServiceSpec>{{"180F", {}}});
  auto nameless = std::make_shared<EchoDevice>("C3", std::nullopt);
  terminal->setRssi(-61);
  radio->addPeripheral(terminal);
  radio->addPeripheral(other);
  radio->addPeripheral(nameless);

  // The headset offers just 180F and is filtered out. The nameless device offers FFFF and is
  // found, with -50 as the strength of a device that set none.
  central->scanForPeripheralsWithServices({"FFFF"});
  EXPECT_TRUE(recorder->take().empty()) << "events wait for the run loop";
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"found ZF200M-0001 -61", "found (none) -50"}));

  radio->advertise(terminal);
  env.runUntilIdle();
  EXPECT_TRUE(recorder->take().empty()) << "no duplicates";

  // No filter this time, so the headset appears too. The terminal counts twice, once for the new
  // scan and once for the advertisement, which shows that a new scan forgets what the last one
  // reported.
  central->scanForPeripheralsWithServices({}, true);
  radio->advertise(terminal);
  env.runUntilIdle();
  auto events = recorder->take();
  EXPECT_EQ(std::count(events.begin(), events.end(), "found ZF200M-0001 -61"), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "found Headset -50"), 1);
  std::shared_ptr<ble::Peripheral> firstTerminal;
  // take() leaves found alone, so this goes over the discoveries of both scans.
  for (const auto& p : recorder->found) {
    if (p->identifier() != "A1") continue;
    if (!firstTerminal) firstTerminal = p;
    EXPECT_EQ(p, firstTerminal) << "the same device is the same object every time";
  }

  central->stopScan();
  radio->advertise(terminal);
  env.runUntilIdle();
  EXPECT_TRUE(recorder->take().empty());
}

TEST_F(BleTest, ConnectDiscoverAndNotify) {
  auto device = std::make_shared<EchoDevice>("A1");
  radio->addPeripheral(device);
  central->scanForPeripheralsWithServices({});
  env.runUntilIdle();
  auto p = recorder->found.at(0);
  p->setDelegate(recorder);
  recorder->take();

  central->connectPeripheral(p);
  // Connecting is set at once, inside the call; Connected needs the run loop.
  EXPECT_EQ(p->state(), ble::PeripheralState::Connecting);
  env.runUntilIdle();
  EXPECT_EQ(p->state(), ble::PeripheralState::Connected);
  EXPECT_EQ(device->connects, 1);
  p->discoverServices({"FFFF"});
  env.runUntilIdle();
  p->discoverCharacteristics({"FF01", "FF02"}, p->services().at(0));
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"connected", "services 1", "characteristics 2"}));

  auto ff01 = characteristic(p, "FF01");
  auto ff02 = characteristic(p, "FF02");
  ASSERT_TRUE(ff01 && ff02);
  EXPECT_FALSE(device->notify("FF01", {0x10})) << "nobody subscribed yet";
  p->setNotifyValue(true, ff01);
  // FF02 has no notify property, so this is answered with error 106 and the characteristic stays
  // off.
  p->setNotifyValue(true, ff02);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"notify FF01 on", "notify FF02 off error 106"}));
  EXPECT_TRUE(device->isSubscribed("ff01"));

  EXPECT_TRUE(device->notify("FF01", {0x10, 0x20}));
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"value FF01"}));
  EXPECT_EQ(ff01->value(), (Bytes{0x10, 0x20}));

  // A read answers through the same callback as a notification and overwrites the same value: 10
  // 20 becomes 01 02.
  p->readValue(ff01);
  env.runUntilIdle();
  EXPECT_EQ(ff01->value(), (Bytes{0x01, 0x02}));
  recorder->take();

  p->setNotifyValue(false, ff01);
  env.runUntilIdle();
  // After unsubscribing, the device is told that nobody listens, and no value event may follow.
  EXPECT_FALSE(device->notify("FF01", {0x30}));
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"notify FF01 off"}));
}

TEST_F(BleTest, WritesWithAndWithoutResponse) {
  auto device = std::make_shared<EchoDevice>("A1");
  auto p = connectReady(device);
  auto ff01 = characteristic(p, "FF01");
  auto ff02 = characteristic(p, "FF02");
  p->setNotifyValue(true, ff01);
  env.runUntilIdle();
  recorder->take();

  // Both writes are echoed, but just the one with response is confirmed, so three events come from
  // two writes.
  p->writeValue({0x02, 0x00}, ff02, ble::WriteType::WithResponse);
  p->writeValue({0x03}, ff02, ble::WriteType::WithoutResponse);
  env.runUntilIdle();
  // The echo of the first write comes after its confirmation: the device's
  // notification was sent while it handled the write.
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"wrote FF02", "value FF01", "value FF01"}));
  auto writes = device->writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].data, (Bytes{0x02, 0x00}));
  EXPECT_TRUE(writes[0].withResponse);
  EXPECT_FALSE(writes[1].withResponse);

  device->refuseWrites = true;
  p->writeValue({0x04}, ff02, ble::WriteType::WithResponse);
  // FF01 is refused for its missing write property. The device refuses writes too at this point,
  // but its answer would read "busy", so the message shows that it was not asked.
  p->writeValue({0x05}, ff01, ble::WriteType::WithResponse);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"wrote FF02 error busy",
                                      "wrote FF01 error Writing is not permitted."}));

  // Without response, what the link cannot carry is lost.
  device->setMaximumWriteLength(45);
  EXPECT_EQ(p->maximumWriteValueLength(ble::WriteType::WithoutResponse), 45u);
  // One byte over the limit: dropped with no event, while the 45 bytes after it arrive.
  p->writeValue(Bytes(46, 0xAA), ff02, ble::WriteType::WithoutResponse);
  p->writeValue(Bytes(45, 0xAA), ff02, ble::WriteType::WithoutResponse);
  env.runUntilIdle();
  writes = device->writes();
  EXPECT_EQ(writes.back().data.size(), 45u);
  // Four are the two echoed writes, the one answered with "busy" and the 45 bytes. The write to
  // FF01 and the 46 bytes never reached the device.
  EXPECT_EQ(writes.size(), 4u);
}

TEST_F(BleTest, PowerOffEndsTheConnectionWithoutADisconnectionEvent) {
  auto device = std::make_shared<EchoDevice>("A1");
  auto p = connectReady(device);
  auto ff01 = characteristic(p, "FF01");
  auto ff02 = characteristic(p, "FF02");
  p->setNotifyValue(true, ff01);
  env.runUntilIdle();
  recorder->take();

  radio->setPowerState(ble::ManagerState::PoweredOff);
  // The loop has not run yet: states, link and subscription change inside setPowerState, and just
  // the event waits.
  EXPECT_EQ(central->state(), ble::ManagerState::PoweredOff);
  EXPECT_EQ(p->state(), ble::PeripheralState::Disconnected);
  EXPECT_EQ(device->disconnects, 1);
  EXPECT_FALSE(device->isConnected());
  EXPECT_FALSE(device->notify("FF01", {0x01}));
  // Requests made while the power is off vanish without an error event, so "state 4" stands alone
  // in the list.
  p->writeValue({0x01}, ff02, ble::WriteType::WithResponse);
  central->connectPeripheral(p);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state 4"}));
  EXPECT_TRUE(device->writes().empty());

  radio->setPowerState(ble::ManagerState::PoweredOn);
  // The connect made while the power was off is not remembered, so it is asked for again and gives
  // a single "connected".
  central->connectPeripheral(p);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"state 5", "connected"}));
  EXPECT_TRUE(p->services().empty()) << "services are found again on the new link";
}

TEST_F(BleTest, DisconnectionsAndRefusedConnections) {
  auto device = std::make_shared<EchoDevice>("A1");
  auto p = connectReady(device);

  // The peripheral ends the link (7), or stops answering (6): codes of
  // their own, apart from the attribute error "not supported" (106).
  device->disconnect();
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"disconnected with error 7"}));
  // A known peripheral can be connected again without a new scan.
  central->connectPeripheral(p);
  env.runUntilIdle();
  device->disconnect(ble::Error::kConnectionTimeout);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"connected", "disconnected with error 6"}));

  central->connectPeripheral(p);
  env.runUntilIdle();
  central->cancelPeripheralConnection(p);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"connected", "disconnected"}));
  // One for each link that ended: by the device, by timeout and by the central. The refused
  // connection below never becomes a link.
  EXPECT_EQ(device->disconnects, 3);

  device->setRefusesConnections(true);
  central->connectPeripheral(p);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"failed 10"}));

  // Out of range, a connect waits until the device is back.
  device->setRefusesConnections(false);
  radio->removePeripheral(device);
  central->connectPeripheral(p);
  env.runUntilIdle();
  EXPECT_TRUE(recorder->take().empty());
  // The device's return completes the waiting connect, with no second call.
  radio->addPeripheral(device);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"connected"}));
  // A device that goes out of range while connected stops answering.
  radio->removePeripheral(device);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"disconnected with error 6"}));
  radio->addPeripheral(device);
  // A lost link is not restored by itself: once the device is back, the central has to connect
  // again.
  central->connectPeripheral(p);
  env.runUntilIdle();
  recorder->take();
  EXPECT_EQ(central->retrievePeripheralsWithIdentifiers({"A1"}).at(0), p);
}

TEST_F(BleTest, ConnectedPeripheralsAreRetrievedByTheirServices) {
  auto device = std::make_shared<EchoDevice>("A1");
  auto p = connectReady(device);
  EXPECT_EQ(central->retrieveConnectedPeripheralsWithServices({"ffff"}),
            (std::vector<std::shared_ptr<ble::Peripheral>>{p}));
  // An empty list does not filter, so it returns whatever is connected.
  EXPECT_EQ(central->retrieveConnectedPeripheralsWithServices({}).size(), 1u);
  EXPECT_TRUE(central->retrieveConnectedPeripheralsWithServices({"FFA0"}).empty());
  central->cancelPeripheralConnection(p);
  env.runUntilIdle();
  EXPECT_TRUE(central->retrieveConnectedPeripheralsWithServices({"FFFF"}).empty())
      << "a known peripheral that is not connected is not retrieved";
}

TEST_F(BleTest, EventsComeOnTheMainRunLoopOrTheCentralsQueue) {
  auto device = std::make_shared<EchoDevice>("A1");
  auto p = connectReady(device);
  auto ff01 = characteristic(p, "FF01");
  p->setNotifyValue(true, ff01);
  env.runUntilIdle();

  // A write from a worker thread, as a link layer sends frames.
  std::thread writer(
      [&] { p->writeValue({0x09}, characteristic(p, "FF02"), ble::WriteType::WithoutResponse); });
  // Joined first, so the write has been made before the loop runs.
  writer.join();
  env.runUntilIdle();
  // onMain is never cleared, so this covers the events of the setup as well.
  for (bool main : recorder->onMain) EXPECT_TRUE(main);

  platform::Thread queue("ble-queue");
  queue.start();
  auto onQueue = std::make_shared<Recorder>();
  // Given a run loop, the central delivers its events on that loop's thread instead of the main
  // one.
  auto second = ble::CentralManager::create(onQueue, queue.runLoop());
  second->scanForPeripheralsWithServices({});
  env.runUntilIdle();
  // The device is still linked to the first central, and the second finds it all the same.
  ASSERT_EQ(onQueue->take(), (std::vector<std::string>{"state 5", "found ZF200M-0001 -50"}));
  for (bool main : onQueue->onMain) EXPECT_FALSE(main);
  queue.stop();
}

TEST_F(BleTest, LatencyDelaysEveryEvent) {
  radio->setLatency(0.5);
  radio->addPeripheral(std::make_shared<EchoDevice>("A1"));
  central->scanForPeripheralsWithServices({});
  // Running until idle does not move the clock, so the delayed event stays pending until the 0.5 s
  // have been advanced.
  env.runUntilIdle();
  EXPECT_TRUE(recorder->take().empty());
  env.advance(0.5);
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"found ZF200M-0001 -50"}));
}

}  // namespace
