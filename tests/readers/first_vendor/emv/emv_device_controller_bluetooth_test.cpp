// The controller's Bluetooth LE link with the simulated PIN pad on the
// radio (scan, connection with its start-up and Init, retries, the loss of
// the link, a handshake that fails or is cut short) and the hub's audio
// events.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"
#include "tests/sim/first_vendor/emv_reader/old_pad_peripheral.h"
#include "tests/support/advance_until.h"

namespace {

using Calls = std::vector<std::string>;

// Starts with the pad on the radio but not connected; the tests scan and connect by themselves, so
// that they can set faults or refusals in between. The helpers read what the delegate recorded.
class EmvBluetoothTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    EmvControllerTest::SetUp();
    pad->switchOn();
    env.runUntilIdle();
  }
  void TearDown() override {
    pad->switchOff();
    EmvControllerTest::TearDown();
  }

  bool waitFor(const std::function<bool()>& done, double seconds) {
    return advanceUntil(env, done, seconds, 0.05);
  }
  bool called(const std::string& call) {
    return std::find(delegate->calls.begin(), delegate->calls.end(), call) != delegate->calls.end();
  }
  // Scans and answers the pad found.
  std::shared_ptr<ble::Peripheral> findThePad() {
    // A miss is only an EXPECT here because the function returns a value, so callers assert on the
    // pointer before they use it. The front of the list is returned, which means a peripheral from
    // an earlier scan is answered unless the list was cleared.
    controller->scanBTv4({"DireRuz"});
    EXPECT_TRUE(waitFor([&] { return !delegate->foundPeripherals.empty(); }, 3));
    return delegate->foundPeripherals.empty() ? nullptr : delegate->foundPeripherals.front();
  }
  // Pending work is run first so that errors still on their way are counted. What comes back is
  // each PS_onError: callback since delegate->generic was last cleared, as code and text in one
  // string, for example "61 EmvDeviceErrorType_BTv4FailToStart: Connection timeout."
  std::vector<std::string> errors() {
    env.runUntilIdle();
    std::vector<std::string> out;
    for (const auto& d : delegate->generic) {
      const platform::Value* name = d.find(kKey_Wrapper_CallbackName);
      if (name && name->get<std::string>() == "PS_onError:") {
        out.push_back(std::to_string(getDictData_GlobalEmvEnum(d, kKey_Wrapper_EnumValue1)) + " " +
                      getDictData_StringData(d, kKey_Wrapper_StringData1));
      }
    }
    return out;
  }

  std::shared_ptr<sim::EmvBlePad> pad = sim::EmvBlePad::create();
  std::shared_ptr<EmvDevice_CmdTempData> record = EmvDevice_CmdTempData::sharedInstance();
};

// Follows a connection from end to end: the start-up exchange, then one Init that fills in the
// product, and the announcement to the delegate. By the time btv4ConnectedWith arrives the product
// is known, the state is idle and the connecting flag is down, so an app may send commands from
// there on.
TEST_F(EmvBluetoothTest, ConnectingStartsUpIdentifiesAndAnnouncesThePad) {
  auto peripheral = findThePad();
  ASSERT_TRUE(peripheral);
  EXPECT_EQ(peripheral->name(), sim::EmvBlePad::kName);
  controller->connectBTv4(peripheral);
  ASSERT_TRUE(waitFor([&] { return called("btv4ConnectedWith"); }, 5)) << ::testing::PrintToString(delegate->calls);
  // The delegate is handed the very peripheral that was passed to connectBTv4, not another object
  // for the same pad.
  EXPECT_EQ(std::any_cast<std::shared_ptr<ble::Peripheral>>(delegate->connectedPeripheral), peripheral);
  EXPECT_EQ(pad->firmware().initCount(), 1) << "Init after the start-up answer";
  EXPECT_EQ(platform::stringOf(record->deviceProductDict(), kKey_deviceProductDict_deviceProductID), "0301");
  EXPECT_EQ(controller->getEmvDeviceControllerState(), EmvDeviceController::kStateIdle);
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeBTv4);
  EXPECT_FALSE(record->snapshot().isConnectingBTDevice);

  // A scan or a connection while it is connected.
  delegate->generic.clear();
  // Both calls are refused with 66 and must leave the live link as it is; the loss of that same
  // link is what the next step tests.
  controller->scanBTv4({"DireRuz"});
  controller->connectBTv4(peripheral);
  EXPECT_EQ(errors(), (std::vector<std::string>{"66 EmvDeviceErrorType_BTv4AlreadyConnected",
                                                "66 EmvDeviceErrorType_BTv4AlreadyConnected"}));

  // Losing the link: reported at once, the product forgotten.
  delegate->calls.clear();
  pad->disconnect();
  ASSERT_TRUE(waitFor([&] { return called("btv4Disconnected"); }, 1));
  // The product is forgotten with the link because the next reader connected may be a different
  // one, and the product decides what is sent.
  EXPECT_TRUE(controller->isUnknownProduct());
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);
}

