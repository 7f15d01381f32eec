// The driver interface over the Tavro Bluetooth command API: its operations
// that act, with the simulated module in range; each wait ends with its
// reply or at the command's reply time-out.
#include "readers/second_vendor/driver_api/hf_manager.h"

#include <gtest/gtest.h>

#include "readers/second_vendor/bluetooth/tavro_communication_manager_base.h"
#include "readers/second_vendor/driver_api/a_driver_log_util.h"
#include "tests/readers/second_vendor/bluetooth/tavro_ble_test_support.h"
#include "tests/sim/second_vendor/tavro_ble_module.h"
#include "tests/support/orin_test.h"

namespace {

using sim::TavroBleModule;
using tavro_ble_test::Background;
using tavro_ble_test::hx;
using tavro_ble_test::RecordingCallback;

// Calls on the manager that wait for the reader run in a Background while the test moves the clock
// and the loop. Calling such an operation directly would block the very thread that has to deliver
// its reply.
class HFManagerTest : public OrinTest {
 protected:
  void SetUp() override {
    TavroBleModule::Options options;
    // Two bits are set, so the device information test expects exactly two keys as loaded: the
    // master key and the data key.
    options.reader.keyFlags = 0x05;
    module = TavroBleModule::create(options);
    module->switchOn();
    // The central meets the module in a search, as a driver's user would
    // find the identifier it opens.
    manager->hfCommManager()->searchDevices(listener, 1000);
    // Lets the whole search time of 1000 ms pass. The test cannot go on without exactly one module
    // found, as openDevice names it by its identifier.
    env.advance(1.0);
    ASSERT_EQ(listener->found().size(), 1u);
  }

  // Makes the module receive commands without answering them. The link itself still works, so
  // waits end by their time-outs and not by a disconnection.
  void silence() {
    TavroBleModule::Faults faults;
    faults.silent = true;
    module->setFaults(faults);
  }

  // Returns null, and marks the test as failed, if openDevice has not come back after one second
  // and an idle loop.
  std::shared_ptr<ADriverOpenDivceResult> open() {
    Background<std::shared_ptr<ADriverOpenDivceResult>> opening([this] { return manager->openDevice("TAVRO-BLE-0001"); });
    env.advance(1.0);
    env.runUntilIdle();
    auto result = opening.result();
    EXPECT_TRUE(result) << "the open returned";
    return result ? *result : nullptr;
  }

  std::shared_ptr<HFManager> manager = HFManager::getIntanceManager();
  std::shared_ptr<RecordingCallback> listener = std::make_shared<RecordingCallback>();
  std::shared_ptr<TavroBleModule> module;
};

TEST_F(HFManagerTest, OpeningGivesTheKeySerialNumberOfTheReply) {
  EXPECT_FALSE(manager->isConnect());
  auto result = open();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->success);
  EXPECT_EQ(result->ksn, "ffff987654321001");
  EXPECT_TRUE(manager->isConnect());
  // The serial number in the result comes from a command of this class, the last one the open
  // sends.
  EXPECT_EQ(module->reader().commands().back().commandClass, 0x0002u);

  // Closing waits as well, so it runs in the background; the returned true only shows that the
  // call came back.
  Background<bool> closing([this] {
    manager->closeDevice();
    return true;
  });
  env.runUntilIdle();
  EXPECT_EQ(closing.result(), true);
  EXPECT_FALSE(manager->isConnect());
}

TEST_F(HFManagerTest, AnOpenThatFailsReportsNoSuccessOfAnEarlierOne) {
  ASSERT_TRUE(open()->success);
  // The earlier result holds success and a serial number. Dropping the link and then refusing new
  // ones makes the second open fail, and neither value may show through in its result.
  module->dropLink(ble::Error::kPeripheralDisconnected);
  module->setRefusesConnections(true);
  env.runUntilIdle();
  Background<std::shared_ptr<ADriverOpenDivceResult>> opening([this] { return manager->openDevice("TAVRO-BLE-0001"); });
  env.advance(1.0);
  // With the link refused no reply can end the wait, so the clock is moved on until the open gives
  // up.
  env.advance(15.0);
  ASSERT_TRUE(opening.result());
  EXPECT_FALSE((*opening.result())->success);
  EXPECT_EQ((*opening.result())->ksn, "");
}

