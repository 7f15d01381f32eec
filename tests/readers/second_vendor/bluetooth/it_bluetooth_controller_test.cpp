// The Tavro central and its transparent link: with the simulated module in
// range for the scan, the open, discovery, the module check, sends and
// closes; fed notified values directly for the reassembly.
#include "readers/second_vendor/bluetooth/it_bluetooth_controller.h"

#include <gtest/gtest.h>

#include "platform/ble/simulated_radio.h"
#include "tests/readers/second_vendor/bluetooth/tavro_ble_test_support.h"
#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tests/support/orin_test.h"

namespace {

using sim::TavroBleModule;
using tavro_ble_test::Background;
using tavro_ble_test::hx;
using tavro_ble_test::RecordingCallback;

class LinkTest : public OrinTest {
 protected:
  void SetUp() override {
    link->open();
    link->setCommunication(callback);
    link->setParser([this](tavro::ByteView frame, int length, TavroResult& res) {
      std::lock_guard lock(mutex);
      parsed.emplace_back(frame.begin(), frame.begin() + length);
      res.status = 0;
      return parseResult;
    });
    env.runUntilIdle();
  }

  std::vector<tavro::Bytes> frames() {
    std::lock_guard lock(mutex);
    return parsed;
  }

  // Notified values straight into the link, as the wrapper hands them on.
  void receive(const std::vector<tavro::Bytes>& values) {
    for (const auto& value : values) link->MyPeripheralDidReceiveTransparentData(*wrapper, value);
    env.runUntilIdle();
  }

  // Scans and finds the module(s) in range.
  void scan() {
    link->setItdeviceListener(callback);
    link->startScan({});
    env.advance(0.5);
  }

  // Opens the link to the first device found, on a worker; answers the
  // open's result.
  std::optional<int> open(std::int64_t timeout = 15000) {
    auto peripheral = callback->found().at(0);
    Background<int> opening([this, peripheral, timeout] { return link->openDevice(peripheral, callback, timeout); });
    env.runUntilIdle();
    env.advance(1.0);  // the pause before the connection
    env.runUntilIdle();
    return opening.result();
  }

  std::vector<tavro::Bytes> writesTo(const char* uuid) const {
    std::vector<tavro::Bytes> out;
    for (const auto& w : module->writes()) {
      if (ble::normalizeUUID(w.characteristic) == ble::normalizeUUID(uuid)) out.push_back(w.data);
    }
    return out;
  }

  std::shared_ptr<ITBluetoothController> link = std::make_shared<ITBluetoothController>();
  std::shared_ptr<RecordingCallback> callback = std::make_shared<RecordingCallback>();
  std::shared_ptr<TavroMyPeripheral> wrapper = std::make_shared<TavroMyPeripheral>();
  std::shared_ptr<TavroBleModule> module = TavroBleModule::create();
  std::mutex mutex;
  std::vector<tavro::Bytes> parsed;
  int parseResult = 0;
};

TEST_F(LinkTest, NotifiedValuesAreReassembledIntoCheckedFrames) {
  const tavro::Bytes frame = hx("6D 00 02 AA BB 7E");
  struct Case {
    const char* name;
    std::vector<tavro::Bytes> values;
    std::vector<tavro::Bytes> delivered;
  };
  const Case cases[] = {
      {"one value", {frame}, {frame}},
      {"split after the payload's first byte", {hx("6D 00 02 AA"), hx("BB 7E")}, {frame}},
      {"the length field itself split", {hx("6D"), hx("00"), hx("02 AA BB 7E")}, {frame}},
      {"a byte past the frame: length error", {hx("6D 00 02 AA BB"), hx("7E 00")}, {}},
      {"no frame start: dropped, the next value starts afresh", {hx("4D 00 02"), frame}, {frame}},
      {"a wrong check byte", {hx("6D 00 02 AA BB 7F")}, {}},
      {"an empty value is nothing", {{}, frame}, {frame}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      parsed.clear();
    }
    receive(c.values);
    EXPECT_EQ(frames(), c.delivered);
    EXPECT_FALSE(link->accepting()) << "every case ends its frame";
  }
  EXPECT_EQ(callback->events(), std::vector<std::string>(5, "dataArrive 0000 status=0"))
      << "rejected frames reach nobody";
}

TEST_F(LinkTest, TheParsersResultChoosesTheReport) {
  const tavro::Bytes frame = hx("6D 00 02 AA BB 7E");
  struct Case {
    int result;
    const char* event;
  };
  for (const Case& c : {Case{0, "dataArrive 0000 status=0"}, Case{-3, "onTimeout"}, Case{-4, "onWaitingForCardSwipe"},
                        Case{-8, "EmvOperationWaitiing"}, Case{-200, ""}, Case{1, ""}}) {
    callback->clear();
    parseResult = c.result;
    receive({frame});
    const auto events = callback->events();
    EXPECT_EQ(events, std::string(c.event).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event})
        << c.result;
  }
  EXPECT_TRUE(link->isRecieveData());
}

