/*
 * Takes the Bluetooth reader manager from a detection through search, pick and connection to its
 * answer. An unconnected adapter asks for a search; the scan hands over devices, the picked one is
 * connected, and two seconds after the link opens the key serial number is read and ends the
 * detection. The caller's block then gets the type, or 0 when the search or the connection fails.
 * Between the pick and that end the manager counts as connecting, which WorkInProgress shows as
 * work under way; waiting for a person to pick does not count.
 */
#include "readers/facade/pos_bt_manager.h"

#include <gtest/gtest.h>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/facade/qk_pos_manager.h"
#include "tests/readers/facade/reader_test.h"

namespace {

class BTManagerTest : public reader_test::ReaderTest {
 protected:
  std::shared_ptr<POSBTManager> manager = POSBTManager::sharedPOSBLManager();
};

// A terminal that is not connected: asked for its key serial number it
// opens the search window; it finds two readers, the first one twice; a
// picked reader connects.
TEST_F(BTManagerTest, ADetectionGoesThroughTheScanScreenAndCompletesAfterTheConnection) {
  auto terminal = FakeReaderAdapter::install(23);
  auto first = std::make_shared<FakeBTDevice>("ZF200M-0001");
  auto second = std::make_shared<FakeBTDevice>("ZF200M-0002");
  terminal->onGetKsn([](FakeReaderAdapter& f) {
    // The first request finds neither a connection nor a connect request and opens the search. The
    // one made after the pick finds the connect request and answers with the number.
    if (f.isConnected() || f.count("connectBT_Peripheral") > 0) {
      f.didGetKsn("PSAM000000000023");
    } else {
      f.isBTNotConnect();
    }
  });
  terminal->onScanNewDevices([&](FakeReaderAdapter& f) {
    f.didFineNewDevices({first});
    // The first device comes again in the second batch. The list passed to the scan below keeps it
    // once, because its block adds devices through appendNewDevices.
    f.didFineNewDevices({first, second});
  });
  terminal->onConnect(
      [](FakeReaderAdapter& f, const std::shared_ptr<BTDevice>&) { f.isBTConnected(); });

  auto facade = QKPOSManager::sharedQKPOSManager();
  // The detection enters through QKPOSManager, which hands type 23 on to the Bluetooth manager.
  // The scan and the connection then go to that manager directly.
  facade->startDetect(23, detectBlock());
  env.runUntilIdle();
  auto shown = search(terminal);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->posType, 23);
  EXPECT_TRUE(logged().empty());

  // The search lists what the scan of its type finds, each once.
  BTDeviceList listed;
  manager->scanBtDevice(shown->posType, [&](const BTDeviceList& found) { appendNewDevices(listed, found); });
  env.runUntilIdle();
  EXPECT_EQ(listed, (BTDeviceList{first, second}));

  POSBTManager::connectBT_Peripheral(shown->posType, second);
  env.runUntilIdle();
  EXPECT_FALSE(terminal->shownSearch());
  EXPECT_TRUE(logged().empty()) << "the key serial number comes 2.0 s later";
  env.advance(2.0);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 23"}));
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 23);
  EXPECT_TRUE(facade->isBLPOS());
}

TEST_F(BTManagerTest, TheAdaptersScanTimeOutEndsTheWaitingDetectionAsAFailure) {
  auto terminal = FakeReaderAdapter::install(23);
  terminal->onGetKsn([](FakeReaderAdapter& f) { f.isBTNotConnect(); });
  manager->startDetect(23, detectBlock());
  env.runUntilIdle();
  auto shown = search(terminal);
  ASSERT_TRUE(shown);
  // Cancelling at the adapter closes the window but leaves the detection waiting. Of the states
  // reported below, just the time-out, 5, ends it, and its block is gone by the second time-out.
  shown->searcher.lock()->posConnectCancel();
  env.runUntilIdle();
  EXPECT_FALSE(terminal->shownSearch());
  // The other link states change nothing.
  terminal->didPOSBTStateChange(2, "设备未连接");
  terminal->didPOSBTStateChange(3, "连接成功");
  EXPECT_TRUE(logged().empty());
  terminal->didPOSBTStateChange(5, "搜索超时");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 0"}));
  terminal->didPOSBTStateChange(5, "搜索超时");
  EXPECT_TRUE(logged().empty()) << "once";
}