// A pad that answers the start-up but never the Init after it: the
// handshake ends with the Init's tries, the pad is let go, and it can be
// found and connected again.
TEST_F(EmvBluetoothTest, APadThatAnswersTheStartUpButNotTheInitIsLetGo) {
  auto peripheral = findThePad();
  ASSERT_TRUE(peripheral);
  sim::EmvReaderFirmware::Faults silentInit;
  // Four lost frames cover the Init and its repeats. Nothing resets the faults later, yet the
  // second connection gets its answer, so the count must not exceed the tries of one Init.
  silentInit.dropFrames = 4;
  pad->firmware().setFaults(silentInit);
  delegate->generic.clear();
  delegate->calls.clear();
  controller->connectBTv4(peripheral);
  // The wait ends at the first error, and the comparison after it requires that this is the sole
  // one: one failed handshake gives one report, however many tries it took.
  ASSERT_TRUE(waitFor([&] { return !errors().empty(); }, 10)) << ::testing::PrintToString(delegate->calls);
  EXPECT_EQ(errors(), (std::vector<std::string>{"61 EmvDeviceErrorType_BTv4FailToStart: Init command no response"}));
  ASSERT_TRUE(waitFor([&] { return called("btv4Disconnected"); }, 1)) << "let go at once, not tried again";
  EXPECT_FALSE(called("btv4ConnectedWith"));
  // This key marks an Init that belongs to the start-up. Left behind, it would make the controller
  // look as if the handshake were still going on.
  EXPECT_FALSE(record->allCommandDataDict().contains(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55));
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);

  // Found and connected anew, the pad answering now.
  delegate->foundPeripherals.clear();
  // The list was emptied just before, so this pointer comes from a new scan and shows that the
  // released pad can be seen on the radio again.
  auto again = findThePad();
  ASSERT_TRUE(again);
  controller->connectBTv4(again);
  ASSERT_TRUE(waitFor([&] { return called("btv4ConnectedWith"); }, 5)) << ::testing::PrintToString(errors());
}

