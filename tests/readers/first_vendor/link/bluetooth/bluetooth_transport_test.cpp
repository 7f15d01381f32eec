// The first vendor's Bluetooth transports as the hub drives them, against
// simulated Bluetooth LE readers: scanning and its filters, connecting and
// readiness, sends in chunks, Bluetooth going off; and the classic shell.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/thread.h"

#include "platform/ble/simulated_radio.h"
#include "readers/first_vendor/link/bluetooth/generic_btv2_controller.h"
#include "readers/first_vendor/link/generic_audio_controller.h"
#include "tests/readers/first_vendor/link/hub_recorder.h"
#include "tests/readers/first_vendor/link/link_test_support.h"
#include "tests/sim/first_vendor/ble_link_reader.h"
#include "tests/support/orin_test.h"

namespace {

using link_test::Bytes;
using link_test::HubRecorder;
using link_test::hx;
using CB = GA_GenericAudioControllerDelegate::Callback;
using Reader = sim::BleLinkReader;

// Fixture for the Bluetooth LE tests. The hub, the discovery and the LE controller are shared
// instances, so each test works on one chain: a simulated reader appears on the radio, the hub
// scans and connects it, and the recorder keeps the delegate calls as short texts. Pending work
// has to finish, through env.runUntilIdle or env.advance, before a test reads recorder->take().
class BluetoothTransportTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
    hub = GA_GenericAudioController::sharedController();
    hub->setDelegate(recorder);
    // The Bluetooth LE transport comes with the first client code that
    // enables it; its central reports the radio's state first.
    hub->setClientCode(13);
    // The state report arrives asynchronously. Waiting for it and then emptying the recorder keeps
    // it out of the event lists that the tests compare exactly.
    env.runUntilIdle();
    recorder->take();
  }
  void TearDown() override {
    // Both settings are static, so a mode or delay chosen by one test would carry over into the
    // next without this reset.
    GA_BTv4PeripheralService::setWriteResponseMode(0);
    GA_BTv4PeripheralService::setWriteWithoutResponseDelayInterval(45.0);
  }

  static std::shared_ptr<Reader> makeReader(std::string id, std::optional<std::string> name, int rssi = -60,
                                            unsigned sendProperties = ble::kPropertyWrite |
                                                                      ble::kPropertyWriteWithoutResponse) {
    Reader::Options options;
    options.identifier = std::move(id);
    options.name = std::move(name);
    options.rssi = rssi;
    options.sendProperties = sendProperties;
    return std::make_shared<Reader>(options);
  }

  // Keeps the order of the discovery's list. A reader that gives no name stands as "(none)", so it
  // still counts in a comparison.
  std::vector<std::string> foundNames() {
    std::vector<std::string> names;
    for (const auto& p : GA_BTv4Discovery::sharedInstance()->foundPeripherals()) {
      names.push_back(p->name().value_or("(none)"));
    }
    return names;
  }

  // Scans for the reader and connects it until it is ready.
  std::shared_ptr<ble::Peripheral> connectReady(const std::shared_ptr<Reader>& reader) {
    reader->appear();
    hub->scanBTv4Devices({}, 0, -100);
    env.runUntilIdle();
    // A copy of the list, so the peripherals stay held here whatever stopping the scan does to the
    // discovery's own list.
    auto found = GA_BTv4Discovery::sharedInstance()->foundPeripherals();
    EXPECT_FALSE(found.empty());
    // A gtest ASSERT needs a function that returns void. Here the EXPECT records the failure and
    // the early return keeps found.back() from reading an empty list.
    if (found.empty()) return nullptr;
    hub->stopScanBTv4();
    // The peripheral found last is the one connected. The 10 is the characteristic time-out in
    // seconds, long enough that a reader which answers normally is ready before it ends.
    hub->connectBTv4(found.back(), 10);
    env.runUntilIdle();
    EXPECT_TRUE(hub->isBTv4DeviceConnected());
    return found.back();
  }

  // Sizes come in write order and cover every write the reader has logged, not just those of the
  // latest send. Callers that want one send must skip the earlier entries.
  std::vector<std::size_t> writeSizes(const Reader& reader) {
    std::vector<std::size_t> sizes;
    for (const auto& w : reader.timedWrites()) sizes.push_back(w.data.size());
    return sizes;
  }

  std::shared_ptr<GA_GenericAudioController> hub;
  std::shared_ptr<HubRecorder> recorder = std::make_shared<HubRecorder>(std::set<CB>{
      CB::onBTv4DeviceConnected, CB::onBTv4DeviceDisconnectedWithDict, CB::onBTv4Error, CB::onBTv4DidUpdateState,
      CB::onDataReceived});
};