TEST_F(BTManagerTest, TheEndOfASearchFailsTheDetectionUnlessAPickedReaderIsBeingConnected) {
  auto terminal = FakeReaderAdapter::install(23);
  terminal->onGetKsn([](FakeReaderAdapter& f) { f.isBTNotConnect(); });
  manager->startDetect(23, detectBlock());
  env.runUntilIdle();
  EXPECT_TRUE(platform::WorkInProgress::underWay().empty()) << "the search waits for a person";
  // The fake is given no connect action, so the link stays unopened and the manager remains in the
  // connecting state for the checks below.
  POSBTManager::connectBT_Peripheral(23, std::make_shared<FakeBTDevice>("ZF200-1"));
  manager->searchEnded();
  EXPECT_TRUE(logged().empty()) << "the picked reader's connection ends it";
  EXPECT_EQ(platform::WorkInProgress::underWay(),
            std::vector<std::string>{"a Bluetooth reader is being connected"});

  // A new detection takes the place of the one waiting for the connection.
  manager->startDetect(23, detectBlock());
  // The "detect 0" that follows answers the first caller, whose detection was replaced. The pick
  // is forgotten with it, so the manager no longer counts as connecting.
  env.runUntilIdle();
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 0"}));
  EXPECT_TRUE(platform::WorkInProgress::underWay().empty());
  // No reader is picked for the second detection, so this time the end of the search fails it.
  manager->searchEnded();
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 0"}));
}

TEST_F(BTManagerTest, APickedReaderIsBeingConnectedUntilTheDetectionEnds) {
  auto terminal = FakeReaderAdapter::install(23);
  terminal->onGetKsn([](FakeReaderAdapter& f) {
    if (f.count("connectBT_Peripheral") > 0) {
      f.didGetKsn("PSAM000000000023");
    } else {
      f.isBTNotConnect();
    }
  });
  terminal->onConnect([](FakeReaderAdapter& f, const std::shared_ptr<BTDevice>&) { f.isBTConnected(); });
  manager->startDetect(23, detectBlock());
  env.runUntilIdle();
  POSBTManager::connectBT_Peripheral(23, std::make_shared<FakeBTDevice>("ZF200-1"));
  env.runUntilIdle();
  // The open link does not finish the connecting state, which lasts until the number has been
  // read. The pick and the delayed getKsn_ are therefore both listed as work, and both are gone
  // once the two seconds have passed.
  EXPECT_TRUE(manager->isConnectingPickedReader());
  // The reader is asked for its KSN a moment after the link opened.
  EXPECT_EQ(platform::WorkInProgress::underWay(),
            (std::vector<std::string>{"a Bluetooth reader is being connected",
                                      "the main run loop's step \"getKsn_\" due 2 s after its post"}));
  env.advance(2.0);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 23"}));
  EXPECT_TRUE(platform::WorkInProgress::underWay().empty());
  EXPECT_FALSE(manager->isConnectingPickedReader());
}

// A picked reader whose link never opens does not hold the detection for
// good: it ends, not found, after the connection's limit.
TEST_F(BTManagerTest, APickedReaderThatNeverConnectsEndsTheDetectionWithinTheLimit) {
  auto terminal = FakeReaderAdapter::install(23);
  terminal->onGetKsn([](FakeReaderAdapter& f) { f.isBTNotConnect(); });
  manager->startDetect(23, detectBlock());
  env.runUntilIdle();
  POSBTManager::connectBT_Peripheral(23, std::make_shared<FakeBTDevice>("ZF200-1"));
  // One second before the limit the detection still waits. The next 1.5 s go half a second past
  // it, and the detection ends with 0 although the adapter reported nothing.
  env.advance(POSBTManager::kConnectLimit - 1);
  EXPECT_TRUE(takeLog().empty());
  EXPECT_TRUE(manager->isConnectingPickedReader());
  env.advance(1.5);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 0"}));
  EXPECT_TRUE(platform::WorkInProgress::underWay().empty());
}