TEST_F(HFManagerTest, TheDeviceInformationCarriesTheKeyFlags) {
  ASSERT_TRUE(open());
  Background<std::shared_ptr<ADriverDeviceInfoResult>> asking([this] { return manager->getDeviceInfo(); });
  env.runUntilIdle();
  ASSERT_TRUE(asking.result());
  const auto info = *asking.result();
  EXPECT_TRUE(info->success);
  // This number comes from the terminal information and is not the key serial number that the open
  // returned.
  EXPECT_EQ(info->ksn, "54561700000000002401");
  EXPECT_TRUE(info->initMasterKey);
  EXPECT_FALSE(info->initPinKey);
  EXPECT_TRUE(info->initDataKey);
  EXPECT_FALSE(info->initMacKey);
  EXPECT_TRUE(manager->hasTerminalComplete());
}

// Kind 0 has a command of its own; kinds 1 to 3 share one and differ in the third byte, which is
// 03, 01 and 02 in that order. The last byte of each head is the length of what follows, 0x14 for
// 20 bytes.
TEST_F(HFManagerTest, KeysGoToTheReaderByTheirKind) {
  ASSERT_TRUE(open());
  const std::string key = "0123456789ABCDEF0123456789ABCDEF";
  const std::string check = "A1B2C3D4";
  struct Case {
    std::string kind;
    unsigned cls, sub;
    tavro::Bytes head;  // the data before the key bytes
  };
  const Case cases[] = {
      {"0", 0x0009, 0x26, hx("01 00 14")},
      {"1", 0x0002, 0x10, hx("00 01 03 14")},
      {"2", 0x0002, 0x10, hx("00 01 01 14")},
      {"3", 0x0002, 0x10, hx("00 01 02 14")},
  };
  // The 32 hex digits of the key make 16 bytes and the 8 of the check value make 4. They are sent
  // as one block, the key first.
  const tavro::Bytes bytes = tavro::hexToBytes(key + check);
  ASSERT_EQ(bytes.size(), 20u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto record = std::make_shared<ADriverKey>();
    record->keyType = c.kind;
    // The record carries the hex digits as characters; the bytes expected in the command show that
    // the manager converts them.
    record->keyData.assign(key.begin(), key.end());
    record->checkValue.assign(check.begin(), check.end());
    Background<bool> loading([this, record] {
      // Null is returned for a loaded key and for an ignored kind alike, so the command at the
      // reader is the proof.
      EXPECT_EQ(manager->loadKey(record), nullptr);
      return true;
    });
    env.runUntilIdle();
    EXPECT_EQ(loading.result(), true) << "the reply ends the wait";
    const auto sent = module->reader().commands().back();
    EXPECT_EQ(sent.commandClass, c.cls);
    EXPECT_EQ(sent.sub, c.sub);
    tavro::Bytes expected = c.head;
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(sent.data, expected);
  }
  // A kind outside 0 to 3 sends nothing and does not wait.
  const auto count = module->reader().commands().size();
  auto other = std::make_shared<ADriverKey>();
  other->keyType = "7";
  // Called without a Background: if this kind waited for a reply, the test would hang here.
  EXPECT_EQ(manager->loadKey(other), nullptr);
  env.runUntilIdle();
  EXPECT_EQ(module->reader().commands().size(), count);
}

TEST_F(HFManagerTest, ASilentReaderEndsEachWaitAtItsReplyTimeOut) {
  ASSERT_TRUE(open());
  // Device information answered once: the next one waits for its own reply.
  Background<std::shared_ptr<ADriverDeviceInfoResult>> first([this] { return manager->getDeviceInfo(); });
  env.runUntilIdle();
  ASSERT_TRUE(first.result());
  // Comes after the open and the first request, since both need an answer.
  silence();
  Background<std::shared_ptr<ADriverDeviceInfoResult>> second([this] { return manager->getDeviceInfo(); });
  // The wait is 3 + 5 = 8 s: still open at 7.9 and ended at 8.0. The two checks fix the limit from
  // both sides.
  env.advance(7.9);
  EXPECT_FALSE(second.result()) << "the terminal information's time-out is 3 s, plus 5";
  env.advance(0.1);
  ASSERT_TRUE(second.result());
  // The first request succeeded, so a result left over from it would show up here as a success.
  EXPECT_FALSE((*second.result())->success);

  auto key = std::make_shared<ADriverKey>();
  key->keyType = "0";
  key->keyData = {'0', '1', '0', '2'};
  Background<bool> loading([this, key] {
    manager->loadKey(key);
    return true;
  });
  // Loading a key waits longer: it is open at 14.9 s and ended at 15.0.
  env.advance(14.9);
  EXPECT_FALSE(loading.result());
  env.advance(0.1);
  EXPECT_EQ(loading.result(), true);
  EXPECT_FALSE(manager->hasKeyComplete());
}