// The limit of -70 is inclusive: for client 10 the reader at exactly -70 is found and the one at
// -71 is not. The same limit drops nothing for client 13, where only the name filter narrows the
// list. A filter with text also drops the reader without a name.
TEST_F(BluetoothTransportTest, ScansFilterBySignalStrengthAndByName) {
  auto strong = makeReader("A1", "xwpy", -70);
  auto weak = makeReader("A2", "R188", -71);
  auto unknown = makeReader("A3", std::nullopt, 127);
  for (const auto& r : {strong, weak, unknown}) r->appear();

  const struct {
    int clientCode;
    std::vector<std::string> filters;
    std::vector<std::string> found;
  } cases[] = {
      {10, {}, {"xwpy"}},                          // -71 and 127 fall below or have no strength
      {13, {}, {"xwpy", "R188", "(none)"}},        // clients 7 and 13 take every strength
      {13, {"WP"}, {"xwpy"}},                      // any case, anywhere in the name
      {13, {""}, {"xwpy", "R188", "(none)"}},      // an empty filter text takes all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clientCode);
    // Set before the scan, because the client code decides whether the strength limit applies at
    // all.
    hub->setClientCode(c.clientCode);
    hub->scanBTv4Devices(c.filters, 0, -70);
    env.runUntilIdle();
    auto found = foundNames();
    // Both lists are sorted because the order of discovery is not part of what is checked, only
    // which readers are found.
    std::sort(found.begin(), found.end());
    auto wanted = c.found;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(found, wanted);
    // The scan is ended before the next case starts its own. The third case expects one name right
    // after a case that found three, so a new scan must not keep earlier finds.
    hub->stopScanBTv4();
    env.runUntilIdle();
  }
}

// Covers the step from connected to ready, then one full exchange: a command goes out through the
// hub, the reader answers, and the payload comes back to the delegate.
TEST_F(BluetoothTransportTest, AReaderIsReadyOnceBothCharacteristicsAreFound) {
  hub->setClientCode(13);
  auto reader = makeReader("B1", "ZEZUD-R188");
  connectReady(reader);
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"btv4 connected"}) << "FFA1 comes first, ready at FFA2";
  auto controller = GA_GenericBTv4Controller::sharedInstance();
  // The two handlers are called by hand a second time, after the reader is already ready. Neither
  // call may produce another "btv4 connected".
  controller->onCharacteristicFound_ReceiveData();
  controller->onCharacteristicFound_SendData();
  env.runUntilIdle();
  EXPECT_TRUE(recorder->take().empty()) << "ready is reported once";
  EXPECT_TRUE(reader->isSubscribed("FFA1"));

  // The reader answers a stuffed frame written to FFA2.
  reader->setHandler([](const Bytes&) { return GA_GenericAudioController::byteStuffing(link_test::withCrc8(hx("10 00 0001 5A"))); });
  // The client code changes while the reader stays connected, so the send that follows uses client
  // 7's framing over the connection made under client 13.
  hub->setClientCode(7);
  hub->sendBTv4Data(0x10, false, hx("01"));
  env.runUntilIdle();
  // The reader may answer before the send reports its state: the order of
  // the two is the threads'.
  auto heard = recorder->take();
  std::sort(heard.begin(), heard.end());
  // The answer 10 00 0001 5A reaches the delegate as command 10 with payload 5A: the stuffing, the
  // second byte, the length 0001 and the CRC are all taken off first. After sorting, "data" comes
  // before "state".
  EXPECT_EQ(heard, (std::vector<std::string>{"data 10 5A", "state 2"}));
  ASSERT_FALSE(reader->timedWrites().empty());
  EXPECT_EQ(reader->timedWrites().back().data.front(), 0xAA) << "client 7 writes stuffed frames";
}