// A handshake cut short while the Init after the start-up is in flight (the
// pad hears the start-up but not that Init) does not hold back what comes
// after: a request after a reset, a connection after a disconnection, the
// link's own reconnection after the link is lost.
TEST_F(EmvBluetoothTest, AHandshakeCutShortHoldsNothingBack) {
  // 8238 is the command getKsn() sends. Looking for it in what the pad heard shows that the
  // request really went out and was not held back by the unfinished handshake.
  const auto ksnRequested = [this] {
    const auto heard = pad->firmware().heardCommands();
    return std::find(heard.begin(), heard.end(), "8238") != heard.end();
  };
  // Waits for the old link to be reported gone before it scans, as a scan while still connected is
  // refused with error 66. The found list is cleared so that the scan has to find the pad anew.
  const auto connectsAgain = [this] {
    if (!waitFor([&] { return called("btv4Disconnected"); }, 3)) return false;
    delegate->foundPeripherals.clear();
    auto again = findThePad();
    if (!again) return false;
    controller->connectBTv4(again);
    return waitFor([&] { return called("btv4ConnectedWith"); }, 5);
  };
  // Each row pairs a way to cut the handshake short with what must work afterwards. After the lost
  // link, nothing is called at all: the connection has to come back by itself within 10 s.
  const struct {
    const char* what;
    std::function<void()> cut;
    std::function<bool()> then;
  } cases[] = {
      {"reset", [this] { controller->resetEmvDeviceController(); },
       [&] {
         controller->getKsn();
         return waitFor(ksnRequested, 10);
       }},
      {"disconnect", [this] { controller->disconnectBTv4(); }, connectsAgain},
      {"link lost", [this] { pad->disconnect(); },
       [this] { return waitFor([&] { return called("btv4ConnectedWith"); }, 10); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The row before may have left the pad connected, so each round begins by letting it go and
    // running the work that follows from that.
    controller->disconnectBTv4();
    env.runUntilIdle();
    delegate->foundPeripherals.clear();
    auto peripheral = findThePad();
    ASSERT_TRUE(peripheral);
    sim::EmvReaderFirmware::Faults firstInitLost;
    // A single dropped frame loses the first Init only. The pad would hear a repeat, so what
    // follows the cut is not hindered by the pad itself.
    firstInitLost.dropFrames = 1;
    pad->firmware().setFaults(firstInitLost);
    // The count runs on through the rows on the same pad, so it is compared with its value before
    // this connection and not with zero.
    const int initsHeard = pad->firmware().initCount();
    controller->connectBTv4(peripheral);
    // The key appears when the start-up is answered and the Init after it is due, which is the
    // moment the test wants to interrupt.
    ASSERT_TRUE(waitFor(
        [&] { return record->allCommandDataDict().contains(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55); }, 3));
    // Half a second lets the Init leave and be dropped, while staying short of its repeat. The
    // assertion after it guards that timing: if a repeat had been heard, the handshake would no
    // longer be open when it is cut.
    env.advance(0.5);
    ASSERT_EQ(pad->firmware().initCount(), initsHeard) << "the Init is in flight, unheard";
    // Cleared before the cut so that btv4Disconnected from the start of the round cannot satisfy
    // the wait in connectsAgain.
    delegate->calls.clear();
    delegate->generic.clear();

    c.cut();
    EXPECT_TRUE(c.then()) << ::testing::PrintToString(delegate->calls);
    EXPECT_FALSE(record->allCommandDataDict().contains(kKey_AllCommandData_IsCalledInit0x50AfterBT0x55));
    const auto refusals = errors();
    // Other errors may come from the cut itself. What may not appear is the 53 for an unfinished
    // connection, which would mean that the old handshake still blocks new requests.
    EXPECT_EQ(std::count(refusals.begin(), refusals.end(),
                         "53 ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed."),
              0);
  }
}

TEST_F(EmvBluetoothTest, RefusedRequests) {
  // The rows run in order on one controller and hand on its mode: the first leaves it in audio
  // mode, the second resets it and ends in Bluetooth mode. The UUID rows cover an empty string, a
  // null, a number and a well-typed UUID that no peripheral has, each with its own text.
  const struct {
    std::function<void(EmvDeviceController&)> op;
    const char* error;
  } cases[] = {
      {[](auto& c) {
         c.setCommMode(EmvDeviceController::kModeAudio);
         c.scanBTv4({"DireRuz"});
       },
       "62 EmvDeviceErrorType_InvalidFunctionInAudioMode"},
      {[](auto& c) {
         c.setCommMode(EmvDeviceController::kModeNone);
         c.connectBTv4(nullptr);
       },
       "61 EmvDeviceErrorType_BTv4FailToStart: Peripheral is null."},
      {[](auto& c) { c.connectBTv4withUUID("", 10); }, "45 EmvDeviceErrorType_InvalidInput: UUID is empty."},
      {[](auto& c) { c.connectBTv4withUUID(platform::Value(), 10); }, "45 EmvDeviceErrorType_InvalidInput: UUID is null."},
      {[](auto& c) { c.connectBTv4withUUID(12, 10); },
       "48 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: UUID is not NSString data type."},
      {[](auto& c) { c.connectBTv4withUUID("0000-NOT-IN-RANGE", 10); },
       "61 EmvDeviceErrorType_BTv4FailToStart: Do not found peripheral with UUID: '0000-NOT-IN-RANGE'."},
  };
  for (const auto& c : cases) {
    delegate->generic.clear();
    c.op(*controller);
    const auto seen = errors();
    // This has to stop the test, since the next line reads the first element; it also shows that a
    // refusal is reported once.
    ASSERT_EQ(seen.size(), 1u) << c.error;
    EXPECT_EQ(seen[0], c.error);
  }
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeBTv4) << "a null peripheral leaves mode 3";
  EXPECT_TRUE(pad->writes().empty());
}

TEST_F(EmvBluetoothTest, APadThatRefusesConnectionsIsTriedNineTimesThenGivenUp) {
  auto peripheral = findThePad();
  ASSERT_TRUE(peripheral);
  // Set after the scan, as the pad must still be found before it can turn a connection down.
  pad->setRefusesConnections(true);
  delegate->generic.clear();
  const double start = env.now();
  controller->connectBTv4(peripheral);
  ASSERT_TRUE(waitFor([&] { return !errors().empty(); }, 25));
  const double given = env.now() - start;
  // Eight retries, each 2.1 s after the failure before it.
  EXPECT_GE(given, 8 * 2.1);
  EXPECT_LT(given, 8 * 2.1 + 1);
  EXPECT_EQ(errors(), (std::vector<std::string>{"61 EmvDeviceErrorType_BTv4FailToStart: Fail to connect (SYS1)."}));
  // Giving up has to clear both the mode and the connecting flag; the flag left up would make
  // later connections fail as a second one at once.
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);
  EXPECT_FALSE(record->snapshot().isConnectingBTDevice);
}

