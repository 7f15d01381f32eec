// The core's Bluetooth LE link with the simulated pad: scanning, one
// connection at a time, reconnections within their budget, the start-up
// handshake, losing the link, the hub's errors, and the mode checks.
#include <gtest/gtest.h>

#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"

namespace {

using F = DireRuz0CmdFields;
using Firmware = sim::OldPadFirmware;

// Adds only the scan step to the shared pad fixture. Tests that need a link in one step call
// connectPad() instead.
class DireRuz0BluetoothTest : public DireRuz0Test {
 protected:
  // Makes the simulated pad advertise, scans for the name "direruz" and pumps until the delegate
  // has a peripheral. If none comes, the EXPECT records the failure and null is returned, so
  // callers assert on the result before using it. The scan's own callbacks stay recorded, which is
  // why tests clear the delegate before they check a connection.
  std::shared_ptr<ble::Peripheral> findPad() {
    pad->appear();
    core->scanBTv4({"direruz"}, 0);
    EXPECT_TRUE(waitFor([&] { return !delegate->found.empty(); }));
    return delegate->found.empty() ? nullptr : delegate->found.front();
  }
};

TEST_F(DireRuz0BluetoothTest, AScanListsThePadAndAConnectionRunsTheStartUpHandshake) {
  auto peripheral = findPad();
  ASSERT_TRUE(peripheral);
  // One discovery is reported through both list callbacks, the plain one first.
  EXPECT_EQ(settle(), (Calls{"deviceList 1", "deviceLists 1 0"}));
  delegate->clear();
  core->connectBTv4(peripheral);
  EXPECT_EQ(callsAfter(2), (Calls{"connected", "connectedWith peripheral"}));
  // The whole data of the first thing the pad heard must equal the bare command; a frame around it
  // would add bytes.
  EXPECT_EQ(pad->firmware().heard().front().data, Firmware::startUpCommand()) << "sent unframed";
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeBTv4);
  const F f = record->snapshot();
  // Success must leave nothing of the attempt behind: no retries left over, no connecting flag and
  // no held peripheral.
  EXPECT_EQ(f.connectRetryCountBTv4, 0);
  EXPECT_FALSE(f.isConnectingBTDevice);
  EXPECT_FALSE(f.tempConnectingPeripheral);
  EXPECT_TRUE(delegate->allOnMain());
}

TEST_F(DireRuz0BluetoothTest, ASecondConnectWhileTheFirstIsUnderWayIsRefused) {
  auto peripheral = findPad();
  ASSERT_TRUE(peripheral);
  delegate->clear();
  // Refusing keeps the first attempt in its retry cycle, so the second call surely meets it
  // unfinished.
  pad->refuseConnections(true);
  core->connectBTv4(peripheral);
  core->connectBTv4(peripheral);
  // 0.1 s is well short of the first retry at about 2.1 s, so the only call recorded is the
  // refusal of the second connect.
  EXPECT_EQ(settle(0.1),
            (Calls{"error 52 GlobalEmvEnum_ErrorType_IllegalStateException: Can only connect a single BTv4 device at once."}));
  // With the pad accepting again, the next retry of the first attempt gets through; the refused
  // second call did not cancel it.
  pad->refuseConnections(false);
  EXPECT_TRUE(contains(callsAfter(3, 3), "connected")) << "the first attempt goes on";
}