// Walks one connection through its refusals. The expected list follows the calls: error 5 for a
// null peripheral, error 0 for a second connect through the hub while one is waiting, error 3 for
// the same through the discovery, then the connection itself, and error 4 for another reader while
// one is connected.
TEST_F(BluetoothTransportTest, ConnectRefusalsAndFailures) {
  hub->setClientCode(13);
  auto reader = makeReader("C1", "ZEZUD");
  auto other = makeReader("C2", "ZEZUD-2");
  other->appear();
  reader->appear();
  hub->scanBTv4Devices({}, 0, 0);
  env.runUntilIdle();
  const auto found = GA_BTv4Discovery::sharedInstance()->foundPeripherals();
  ASSERT_EQ(found.size(), 2u);
  hub->stopScanBTv4();

  hub->connectBTv4(nullptr);
  // Out of range, the connection waits: the reader is connecting.
  ble::SimulatedRadio::shared()->removePeripheral(reader);
  // The order of the two finds is left open, so the identifier picks the peripheral of the reader
  // that was just taken off the radio. The other one would connect at once and the waiting state
  // would never be seen.
  auto p = GA_BTv4Discovery::convertPeripheralUUIDToNSString(found[0]) == "C1" ? found[0] : found[1];
  hub->connectBTv4(p, 0);
  env.runUntilIdle();
  EXPECT_TRUE(hub->isConnectingPeripheral());
  hub->connectBTv4(p);
  GA_BTv4Discovery::sharedInstance()->connectPeripheral(p);
  // Coming back into range completes the connection that was waiting. No new connect call is made.
  reader->appear();
  env.runUntilIdle();
  ASSERT_TRUE(hub->isBTv4DeviceConnected());
  hub->connectBTv4(p == found[0] ? found[1] : found[0]);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(),
            (std::vector<std::string>{"btv4 error 5", "btv4 error 0", "btv4 error 3", "btv4 connected", "btv4 error 4"}));
  // Thirty seconds pass without error 6, the event that a running characteristic timer ends in.
  env.advance(30);
  EXPECT_TRUE(recorder->take().empty()) << "time-out 0: no characteristic timer";
}

// A refused connection reports error 1 at once but leaves the characteristic timer running, so
// error 6 follows when the 5 seconds are over. The second pass calls disconnectBTv4 in between,
// which stops the timer, and nothing more is reported.
TEST_F(BluetoothTransportTest, AFailedConnectionEndsInTheCharacteristicTimeOutUnlessDisconnected) {
  hub->setClientCode(13);
  auto reader = makeReader("D1", "ZEZUD");
  reader->setRefusesConnections(true);
  for (bool disconnect : {false, true}) {
    SCOPED_TRACE(disconnect);
    reader->appear();
    hub->scanBTv4Devices({}, 0, 0);
    env.runUntilIdle();
    hub->stopScanBTv4();
    hub->connectBTv4(GA_BTv4Discovery::sharedInstance()->foundPeripherals().at(0), 5);
    env.runUntilIdle();
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"btv4 error 1"});
    if (disconnect) hub->disconnectBTv4();
    // Moves the clock by exactly the time-out given to connectBTv4, so the timer has to fire at
    // its limit and not later.
    env.advance(5);
    EXPECT_EQ(recorder->take(), disconnect ? std::vector<std::string>{} : std::vector<std::string>{"btv4 error 6"});
  }
}

// The disconnection is reported before the new radio state, and without an error dictionary.
// Switching Bluetooth on again does not bring the reader back: only the state is reported, and a
// client has to scan and connect anew.
TEST_F(BluetoothTransportTest, BluetoothOffDisconnectsAReadyReaderAndOnAgainReportsOnlyTheState) {
  hub->setClientCode(13);
  connectReady(makeReader("E1", "ZEZUD"));
  recorder->take();
  Reader::setBluetoothPowered(false);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"btv4 disconnected nil", "btv4 state 4"}));
  EXPECT_FALSE(hub->isBTv4DeviceConnected());
  Reader::setBluetoothPowered(true);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"btv4 state 5"});
}