TEST_F(HFManagerTest, AnOpenWithASilentReaderEndsAtTheKeySerialNumbersTimeOut) {
  silence();
  Background<std::shared_ptr<ADriverOpenDivceResult>> opening([this] { return manager->openDevice("TAVRO-BLE-0001"); });
  env.advance(1.0);
  // The clock stands at 9.9 s here, with the open still waiting for the serial number, and the
  // last tenth ends it at 10.0.
  env.advance(8.9);
  EXPECT_FALSE(opening.result());
  env.advance(0.1);
  ASSERT_TRUE(opening.result());
  // Success stands for the link alone. A caller has to look at the serial number too, which stays
  // empty when the reader does not answer.
  EXPECT_TRUE((*opening.result())->success) << "the link opened";
  EXPECT_EQ((*opening.result())->ksn, "");
  // An error reported later is written into the manager's current open result, with the number
  // kept as text.
  manager->onErrorErrorMessage(-3, "no answer");
  EXPECT_EQ(manager->adOpenDivceResult()->errorCode, "-3");
}

// No open comes before these calls and none runs in a Background, so they must return at once
// without a device. The null and empty arguments show that they are not needed either.
TEST_F(HFManagerTest, TheOperationsThatDoNothing) {
  EXPECT_EQ(manager->loadIcPublicKey(std::make_shared<ADriverICPublicKey>(), "1"), nullptr);
  EXPECT_EQ(manager->loadIcParam(std::make_shared<ADriverICAppParam>(), "1"), nullptr);
  EXPECT_EQ(manager->setDeviceParams(std::make_shared<ADriverDeviceParams>()), nullptr);
  EXPECT_EQ(manager->startRecord(nullptr), nullptr);
  EXPECT_EQ(manager->stopRecord(), nullptr);
  EXPECT_EQ(manager->showLCD("hello", 3), nullptr);
  EXPECT_EQ(manager->clearScreen(), nullptr);
  EXPECT_EQ(manager->calculateMac(nullptr, "1.00", {}), nullptr);
  manager->startUserOperate(std::make_shared<ADriverSwipeRequest>(), {});
  manager->stopUserOperate(nullptr);
  manager->txnICAuth(nullptr, nullptr, {});
  manager->loadAppPackage({}, "1", {});
  env.runUntilIdle();
  EXPECT_TRUE(module->reader().commands().empty());
}

// Writes "-" for a missing error text, so a line without one differs from a line with an empty
// one.
class RecordingLog : public ADriverLog {
 public:
  void logDebug(const std::string& tag, const std::string& message, const std::optional<std::string>& e) override {
    lines.push_back("debug " + tag + " " + message + " " + e.value_or("-"));
  }
  void logInfo(const std::string& tag, const std::string& message, const std::optional<std::string>& e) override {
    lines.push_back("info " + tag + " " + message + " " + e.value_or("-"));
  }
  void logError(const std::string& tag, const std::string& message, const std::optional<std::string>& e) override {
    lines.push_back("error " + tag + " " + message + " " + e.value_or("-"));
  }
  std::vector<std::string> lines;
};

// Both switches are off at the start, so "a" and "b" are dropped, while the error line "c" passes
// without a switch. After switching on, "d" and "e" arrive; no earlier line is delivered late.
TEST(ADriverLogUtilTest, DebugAndInfoLinesPassOnlyWhileSwitchedOn) {
  platform::TestEnvironment env;
  ADriverLogUtil::logError("T", "dropped");  // no sink yet
  auto sink = std::make_shared<RecordingLog>();
  ADriverLogUtil::setAdriverLog(sink);
  ADriverLogUtil::logDebug("T", "a");
  ADriverLogUtil::logInfo("T", "b");
  ADriverLogUtil::logError("T", "c", "oops");
  ADriverLogUtil::setDebugFlag(true);
  ADriverLogUtil::setInfoFlag(true);
  ADriverLogUtil::logDebug("T", "d");
  ADriverLogUtil::logInfo("T", "e", "why");
  EXPECT_EQ(sink->lines, (std::vector<std::string>{"error T c oops", "debug T d -", "info T e why"}));
}

}  // namespace