TEST_F(EmvBluetoothTest, OneConnectionAtATime) {
  auto peripheral = findThePad();
  ASSERT_TRUE(peripheral);
  pad->setRefusesConnections(true);
  delegate->generic.clear();
  controller->connectBTv4(peripheral);
  // The clock does not move between the two calls, so the first attempt is certainly still open
  // when the second arrives. The refusal must not end or replace it.
  controller->connectBTv4(peripheral);
  EXPECT_EQ(errors(), (std::vector<std::string>{
                          "52 EmvDeviceErrorType_IllegalStateException: Can only connect a single BTv4 device at once."}));
  EXPECT_TRUE(record->snapshot().isConnectingBTDevice) << "the first attempt goes on";
}

TEST_F(EmvBluetoothTest, TheLinksTimeOutEndsOnlyARetry) {
  auto peripheral = findThePad();
  ASSERT_TRUE(peripheral);
  pad->setRefusesConnections(true);
  controller->connectBTv4(peripheral);
  delegate->generic.clear();
  // The link's time-out is delivered by hand, first with the retry flag down, where it is to be
  // ignored, and then with the flag up, where the same event ends the attempt with an error and
  // returns the mode to none.
  controller->onBTv4Error(2);
  EXPECT_TRUE(errors().empty()) << "the first attempt's own time-out";
  record->update([](EmvDeviceCmdFields& f) { f.isRetryingConnectionBTv4 = true; });
  controller->onBTv4Error(2);
  EXPECT_EQ(errors(), (std::vector<std::string>{"61 EmvDeviceErrorType_BTv4FailToStart: Connection timeout."}));
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);
}