// Received data is tied to the service object of the connection it came from. The same reader
// connects twice here, so it is the object and not the reader's identity that marks the payload as
// stale.
TEST_F(BluetoothTransportTest, APayloadOfAnEarlierConnectionIsError7) {
  hub->setClientCode(13);
  auto reader = makeReader("F1", "ZEZUD");
  connectReady(reader);
  auto controller = GA_GenericBTv4Controller::sharedInstance();
  // Held across the disconnect so that it can be passed in later as the sender of a late payload.
  auto earlier = controller->objPeripheralService();
  ASSERT_TRUE(earlier);
  reader->disconnect();
  env.runUntilIdle();
  connectReady(reader);
  recorder->take();
  controller->onReceivedBTv4Data(hx("0102"), earlier);
  env.runUntilIdle();
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"btv4 error 7"});
}

// A send is cut into pieces of at most 18 bytes: 18 bytes make one write, 19 make 18 and 1, and an
// empty send makes no write at all.
TEST_F(BluetoothTransportTest, Client11WritesChunksOf18BytesEachConfirmed) {
  hub->setClientCode(11);
  auto reader = makeReader("G1", "ZEZUD");
  connectReady(reader);
  auto controller = GA_GenericBTv4Controller::sharedInstance();
  // The first pair spells out its type because the element type of the list cannot be deduced from
  // the nested braces of the others.
  for (const auto& [bytes, chunks] : {std::pair<std::size_t, std::vector<std::size_t>>{18, {18}},
                                      {19, {18, 1}},
                                      {0, {}}}) {
    SCOPED_TRACE(bytes);
    // The reader's log grows over the cases, so the number of writes before the send marks where
    // this case's own chunks begin.
    const std::size_t before = reader->timedWrites().size();
    controller->sendBTv4Data(Bytes(bytes, 0x42));
    env.runUntilIdle();
    const auto sizes = writeSizes(*reader);
    EXPECT_EQ(std::vector<std::size_t>(sizes.begin() + static_cast<std::ptrdiff_t>(before), sizes.end()), chunks);
  }
  for (const auto& w : reader->timedWrites()) EXPECT_TRUE(w.withResponse);

  // A write the reader refuses ends the send: no later chunk goes.
  reader->setFaults({.refuseWrites = true});
  // Forty bytes would make three chunks of 18, 18 and 4. The refused first write still appears in
  // the log, hence exactly one more entry.
  const std::size_t before = reader->timedWrites().size();
  controller->sendBTv4Data(Bytes(40, 0x42));
  env.runUntilIdle();
  EXPECT_EQ(reader->timedWrites().size(), before + 1);
}

// Nine chunks of 18 bytes are the fewest that show both the pause after the 4th and the one after
// the 8th, each with a chunk behind it to carry the later time.
TEST_F(BluetoothTransportTest, WithoutResponseEveryFourthChunkIsFollowedByAPause) {
  hub->setClientCode(11);
  auto reader = makeReader("H1", "ZEZUD");
  connectReady(reader);
  // True selects writes without response. The setting is static, so it applies to the connection
  // that is already open.
  GA_GenericAudioController::selectWriteWithOrWithoutResponse(true);
  auto controller = GA_GenericBTv4Controller::sharedInstance();
  // The send blocks in its pauses: it runs on a thread of its own while
  // the clock moves.
  platform::Thread sender("sender");
  sender.start();
  sender.perform([controller] { controller->sendBTv4Data(Bytes(9 * 18, 0x42)); });
  // Both pauses together take 0.1125 seconds, so 0.2 lets the whole send finish before the log is
  // read.
  env.advance(0.2);
  GA_GenericAudioController::selectWriteWithOrWithoutResponse(false);

  const auto writes = reader->timedWrites();
  ASSERT_EQ(writes.size(), 9u);
  const double t0 = writes[0].at;
  std::vector<double> pauses;
  for (std::size_t i = 1; i < writes.size(); ++i) {
    EXPECT_FALSE(writes[i].withResponse);
    // The simulated clock stands still between writes that have no pause, so a later time marks
    // one. What is stored is the time since the first write, not the length of the gap: the 5th
    // write gives 0.05625 and the 9th 0.1125.
    if (writes[i].at > writes[i - 1].at) pauses.push_back(writes[i].at - t0);
  }
  ASSERT_EQ(pauses.size(), 2u) << "after the 4th and the 8th chunk only";
  EXPECT_NEAR(pauses[0], 0.05625, 1e-6);
  EXPECT_NEAR(pauses[1], 2 * 0.05625, 1e-6);
}