TEST_F(LinkTest, FramesAreParsedInOrderOffTheMainThread) {
  std::vector<bool> onMain;
  link->setParser([&](tavro::ByteView frame, int length, TavroResult&) {
    std::lock_guard lock(mutex);
    parsed.emplace_back(frame.begin(), frame.begin() + length);
    onMain.push_back(platform::RunLoop::isMainThread());
    return -200;
  });
  std::vector<tavro::Bytes> values;
  for (std::uint8_t i = 0; i < 50; ++i) {
    tavro::Bytes f = {0x6D, 0x00, 0x01, i};
    f.push_back(static_cast<std::uint8_t>(0x6D ^ 0x01 ^ i));
    values.push_back(f);
  }
  receive(values);
  const auto got = frames();
  ASSERT_EQ(got.size(), 50u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i][3], i);
  for (bool main : onMain) EXPECT_FALSE(main);
}

TEST_F(LinkTest, TheScanListsNamedPeripheralsOnceAndTellsTheListener) {
  module->switchOn();
  auto unnamed = std::make_shared<ble::SimulatedPeripheral>("NO-NAME", std::nullopt, std::vector<ble::ServiceSpec>{});
  ble::SimulatedRadio::shared()->addPeripheral(unnamed);
  link->setItdeviceListener(callback);
  link->startScan({});
  env.advance(0.4);
  EXPECT_TRUE(callback->found().empty()) << "the scan starts 0.5 s later";
  env.advance(0.1);
  ASSERT_EQ(callback->found().size(), 1u);
  ASSERT_EQ(link->devicesList().size(), 1u);
  EXPECT_EQ(link->devicesList()[0]->advName(), "BT-0001");
  EXPECT_EQ(callback->foundNames(),
            (std::vector<std::map<std::string, std::string>>{{{"TAVRO-BLE-0001", "BT-0001"}, {"mainKey", "TAVRO-BLE-0001"}}}));

  // Seen again: only its name changes.
  module->setName("BT-0001B");
  ble::SimulatedRadio::shared()->advertise(module);
  env.runUntilIdle();
  EXPECT_EQ(callback->found().size(), 1u);

  // A new scan starts with an empty list.
  link->startScan({});
  EXPECT_TRUE(link->devicesList().empty());
  env.advance(0.5);
  ASSERT_EQ(link->devicesList().size(), 1u);
  EXPECT_EQ(link->devicesList()[0]->advName(), "BT-0001B");
}

TEST_F(LinkTest, AScanKeeps255Devices) {
  std::vector<std::shared_ptr<ble::SimulatedPeripheral>> crowd;
  for (int i = 0; i < 256; ++i) {
    crowd.push_back(std::make_shared<ble::SimulatedPeripheral>("P" + std::to_string(i), "R" + std::to_string(i),
                                                               std::vector<ble::ServiceSpec>{}));
    ble::SimulatedRadio::shared()->addPeripheral(crowd.back());
  }
  scan();
  EXPECT_EQ(link->devicesList().size(), ITBluetoothController::kMaxDevices);
  EXPECT_EQ(callback->found().size(), ITBluetoothController::kMaxDevices);
}