TEST_F(DireRuz0BluetoothTest, AConnectionThatKeepsFailingIsRetriedEightTimesThenReported) {
  auto peripheral = findPad();
  ASSERT_TRUE(peripheral);
  delegate->clear();
  pad->refuseConnections(true);
  const double start = env.now();
  core->connectBTv4(peripheral, 30);
  // The 30 passed by the caller becomes the hub's time-out for the first try only.
  EXPECT_EQ(GA_GenericBTv4Controller::sharedInstance()->characteristicNotFoundTimeout(), 30);
  std::vector<double> retries;
  // The field counts the retries still to come, so each drop seen in the loop marks one
  // reconnection.
  int budget = record->get(&F::connectRetryCountBTv4);
  EXPECT_EQ(budget, 8);
  // Steps virtual time by 50 ms and notes when the budget changes. The loop ends at the first
  // report, or after 30 s if none comes.
  while (delegate->calls().empty() && env.now() - start < 30) {
    env.advance(0.05);
    env.runUntilIdle();
    const int now = record->get(&F::connectRetryCountBTv4);
    if (now != budget) {
      retries.push_back(env.now() - start);
      budget = now;
      // A reconnection waits 10 s for the reader, not the request's 30.
      EXPECT_EQ(GA_GenericBTv4Controller::sharedInstance()->characteristicNotFoundTimeout(), 10);
    }
  }
  EXPECT_EQ(delegate->calls(), (Calls{"error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: Fail to connect (SYS1)."}));
  ASSERT_EQ(retries.size(), 8u);
  // Retries are 2.1 s apart: the first at 2.1 s, the second at 4.2 s, the eighth at 16.8 s. The
  // tolerance of 0.06 s covers the 50 ms step at which the loop looks.
  for (std::size_t i = 0; i < retries.size(); ++i) EXPECT_NEAR(retries[i], 2.1 * static_cast<double>(i + 1), 0.06) << i;
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeNone);
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateCommLinkUninitialized);
  EXPECT_TRUE(record->get(&F::isRetryingConnectionBTv4) == false && !record->get(&F::isConnectingBTDevice));
  // The failure is the only report: no connect time-out follows.
  settle(40);
  // 40 s runs past the 30 s asked for at the start, so a connect timer left running would have
  // added a second call by now.
  EXPECT_EQ(delegate->calls().size(), 1u);
}

// Once the handshake is done a drop is final: no retry budget applies, unlike a connection that
// fails while being made.
TEST_F(DireRuz0BluetoothTest, ALinkLostAfterTheStartUpReplyIsReportedAtOnce) {
  connectPad();
  pad->disconnect();
  EXPECT_EQ(settle(0.1), (Calls{"disconnected"}));
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeNone);
  // 5 s is more than twice the 2.1 s a reconnection waits, so one would show here.
  settle(5);
  EXPECT_EQ(delegate->calls().size(), 1u) << "no reconnection";
}

TEST_F(DireRuz0BluetoothTest, ALinkDroppedDuringTheHandshakeEndsWhenTheStartUpWaitRunsOut) {
  Firmware::Faults faults;
  faults.dropOnStartUp = true;
  pad->firmware().setFaults(faults);
  auto peripheral = findPad();
  ASSERT_TRUE(peripheral);
  delegate->clear();
  core->connectBTv4(peripheral);
  // The reconnection would come 2.1 s after the drop; the start-up's wait
  // of 1.5 s ends the attempt first.
  EXPECT_EQ(callsAfter(1, 5), (Calls{"error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: Startup command no response"}));
  // A second entry would mean a reconnection had run the handshake again.
  EXPECT_EQ(pad->firmware().heardCommands(), (std::vector<std::uint8_t>{0x55}));
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeNone);
  // The budget must be emptied too, or the reconnection planned for the drop could still go ahead
  // after the error.
  EXPECT_EQ(record->get(&F::connectRetryCountBTv4), 0);
}

TEST_F(DireRuz0BluetoothTest, ConnectingByIdentifier) {
  // Null, empty and unknown identifiers each get their own text. None of them starts a connection,
  // so the three calls can follow one another without a refusal.
  core->connectBTv4withUUID(std::nullopt, 10);
  core->connectBTv4withUUID(std::string(), 10);
  core->connectBTv4withUUID(std::string("0000-NOT-KNOWN"), 10);
  EXPECT_EQ(settle(), (Calls{"error 45 GlobalEmvEnum_ErrorType_InvalidInput: UUID is null.",
                             "error 45 GlobalEmvEnum_ErrorType_InvalidInput: UUID is empty.",
                             "error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: Do not found peripheral with UUID: "
                             "'0000-NOT-KNOWN'."}));
  delegate->clear();
  // An empty retrieval result handed straight to the core gives a different message from the
  // lookup above.
  core->onBTv4PeripheralRetrievedByUUID({});
  EXPECT_EQ(settle(), (Calls{"error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: Do not found peripheral. Error 01."}));
  delegate->clear();
  auto peripheral = findPad();
  ASSERT_TRUE(peripheral);
  delegate->clear();
  core->connectBTv4withUUID(DireRuz0Controller::getPeripheralUUID(peripheral), 10);
  EXPECT_EQ(callsAfter(2), (Calls{"connected", "connectedWith peripheral"}));
}