// The two values differ in bit 0x10, which is the notify property in the Bluetooth GATT standard.
// With it FFA2 serves both directions and is the one subscribed; without it data is received on
// FFA1.
TEST_F(BluetoothTransportTest, OneCharacteristicBothWaysForClientCode11) {
  hub->setClientCode(11);
  for (unsigned properties : {0x1Cu, 0x0Cu}) {
    SCOPED_TRACE(properties);
    auto reader = makeReader(properties == 0x1C ? "I1" : "I2", "ZEZUD", -60, properties);
    connectReady(reader);
    EXPECT_EQ(GA_GenericBTv4Controller::sharedInstance()->objPeripheralService()->characteristicUUID_ReceiveData(),
              properties == 0x1C ? "FFA2" : "FFA1");
    EXPECT_EQ(reader->isSubscribed("FFA2"), properties == 0x1C);
    recorder->take();
    // An acknowledgement fragment, notified on the receive characteristic.
    reader->send(hx("F1 02 01 00 0C"));
    env.runUntilIdle();
    // In F1 02 01 00 0C the 02 counts the payload bytes 01 00. Neither that count nor the closing
    // byte reaches the delegate.
    EXPECT_EQ(recorder->take(), std::vector<std::string>{"data F1 0100"});
    // Frees the connection for the second pass, whose reader would otherwise be refused. The
    // disconnect event is then dropped from the recorder.
    hub->disconnectBTv4();
    env.runUntilIdle();
    recorder->take();
  }
}

// Thirty-two digits are split 8-4-4-4-12, and a short UUID comes back unchanged. In the hex text
// both cases are read and a last digit without a partner is dropped, so "0aFf1" gives two bytes.
TEST(PeripheralServiceTest, UUIDsWithHyphensAndHexOfPairs) {
  EXPECT_EQ(GA_BTv4PeripheralService::Convert128bitUUID2PunctuatedByHyphens("0000FFA000001000800000805F9B34FB"),
            "0000FFA0-0000-1000-8000-00805F9B34FB");
  EXPECT_EQ(GA_BTv4PeripheralService::Convert128bitUUID2PunctuatedByHyphens("FFA0"), "FFA0");
  EXPECT_EQ(GA_BTv4PeripheralService::hexStringToBytes("0aFf1"), hx("0A FF"));
}

// Fixture for the classic transport. Its recorder keeps opened sessions, data and errors in call
// order; the other delegate calls are ignored and do not show in the event lists.
class ClassicTransportTest : public OrinTest {
 protected:
  class Recorder : public GA_GenericBTv2ControllerDelegate {
   public:
    void onBTv2DeviceDetected() override {}
    void onBTv2OpenedSession() override { events.push_back("opened"); }
    void onBTv2ScanTimeout(const platform::Value&, const platform::Value&) override {}
    void onBTv2DeviceDisconnected() override {}
    void onBTv2DataReceived(const Bytes& data) override { events.push_back("data " + link_test::hexOf(data)); }
    void onBTv2Error(int code) override { events.push_back("error " + std::to_string(code)); }
    void onBTv2DeviceListRefresh(const platform::Value&, const platform::Value&) override {}
    std::vector<std::string> events;
  };
};