TEST_F(LinkTest, OpeningConnectsDiscoversChecksTheModuleAndOpensTheLink) {
  module->switchOn();
  scan();
  ASSERT_EQ(callback->found().size(), 1u);
  EXPECT_EQ(open(), 0);
  EXPECT_TRUE(link->getCommState());
  EXPECT_TRUE(link->isQuorvPeripheral());
  auto device = link->connectedPeripheral();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->connectStatus(), 2);
  EXPECT_EQ(link->connectedPeripheralList().size(), 1u);
  // The revision does not begin with the decimal digits the check looks
  // for: the check ends at once and the transparent notifications go on.
  EXPECT_EQ(link->hardwareRevision(), "5506 102 BLEDK3");
  EXPECT_TRUE(link->isPatch());
  EXPECT_TRUE(module->isSubscribed(TavroBleModule::kNotify));
  // The burst writer prepared the module, and stays out of credit mode.
  EXPECT_EQ(writesTo(TavroBleModule::kAirPatch), (std::vector<tavro::Bytes>{{0x03}, {0x24}}));
  EXPECT_EQ(device->transmit()->credit(), ReliableBurstData::kNoCreditMode);

  // Opening an open link answers at once with the new callback.
  auto other = std::make_shared<RecordingCallback>();
  Background<int> again([&] { return link->openDevice(callback->found().at(0), other, 15000); });
  env.runUntilIdle();
  EXPECT_EQ(again.result(), 0);
  EXPECT_EQ(link->communication(), other);
}

TEST_F(LinkTest, AModuleWhoseRevisionsMatchHasItsMemoryPatchedFirst) {
  // Revisions that begin with the decimal digits of "5050_SPP" and
  // "2023020": the check reads 2 bytes at 0xD97E and writes 00 17 there.
  TavroBleModule::Options options;
  options.hardwareRevision = *stringFromHexString("353035305f535050") + " rev";
  options.firmwareRevision = *stringFromHexString("32303233303230") + "1";
  module = TavroBleModule::create(options);
  module->setMemory(0xD97E, {0x00, 0x12});
  module->switchOn();
  scan();
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(writesTo(TavroBleModule::kAirPatch),
            (std::vector<tavro::Bytes>{{0x03},
                                       {0x24},
                                       {0x03},  // the wrapper's own MP enable before its first vendor command
                                       {0x08, 0xD9, 0x7E, 0x02},
                                       {0x09, 0xD9, 0x7E, 0x02, 0x00, 0x17}}));
  EXPECT_TRUE(link->isPatch());
  EXPECT_TRUE(module->isSubscribed(TavroBleModule::kNotify));
}

TEST_F(LinkTest, AConfiguredTransparentServiceCarriesTheFrames) {
  // The module's service named as another module's would be: its receive
  // side written to, its transmit side heard; the extra Device Information
  // characteristic found.
  link->configureTransparentServiceUUID(TavroBleModule::kService, TavroBleModule::kNotify, TavroBleModule::kWrite);
  link->configureDeviceInformationServiceUUID(std::string(TavroBleModule::kSerialNumber), std::nullopt);
  module->switchOn();
  scan();
  ASSERT_EQ(open(), 0) << "open once the transparent notifications are on";
  auto device = link->connectedPeripheral();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->transparentDataWriteChar()->uuid(), ble::normalizeUUID(TavroBleModule::kWrite));
  EXPECT_EQ(device->transparentDataReadChar()->uuid(), ble::normalizeUUID(TavroBleModule::kNotify));
  ASSERT_TRUE(device->specificChar1());
  EXPECT_EQ(device->specificChar1()->uuid(), ble::normalizeUUID(TavroBleModule::kSerialNumber));
  EXPECT_FALSE(device->airPatchChar()) << "the built-in service's vendor characteristics are not looked for";

  // The extended key serial number command: its answer comes back whole.
  link->sendTransparentData(hx("00 02 80 04 00 00"), 9000);
  env.runUntilIdle();
  ASSERT_FALSE(frames().empty());
  EXPECT_EQ(frames().back()[0], 0x6D);
  EXPECT_EQ(frames().back()[5], 0x80);

  // No service configured: the built-in UUIDs again.
  link->configureTransparentServiceUUID(std::nullopt, std::string("1234"), std::string("5678"));
  EXPECT_FALSE(link->devicesList().empty());
}