TEST_F(BTManagerTest, AScanSwitchesToTheScannedTypesAdapter) {
  auto pad = FakeReaderAdapter::install(21);
  pad->onGetKsn([](FakeReaderAdapter& f) { f.didGetKsn("KSN0000000000021"); });
  auto tavro = FakeReaderAdapter::install(24);
  tavro->reportFrom(&reporter);
  manager->startDetect(21, detectBlock());
  env.runUntilIdle();
  takeLog();

  std::vector<std::size_t> batches;
  // A scan moves the attachment from the pad to the scanned type's adapter without a detection.
  // The current type becomes 24 while oldPOSType keeps 21, the type last detected.
  manager->scanBtDevice(24,
                        [&](const BTDeviceList& devices) { batches.push_back(devices.size()); });
  EXPECT_FALSE(pad->attached());
  EXPECT_TRUE(tavro->attached());
  EXPECT_EQ(tavro->count("scanNewDevices"), 1);
  EXPECT_EQ(manager->currentPOSType(), 24);
  EXPECT_EQ(manager->oldPOSType(), 21) << "a scan leaves the attached type's record";
  tavro->reportDevices({std::make_shared<FakeBTDevice>("DFB-1")});
  tavro->reportDevices(
      {std::make_shared<FakeBTDevice>("DFB-1"), std::make_shared<FakeBTDevice>("DFB-2")});
  // The batches are passed on as the reader reports them: the second one has two devices although
  // a DFB-1 was in the first. Leaving out repeats is up to the block.
  EXPECT_EQ(batches, (std::vector<std::size_t>{1, 2}));

  manager->resetElements();
  tavro->reportDevices({std::make_shared<FakeBTDevice>("DFB-3")});
  EXPECT_EQ(batches.size(), 2u) << "a reset forgets the device-list block";
}

TEST_F(BTManagerTest, WithBluetoothOffNothingStarts) {
  auto terminal = FakeReaderAdapter::install(23);
  ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOff);
  bool listed = false;
  manager->scanBtDevice(23, [&](const BTDeviceList&) { listed = true; });
  manager->startDetect(23, detectBlock());
  env.runUntilIdle();
  // The scan and the detection raise one alert each. The detection is answered with "no link" and
  // not with type 0, while the scan's block is not called, and the adapter gets no request at all.
  EXPECT_EQ(alertTitles(), (std::vector<std::string>{"请开启蓝牙开关", "请开启蓝牙开关"}));
  EXPECT_TRUE(terminal->calls().empty());
  EXPECT_FALSE(listed);
  EXPECT_EQ(logged(), (std::vector<std::string>{"detect: no link"}));
}

TEST_F(BTManagerTest, OnlyAConnectedDireRuzPadCountsAsConnected) {
  auto terminal = FakeReaderAdapter::install(23);
  terminal->onGetKsn([](FakeReaderAdapter& f) { f.didGetKsn("PSAM000000000023"); });
  manager->startDetect(23, detectBlock());
  env.runUntilIdle();
  ASSERT_TRUE(terminal->isConnected());
  // The terminal is connected by its own flag, but the manager's answer depends on the type as
  // well. With type 21 attached it follows that adapter's flag and turns false when the flag is
  // cleared.
  EXPECT_FALSE(POSBTManager::isConnected());

  auto pad = FakeReaderAdapter::install(21);
  pad->onGetKsn([](FakeReaderAdapter& f) { f.didGetKsn("KSN0000000000021"); });
  manager->startDetect(21, detectBlock());
  env.runUntilIdle();
  EXPECT_TRUE(POSBTManager::isConnected());
  pad->setIsConnected(false);
  EXPECT_FALSE(POSBTManager::isConnected());
}

TEST_F(BTManagerTest, ADetectionOfATypeWithoutAdapterFindsNothing) {
  manager->startDetect(22, detectBlock());
  env.runUntilIdle();
  EXPECT_EQ(logged(), (std::vector<std::string>{"detect 0"}));
  EXPECT_TRUE(platform::WorkInProgress::underWay().empty());
  // The requested type is recorded even though no adapter answers to it, so the current type alone
  // does not tell that a reader was found.
  EXPECT_EQ(manager->currentPOSType(), 22);
}

}  // namespace