// The third byte of a frame is its whole length, the payload plus 8: three bytes give 0B. That
// sets the limit, since 247 + 8 = 255 still fits in the byte and 248 + 8 does not.
TEST_F(ClassicTransportTest, FramesAreWrappedIntoTheSessionsBufferAndUnwrapped) {
  auto classic = GA_GenericBTv2Controller::sharedInstance();
  auto session = GA_EADSessionController::sharedController();
  classic->sendBTv2Data(hx("01 02 03"));
  EXPECT_EQ(session->writtenData(), hx("95 19 0B 1B 12 82 03 01 02 03 E9"));
  classic->sendBTv2Data({});
  // An empty payload still makes a frame of 8 bytes. Frames are appended to what the session
  // already holds, 11 + 8 = 19 bytes by now.
  EXPECT_EQ(session->writtenData(), hx("95 19 0B 1B 12 82 03 01 02 03 E9 95 19 08 1B 12 82 00 F5"));
  classic->sendBTv2Data(Bytes(248, 0x01));
  EXPECT_EQ(session->writtenData()->size(), 19u) << "a payload whose frame length passes 255 is not sent";
  classic->sendBTv2Data(Bytes(247, 0x01));
  EXPECT_EQ(session->writtenData()->size(), 19u + 255u);

  auto recorder = std::make_shared<Recorder>();
  classic->setDelegate(recorder);
  for (int code : {5, 7, 13, 4}) {
    classic->setObjClientCode(code);
    classic->onRawBTv2DataReceived(hx("95 19 0A 1B 12 82 01 00 5A E9"));
  }
  classic->onRawBTv2DataReceived(hx("95 19 09 1B 12 82 00 00 E9"));
  // Five incoming frames leave four events: the payload 5A three times, stripped of its wrapping,
  // and a single error 2.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"data 5A", "data 5A", "data 5A", "error 2"}));

  EXPECT_FALSE(session->readData(1).has_value());
  session->appendReadData(hx("01 02 03"));
  EXPECT_FALSE(session->readData(4).has_value()) << "fewer bytes than asked for: nothing taken";
  // The failed request for 4 bytes must leave all three in the buffer, so the next read still
  // starts at 01.
  EXPECT_EQ(session->readBytesAvailable(), 3u);
  EXPECT_EQ(session->readData(2), hx("01 02"));
  EXPECT_FALSE(session->openSession());
  session->closeSession();
  // Closing drops the written bytes altogether: there is no value afterwards, not an empty buffer.
  EXPECT_FALSE(session->writtenData().has_value());
}

// Scanning, connecting and polling are all tried, and the clock passes the 5-second time-outs, yet
// no connection comes about. The connected state is then driven by hand through the session and
// error handlers.
TEST_F(ClassicTransportTest, TheShellNeverConnectsAndMatchesNames) {
  auto classic = GA_GenericBTv2Controller::sharedInstance();
  classic->scanBTv2Device({"DireRuz"}, {"com.vendor.protocol"}, 5);
  classic->connectBTv2Device("DireRuz-01");
  classic->scanAndConnectFirstMatch({"DireRuz"}, {}, 5);
  classic->startPollingDetect_BTv2();
  env.advance(6);
  EXPECT_FALSE(classic->isConnectedBTv2Device());

  classic->setTargetDeviceNameArray({"DireRuz"});
  // A target name matches anywhere in the accessory's name and in any case.
  EXPECT_TRUE(classic->isAccessoryNameValid("my DIRERUZ pad"));
  EXPECT_FALSE(classic->isAccessoryNameValid("R188"));

  auto recorder = std::make_shared<Recorder>();
  classic->setDelegate(recorder);
  // Stands in for a session that opened: the handler itself sets the connected state and tells the
  // delegate.
  classic->performSelector_onBTv2OpenedSession();
  EXPECT_TRUE(classic->isConnectedBTv2Device());
  classic->onBTv2Error(3);
  EXPECT_TRUE(classic->isConnectedBTv2Device()) << "only error 0 closes";
  classic->onBTv2Error(0);
  EXPECT_FALSE(classic->isConnectedBTv2Device());
  // A value other than 1, so that the return to 1 after the release can be seen.
  classic->setPollingDetectTimeout(9);
  classic->stopBTv2ConnectionAndReleaseResource();
  EXPECT_EQ(classic->pollingDetectTimeout(), 1);
  EXPECT_TRUE(classic->targetDeviceNameArray().empty());
  // Releasing the resources adds no event of its own: the list ends with the error 0 that closed
  // the connection.
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"opened", "error 3", "error 0"}));
}

}  // namespace