TEST_F(LinkTest, OpenTimeOuts) {
  // Below 1000 ms the wait is 0 s: not open.
  module->switchOn();
  scan();
  module->setRefusesConnections(true);
  EXPECT_EQ(open(999), -1);
  EXPECT_FALSE(link->getCommState());

  // A refused connection waits for the time-out: 15 s after the pause.
  auto peripheral = callback->found().at(0);
  Background<int> opening([&] { return link->openDevice(peripheral, callback, 15000); });
  env.advance(1.0);
  env.advance(14.9);
  EXPECT_FALSE(opening.result());
  env.advance(0.1);
  EXPECT_EQ(opening.result(), -1);
  EXPECT_EQ(link->devicesList()[0]->connectStatus(), 0);
}

TEST_F(LinkTest, LinkDropsEndTheLinkAndWhatWasOnIt) {
  module->switchOn();
  scan();
  ASSERT_EQ(open(), 0);
  for (auto reason : {ble::Error::kPeripheralDisconnected, ble::Error::kConnectionTimeout}) {
    callback->clear();
    // Half a frame, then the link drops.
    receive({hx("6D 00 02 AA")});
    EXPECT_TRUE(link->accepting());
    module->dropLink(reason);
    env.runUntilIdle();
    EXPECT_FALSE(link->getCommState());
    EXPECT_FALSE(link->accepting()) << "the frame in progress is dropped";
    EXPECT_EQ(callback->events(), (std::vector<std::string>{"onError " + std::to_string(reason)}));
    EXPECT_EQ(link->devicesList()[0]->connectStatus(), 0);
    // The next frame is clean.
    receive({hx("6D 00 02 AA BB 7E")});
    EXPECT_EQ(frames().back(), hx("6D 00 02 AA BB 7E"));
    ASSERT_EQ(open(), 0) << "the device connects again";
  }
}

TEST_F(LinkTest, BluetoothOffIsReportedAndDropsTheFrameInProgress) {
  module->switchOn();
  scan();
  ASSERT_EQ(open(), 0);
  callback->clear();
  receive({hx("6D 00 02 AA")});
  ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOff);
  env.runUntilIdle();
  EXPECT_EQ(callback->events(), (std::vector<std::string>{"onError 14"}));
  EXPECT_FALSE(link->getCommState());
  EXPECT_FALSE(link->accepting());
  EXPECT_FALSE(link->isLECapableHardware());
  ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOn);
  env.runUntilIdle();
  EXPECT_TRUE(link->isLECapableHardware());
}

TEST_F(LinkTest, SendingFramesThePayloadInOneWrite) {
  EXPECT_EQ(link->sendTransparentData(hx("01 02"), 9000), 0) << "nothing to write to yet";
  module->switchOn();
  scan();
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(link->sendTransparentData(hx("01 02"), 9000), 0) << "8841 has Write: with response";
  // A payload that does not fit the 2,048-byte frame is not written.
  EXPECT_EQ(link->sendTransparentData(tavro::Bytes(2045, 0x11), 9000), 0);
  env.runUntilIdle();
  const auto writes = writesTo(TavroBleModule::kWrite);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], hx("4D 00 02 01 02 4C"));
  EXPECT_EQ(link->transparentDataWriteChar()->uuid(), ble::normalizeUUID(TavroBleModule::kWrite));
  EXPECT_EQ(link->transparentDataReadChar()->uuid(), ble::normalizeUUID(TavroBleModule::kNotify));
}

TEST_F(LinkTest, AFrameSentTheMomentTheLinkOpensGetsItsReply) {
  // Every event takes a while over the air, so the module check is still
  // reading the revision when the open ends (the write characteristic
  // found); the first frame goes out from the opening thread at once.
  ble::SimulatedRadio::shared()->setLatency(0.05);
  module->switchOn();
  scan();
  env.advance(0.05);
  auto peripheral = callback->found().at(0);
  Background<int> opening([this, peripheral] {
    const int opened = link->openDevice(peripheral, callback, 15000);
    if (opened == 0) link->sendTransparentData(hx("00 02 80 04 00 00"), 9000);
    return opened;
  });
  env.advance(1.0);
  env.advance(1.0);
  ASSERT_EQ(opening.result(), 0);
  ASSERT_EQ(frames().size(), 1u);
  EXPECT_EQ(frames()[0][5], 0x80) << "the extended key serial number's reply";
}

