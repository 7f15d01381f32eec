// The controller's histories of the commands it sent and the messages it
// received, with the simulated PIN pad connected over Bluetooth LE: a pad
// left connected that keeps sending requests of its own never has them
// cleared by a transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/readers/first_vendor/emv/emv_controller_fixture.h"
#include "tests/sim/first_vendor/emv_reader/emv_ble_pad.h"

namespace {

// SetUp brings the link up for the test: the pad is switched on, found by a scan and connected,
// and the extra 0.3 s lets traffic that follows the connection settle before the test raises
// requests of its own. The pad goes off before the base TearDown stops the audio.
class EmvHistoryBoundTest : public EmvControllerTest {
 protected:
  void SetUp() override {
    EmvControllerTest::SetUp();
    pad->switchOn();
    env.runUntilIdle();
    controller->scanBTv4({"DireRuz"});
    ASSERT_TRUE(waitFor([&] { return !delegate->foundPeripherals.empty(); }, 3));
    controller->connectBTv4(delegate->foundPeripherals.front());
    ASSERT_TRUE(waitFor([&] { return calledTimes("btv4ConnectedWith") == 1; }, 5));
    env.advance(0.3);
    env.runUntilIdle();
  }
  void TearDown() override {
    pad->switchOff();
    EmvControllerTest::TearDown();
  }

  // Time here is the environment's clock, moved in steps of 0.02 s. The condition is tested before
  // the first step and once more after the last, so a zero wait still gives one check.
  bool waitFor(const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += 0.02) {
      env.runUntilIdle();
      if (done()) return true;
      env.advance(0.02);
    }
    env.runUntilIdle();
    return done();
  }
  std::size_t calledTimes(const std::string& call) {
    return static_cast<std::size_t>(std::count(delegate->calls.begin(), delegate->calls.end(), call));
  }
  // The min keeps the unsigned subtraction from wrapping when the history is shorter than n: with
  // 1 entry and n = 2 the loop starts at 0, with 64 entries it would start at 62.
  static std::vector<std::string> newest(const platform::Value& history, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = history.size() - std::min(n, history.size()); i < history.size(); ++i) {
      out.push_back(history[i].get<std::string>());
    }
    return out;
  }

  std::shared_ptr<sim::EmvBlePad> pad = sim::EmvBlePad::create();
  std::shared_ptr<EmvDevice_CmdTempData> record = EmvDevice_CmdTempData::sharedInstance();
};

// No transaction is started here, so the bound has to come from recording the names itself. Eight
// requests beyond the limit force old entries out of both histories.
TEST_F(EmvHistoryBoundTest, APadThatKeepsAskingToShowTextsLeavesHistoriesOfTheNewestNamesOnly) {
  constexpr std::size_t kLimit = EmvDeviceCmdFields::kCommandHistoryLimit;
  // Each request is received, acknowledged and reported, one after another.
  for (std::size_t i = 1; i <= kLimit + 8; ++i) {
    pad->firmware().raise({0x0008, 0x00, sim::emvReaderTlv({{"DF0D", {0x1B}}})});
    // Waiting for exactly i reports before raising the next request keeps the requests from piling
    // up, and a request reported twice would miss the equality and fail.
    ASSERT_TRUE(waitFor([&] { return calledTimes("generic PS_onRequestDisplayText:") == i; }, 2)) << i;
  }
  // The acknowledgements are recorded separately from the reports, so the sent history gets its
  // own wait.
  ASSERT_TRUE(waitFor([&] { return record->commandHistoryArray_Sent().size() >= kLimit; }, 2));
  env.advance(0.5);
  env.runUntilIdle();
  // Then the pad asks for the terminal time.
  pad->firmware().raise({0x0110, 0x00, {}});
  ASSERT_TRUE(waitFor([&] { return calledTimes("generic PS_onRequestTerminalTime:") == 1; }, 2));
  env.advance(0.5);
  env.runUntilIdle();

  const platform::Value received = record->commandHistoryArray_Received();
  const platform::Value sent = record->commandHistoryArray_Sent();
  // An exact size shows both sides of the rule: the histories are full, and nothing above the
  // limit is kept.
  EXPECT_EQ(received.size(), kLimit);
  EXPECT_EQ(sent.size(), kLimit);
  // The last two names, oldest first, show that entries are dropped from the front: the time
  // request is the newest and one display request stands just before it.
  EXPECT_EQ(newest(received, 2),
            (std::vector<std::string>{"DeviceCmd_RequestDisplayText_0x0008", "DeviceCmd_RequestTerminalTime_0x0110"}));
  EXPECT_EQ(newest(sent, 2),
            (std::vector<std::string>{"HostAck_RequestDisplayTextAck_0x8009", "HostAck_RequestTerminalTime_0x8111"}));
}

}  // namespace