TEST_F(EmvBluetoothTest, AScanEndsAfterItsTime) {
  controller->scanBTv4({"NoSuchReader"}, 2);
  // With a limit of 2 s nothing may be reported at 1.9 s. The wait after that allows up to one
  // second more, so the test bounds the time-out on both sides.
  env.advance(1.9);
  env.runUntilIdle();
  EXPECT_FALSE(called("btv4ScanTimeout"));
  ASSERT_TRUE(waitFor([&] { return called("btv4ScanTimeout"); }, 1));
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone);
}

TEST_F(EmvBluetoothTest, BluetoothOffAsksToSwitchItOn) {
  sim::BleLinkReader::setBluetoothPowered(false);
  env.runUntilIdle();
  controller->scanBTv4({"DireRuz"});
  // The generic callback comes before the specific one, and the list is compared whole, so a scan
  // started or an error reported in addition would show.
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onRequestEnableBluetoothInSettings:", "enableBluetooth"}));
  // The power switch is a static call and not part of this test's pad, so it is put back before
  // the fixture is torn down.
  sim::BleLinkReader::setBluetoothPowered(true);
}

TEST_F(EmvBluetoothTest, AudioEvents) {
  controller->setCommMode(EmvDeviceController::kModeAudio);
  // The rows give the hub's event number and the error it turns into. Events 3, 4 and 9 are listed
  // with no error, so that they stay silent here. The mode is set to audio once before the loop
  // and is not restored between rows.
  const struct {
    int event;
    std::vector<std::string> errors;
  } cases[] = {
      {1, {"59 EmvDeviceErrorType_AudioFailToStart: Initialization fail"}},
      {2, {"59 EmvDeviceErrorType_AudioFailToStart: Err_FTS_1"}},
      {6, {"53 EmvDeviceErrorType_AudioNotYetStarted: Err_FTS_2"}},
      {7, {"53 EmvDeviceErrorType_AudioNotYetStarted: Err_FTS_3"}},
      {10, {"56 EmvDeviceErrorType_Unknown: Err_UKN_4"}},
      {12, {"54 EmvDeviceErrorType_CommError: CRC"}},
      {13, {"54 EmvDeviceErrorType_CommError: Command format error 1."}},
      {14, {"54 EmvDeviceErrorType_CommError: Command format error 2."}},
      {4, {}},
      {9, {}},
      {3, {}},
  };
  for (const auto& c : cases) {
    delegate->generic.clear();
    controller->onEvent(c.event);
    EXPECT_EQ(errors(), c.errors) << c.event;
  }
  EXPECT_EQ(controller->communicationMode(), EmvDeviceController::kModeNone) << "audio failing to start";
  // No reader on the jack: reported in audio mode only.
  delegate->calls.clear();
  // The mode is none after the loop, so the event is dropped; the same event in audio mode then
  // reaches the delegate twice, as the generic callback and as noDevice.
  controller->onEvent(0);
  EXPECT_TRUE(deliveredCalls().empty());
  controller->setCommMode(EmvDeviceController::kModeAudio);
  controller->onEvent(0);
  EXPECT_EQ(deliveredCalls(), (Calls{"generic PS_onAudioNoDeviceDetected:", "noDevice"}));
}