TEST_F(DireRuz0BluetoothTest, ScanTimeOutsAndDeviceListsWhileConnectedSayNothing) {
  auto peripheral = findPad();
  ASSERT_TRUE(peripheral);
  delegate->clear();
  // With no link the time-out is passed on to the delegate, and the state is left uninitialized.
  core->onBTv4ScanTimeout({}, {});
  EXPECT_EQ(settle(), (Calls{"scanTimeout"}));
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateCommLinkUninitialized);
  delegate->clear();
  core->connectBTv4(peripheral);
  callsAfter(2);
  delegate->clear();
  // The same time-out, a device list and the hub's codes 2 and 4 now arrive with a link up. They
  // must neither reach the delegate nor change the mode.
  core->onBTv4ScanTimeout({}, {});
  core->onBTv4DeviceListRefreshWithDict({{peripheral}, {}});
  core->onBTv4Error(2);
  core->onBTv4Error(4);
  EXPECT_TRUE(settle().empty());
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeBTv4);
}

TEST_F(DireRuz0BluetoothTest, ErrorsOfTheHubByTheirCodes) {
  // A null call marks a code that must produce no callback.
  const struct {
    int code;
    const char* call;
  } cases[] = {
      {0, "error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: Fail to connect (FIL1)."},
      {3, "error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: 01"},
      {5, "error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: NotTheClassOfCBPeripheral."},
      {6, "connectTimeout"},
      {7, "error 61 GlobalEmvEnum_ErrorType_BTv4FailToStart: 03"},
      {8, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    delegate->clear();
    // An error clears both the mode and the connecting flag, so each round sets them again.
    // Otherwise the checks after the error would pass on what the previous round left.
    core->setCommMode(DireRuz0Controller::kModeBTv4);
    record->set(&F::isConnectingBTDevice, true);
    core->onBTv4Error(c.code);
    EXPECT_EQ(settle(0.1), c.call ? Calls{c.call} : Calls{});
    if (c.call) {
      EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeNone);
      EXPECT_FALSE(record->get(&F::isConnectingBTDevice));
    }
  }
}

// The mode is checked before anything else: connecting to a null peripheral gives the mode error,
// not one about the peripheral. Each of the four operations reports exactly once, and the mode
// stays as set.
TEST_F(DireRuz0BluetoothTest, BluetoothOperationsInAudioOrClassicModeGiveOnlyTheModeError) {
  for (int mode : {DireRuz0Controller::kModeAudio, DireRuz0Controller::kModeBTv2}) {
    SCOPED_TRACE(mode);
    delegate->clear();
    core->setCommMode(mode);
    core->scanBTv4({});
    core->connectBTv4(nullptr);
    core->stopScanBTv4();
    core->disconnectBTv4();
    const std::string error = mode == DireRuz0Controller::kModeAudio
                                  ? "error 62 GlobalEmvEnum_ErrorType_InvalidFunctionInAudioMode"
                                  : "error 63 GlobalEmvEnum_ErrorType_InvalidFunctionInBTv2Mode";
    EXPECT_EQ(settle(), (Calls{error, error, error, error}));
    EXPECT_EQ(core->communicationMode(), mode);
  }
}

TEST_F(DireRuz0BluetoothTest, ScanRefusalsAndClassicBluetoothEvents) {
  connectPad();
  core->scanBTv4({});
  EXPECT_EQ(settle(), (Calls{"error 66 GlobalEmvEnum_ErrorType_BTv4AlreadyConnected"}));
  delegate->clear();
  // The existing link is checked before the peripheral, so even null is answered with "already
  // connected".
  core->connectBTv4(nullptr);
  EXPECT_EQ(settle(), (Calls{"error 66 GlobalEmvEnum_ErrorType_BTv4AlreadyConnected"}));

  delegate->clear();
  // The classic Bluetooth events are fed to the core directly; the first one replaces the LE mode
  // although the pad is still linked.
  core->onBTv2DeviceConnected();
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeBTv2);
  core->onBTv2Error(0);
  core->onBTv2DeviceDisconnected();
  // Only the error reaches the delegate; the connected and disconnected events add no call of
  // their own.
  EXPECT_EQ(settle(2), (Calls{"error 60 GlobalEmvEnum_ErrorType_BTv2FailToStart: Init failed."}));
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeNone);
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateCommLinkUninitialized);
}

TEST_F(DireRuz0BluetoothTest, DisconnectingDropsTheLinkAndTheDisconnectionIsReported) {
  connectPad();
  core->disconnectBTv4();
  // The mode is dropped within the call itself, while the report comes only once the loop runs.
  EXPECT_EQ(core->communicationMode(), DireRuz0Controller::kModeNone);
  EXPECT_EQ(settle(), (Calls{"disconnected"}));
  EXPECT_FALSE(pad->isConnected());
}

}  // namespace