TEST_F(LinkTest, ClosingEndsTheLinkOnceTheDisconnectionIsSeen) {
  // A link that is not open: the current device stops sending, no closeOk.
  link->closeDevice();
  EXPECT_FALSE(callback->saw("closeOk"));

  module->switchOn();
  scan();
  ASSERT_EQ(open(), 0);
  callback->clear();
  Background<bool> closing([&] {
    link->closeDevice();
    return true;
  });
  env.runUntilIdle();
  EXPECT_EQ(closing.result(), true);
  EXPECT_FALSE(link->getCommState());
  EXPECT_FALSE(module->isConnected());
  EXPECT_FALSE(link->connectedPeripheral()->canSendData());
  EXPECT_TRUE(callback->saw("closeOk"));
  EXPECT_TRUE(callback->saw("onError 0")) << "our own close comes back without an error";
}

TEST_F(LinkTest, OpeningByIdentifier) {
  // Nothing retrieved: the open fails at once (after the pause).
  Background<int> unknown([&] { return link->openDevice("NOBODY", callback, 15000); });
  env.advance(1.0);
  EXPECT_EQ(unknown.result(), -1);

  // A module this central met: connected and filled in as the listed
  // device it is, also when another is listed before it.
  TavroBleModule::Options second;
  second.identifier = "TAVRO-BLE-0002";
  second.name = "BT-0002";
  auto first = TavroBleModule::create(second);
  first->switchOn();
  module->switchOn();
  scan();
  link->stopScan();
  ASSERT_EQ(link->devicesList().size(), 2u);
  ASSERT_EQ(link->devicesList()[0]->peripheral()->identifier(), "TAVRO-BLE-0002");
  Background<int> opening([&] { return link->openDevice("TAVRO-BLE-0001", callback, 15000); });
  env.advance(1.0);
  env.runUntilIdle();
  EXPECT_EQ(opening.result(), 0);
  const auto listed = link->devicesList();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(link->devicesListIndex(), 1);
  EXPECT_EQ(link->connectedPeripheral(), listed[1]);
  EXPECT_EQ(listed[1]->peripheral()->identifier(), "TAVRO-BLE-0001");
  EXPECT_TRUE(listed[1]->transparentDataWriteChar());
  EXPECT_EQ(listed[0]->peripheral()->identifier(), "TAVRO-BLE-0002");
  EXPECT_FALSE(listed[0]->transparentDataWriteChar()) << "the other device is left as it was";
  EXPECT_TRUE(module->isConnected());
  EXPECT_FALSE(first->isConnected());
}

TEST_F(LinkTest, TheSendWatchdogReportsATimeOutOnlyWithoutAReply) {
  Background<bool> quick([&] {
    link->isOverTime(500);
    return true;
  });
  env.runUntilIdle();
  EXPECT_EQ(callback->events(), (std::vector<std::string>{"onTimeout"}));

  callback->clear();
  Background<bool> watching([&] {
    link->isOverTime(3000);
    return true;
  });
  env.advance(1.0);
  receive({hx("6D 00 02 AA BB 7E")});
  env.runUntilIdle();
  EXPECT_EQ(watching.result(), true);
  EXPECT_EQ(callback->events(), (std::vector<std::string>{"dataArrive 0000 status=0"}));
}

TEST(TavroHexTextTest, StringFromHexStringWritesEachBytesDecimalDigits) {
  EXPECT_EQ(stringFromHexString("4142"), "6566");
  EXPECT_EQ(stringFromHexString(""), "");
  EXPECT_EQ(stringFromHexString("0aff"), "10255");
  EXPECT_EQ(stringFromHexString("414"), std::nullopt);
  EXPECT_EQ(HexToBin("4D0002"), hx("4D 00 02"));
  EXPECT_EQ(HexToBin("4D0"), hx("4D")) << "an odd last digit is ignored";
  EXPECT_EQ(HexToBin(std::string(10000, 'a')).size(), 4096u);
  EXPECT_EQ(ITBluetoothController::BinToHex(hx("01 AB CD"), 1, 5), "abcd");
}

}  // namespace