// The PIN pad of old firmware on the radio, connected and handed to its
// own core: the core holds the link from then on.
class EmvOldPadHandOverTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    EmvControllerTest::SetUp();
    oldPad->appear();
    env.runUntilIdle();
    controller->scanBTv4({"DireRuz"});
    ASSERT_TRUE(advanceUntil(env, [&] { return !delegate->foundPeripherals.empty(); }, 3, 0.05));
    controller->connectBTv4(delegate->foundPeripherals.front());
    // Two things have to be true before a test may start: the controller has switched to the
    // DireRuz0 core, and that core has finished its own start-up and is idle. Waiting for the
    // first alone would let a test's request meet a busy core.
    ASSERT_TRUE(advanceUntil(
        env,
        [&] {
          return controller->getApiCoreFormat() == EmvDeviceController::kApiCoreDireRuz0 &&
                 core->getControllerState() == DireRuz0Controller::kStateIdle;
        },
        10, 0.05))
        << ::testing::PrintToString(delegate->calls);
    // The hub passes received data to the client whose code it holds, so this value tells who owns
    // the link. The tests compare it again after their requests.
    ASSERT_EQ(hub->objClientCode(), DireRuz0Controller::kClientCode);
    delegate->calls.clear();
  }
  void TearDown() override {
    // The pad is taken off the radio first, and a second is given for the loss of the link to run
    // its course, before the base TearDown stops the audio and the environment ends.
    ble::SimulatedRadio::shared()->removePeripheral(oldPad);
    env.advance(1);
    env.runUntilIdle();
    EmvControllerTest::TearDown();
  }
  std::size_t heardCount(std::uint8_t cmd) const {
    const auto heard = oldPad->firmware().heardCommands();
    return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), cmd));
  }
  bool called(const std::string& call) const {
    return std::find(delegate->calls.begin(), delegate->calls.end(), call) != delegate->calls.end();
  }

  std::shared_ptr<sim::OldPadPeripheral> oldPad = std::make_shared<sim::OldPadPeripheral>();
  std::shared_ptr<DireRuz0Controller> core = DireRuz0Controller::sharedController();
  std::shared_ptr<GA_GenericAudioController> hub = GA_GenericAudioController::sharedController();
};

// The controller's own check of a request for the pad leaves the link with
// the core: no moment in which the pad's frames reach this controller.
TEST_F(EmvOldPadHandOverTest, ARequestForThePadLeavesTheLinkWithItsCore) {
  // The check is called directly, with no command sent after it, so a change of the hub's client
  // could come from nothing but the check.
  ASSERT_TRUE(controller->isAllowToSendCommand("HostCmd_GetDeviceInfo_0x8000", "getDeviceInfo_Internal",
                                               platform::Value::object()));
  EXPECT_EQ(hub->objClientCode(), DireRuz0Controller::kClientCode);
  EXPECT_TRUE(delegate->calls.empty()) << ::testing::PrintToString(delegate->calls);
}

// A frame of the pad that reaches this controller while the core's request
// is in flight hands nothing over again: no new firmware query replaces
// the request, and its answer comes.
TEST_F(EmvOldPadHandOverTest, AFrameOfThePadHeardAfterTheHandOverIsTheCoresBusiness) {
  // The hand-over has already made firmware queries, so their number is noted here; a second
  // hand-over would add another 0x50.
  const std::size_t queries = heardCount(0x50);
  controller->getDeviceInfo();
  // The clock has not moved since getDeviceInfo(), so this arrives while the core still waits for
  // its answer. The key says that a frame of old firmware was heard, the sign on which a hand-over
  // would be made.
  controller->onDataReceived(platform::Value{{"SwitchAPI_isReceivedOldFirmwareCommand", true}});
  ASSERT_TRUE(advanceUntil(env, [&] { return called("generic PS_onReturnDeviceInfo:"); }, 10, 0.05))
      << ::testing::PrintToString(delegate->calls);
  EXPECT_EQ(heardCount(0x50), queries) << "no second firmware query";
  // The total is compared, not a difference, which also shows that neither the hand-over nor a
  // repeat asked for the device information.
  EXPECT_EQ(heardCount(0x08), 1u) << "the device information asked once";
  EXPECT_EQ(hub->objClientCode(), DireRuz0Controller::kClientCode);
  EXPECT_EQ(controller->getApiCoreFormat(), EmvDeviceController::kApiCoreDireRuz0);
}

}  // namespace
