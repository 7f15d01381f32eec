/*
 * Runs the terminal adapter behind the shared manager and the real scan screen against a simulated
 * terminal. A detection starts in the manager, shows the scan screen, connects the picked
 * terminal, initialises it and reads its PSAM; card reads are then started through the manager or
 * directly on the adapter. The blocks given to the manager write their calls into the fixture's
 * log, which the tests compare and clear between steps. The adapter and the order are shared
 * objects, so the tests that repeat a flow first bring it back to rest. The delays are part of the
 * behaviour: the clock has to be moved for initialisation, PSAM and time-outs.
 */
#include "readers/terminal/adapter/bt_zf.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "checkout/bt_scan_view_controller.h"
#include "platform/ble/simulated_radio.h"
#include "readers/facade/qk_pos_manager.h"
#include "readers/terminal/api/mpos_main.h"
#include "server/models/model_qk_order.h"
#include "tests/checkout/reader_screens_test_support.h"
#include "tests/sim/zf200/sim_zf200_peripheral.h"
#include "tests/sim/zf200/zf200_test_cards.h"

namespace {

constexpr const char* kFirmwareHost = "firmware.zf.example";

class TerminalAdapterTest : public ReaderScreensTest {
 protected:
  void SetUp() override {
    ReaderScreensTest::SetUp();
    registerTerminalAdapter();
    // Tests that follow the firmware link expect this host in the address; TearDown clears it
    // again because it is set on the class and outlives the fixture.
    BTZF::setFirmwareHost(kFirmwareHost);
    peripheral->switchOn();
  }
  void TearDown() override {
    // The shared adapter outlives the test, so it is told of the disconnection and given a run of
    // the loop while the fixture still exists.
    peripheral->disconnect();
    env.runUntilIdle();
    BTZF::setFirmwareHost("");
  }

  // The log is guarded by a mutex and read as a copy, so a callback may add entries from another
  // thread while a test looks at it.
  void log(std::string entry) {
    std::lock_guard lock(m_);
    calls_.push_back(std::move(entry));
  }
  std::vector<std::string> logged() {
    std::lock_guard lock(m_);
    return calls_;
  }
  void clearLog() {
    std::lock_guard lock(m_);
    calls_.clear();
  }
  std::vector<std::string> alertTitles() {
    std::vector<std::string> titles;
    for (const auto& a : ui::AlertView::visibleAlerts()) titles.push_back(a->title());
    return titles;
  }

  // Detection of type 23 from its start up to the scan screen listing the
  // terminal.
  std::shared_ptr<BTScanViewController> startDetection() {
    QKPOSManager::sharedQKPOSManager()->startDetect(23, [this](DetectOutcome, int type) {
      // The outcome itself is not logged. The type is enough, as a failed detection reports 0 in
      // place of 23.
      log("detected " + std::to_string(type));
    });
    env.runUntilIdle();
    // The cast gives null when another screen is on top. That is noted as a failure, and callers
    // check the result before they use it.
    auto scan = std::dynamic_pointer_cast<BTScanViewController>(driver.topScreen());
    EXPECT_TRUE(scan) << driver.screen();
    env.advance(0.5);
    return scan;
  }
  std::vector<std::string> listed(BTScanViewController& scan) {
    std::vector<std::string> names;
    for (const auto& row : scan.tableView_->rowTexts()) names.push_back(row.texts.at(0));
    return names;
  }
  // The whole detection: scan, pick, initialisation, PSAM.
  void detect() {
    auto scan = startDetection();
    ASSERT_TRUE(scan);
    // The terminal must already be listed, which startDetection sees to by moving the clock half a
    // second.
    driver.select(sim::SimZF200Peripheral::kName);
    // The first second brings the initialisation, the next two the PSAM and the end of the
    // detection.
    env.advance(1.0);
    env.advance(2.0);
    // A fatal check leaves only this helper, so the calling test still goes on. The log is cleared
    // after it, so tests start with an empty one.
    ASSERT_EQ(logged(), (std::vector<std::string>{"detected 23"}));
    clearLog();
  }
  StateBlock states() {
    return [this](const std::string& message, int state) {
      log("state " + std::to_string(state) + " " + message);
    };
  }
  CardDataBlock cardData() {
    // The flag is true for success here; in cardNumber below, the flag is true for a failure.
    return [this](const std::string& text, const std::optional<std::string>& pin, bool ok) {
      log(std::string(ok ? "card data " : "card data failed ") + text + " " + pin.value_or("(none)"));
    };
  }
  CardNumberBlock cardNumber() {
    return [this](const std::string& text, bool failed) {
      log(std::string(failed ? "card number failed " : "card number ") + text);
    };
  }
  const std::shared_ptr<sim::SimZF200>& terminal() const { return peripheral->terminal(); }

  std::shared_ptr<sim::SimZF200Peripheral> peripheral = sim::SimZF200Peripheral::create();

 private:
  std::mutex m_;
  std::vector<std::string> calls_;
};

TEST_F(TerminalAdapterTest, DetectionConnectsThePickedTerminalInitialisesItAndReadsThePsam) {
  auto scan = startDetection();
  ASSERT_TRUE(scan);
  // The terminal was listed once already. Two more advertisements must not add rows for it.
  ble::SimulatedRadio::shared()->advertise(peripheral);
  ble::SimulatedRadio::shared()->advertise(peripheral);
  env.runUntilIdle();
  EXPECT_EQ(listed(*scan), (std::vector<std::string>{"ZF200M-9012345"}));

  driver.select("ZF200M-9012345");
  // The link is up as soon as the row is picked, but the echo that opens the initialisation has
  // not been sent.
  EXPECT_TRUE(peripheral->isConnected());
  EXPECT_EQ(terminal()->echoes(), 0);
  // Initialisation starts one second after the pick: nothing at 0.9 s, and done at 1.0.
  env.advance(0.9);
  EXPECT_FALSE(terminal()->emvReady());
  env.advance(0.1);
  // The echo, then the kernel refusing its initialisation and the load.
  EXPECT_EQ(terminal()->echoes(), 1);
  EXPECT_TRUE(terminal()->emvReady());
  EXPECT_TRUE(BTZF::sharedAudioPosInstance()->btConnected());
  EXPECT_FALSE(BTZF::sharedAudioPosInstance()->shownSearch());
  // The terminal is ready, but the detection is not reported before the PSAM has been read two
  // seconds later.
  EXPECT_TRUE(logged().empty());
  env.advance(2.0);
  EXPECT_EQ(logged(), (std::vector<std::string>{"detected 23"}));
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 23);
  EXPECT_TRUE(alertTitles().empty());
}

TEST_F(TerminalAdapterTest, APsamOfTheWrongLengthFailsAfterThreeTriesAndDisconnects) {
  // The numbers have 15 and 17 characters, one fewer and one more than the length that passes.
  for (const std::string psam : {"123456789012345", "12345678901234567"}) {
    SCOPED_TRACE(psam);
    terminal()->systemInfo()[6] = platform::bytes::fromString(psam);
    // The simulated terminal keeps its requests over both rounds, so counting starts from this
    // index.
    const auto requestsBefore = terminal()->requests().size();
    auto scan = startDetection();
    ASSERT_TRUE(scan);
    driver.select("ZF200M-9012345");
    env.advance(1.0);
    env.advance(2.0);
    EXPECT_FALSE(peripheral->isConnected());
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"设备已断开"}));
    // The detection failed ("获取失败"); the record was read once and held
    // for the other two tries.
    EXPECT_EQ(logged(), (std::vector<std::string>{"detected 0"}));
    int infoReads = 0;
    for (std::size_t i = requestsBefore; i < terminal()->requests().size(); ++i) {
      // Adds one for each request that matches both type and id, as the comparison counts as 0 or
      // 1.
      infoReads += terminal()->requests()[i].type == 0x0B && terminal()->requests()[i].id == 0x08;
    }
    EXPECT_EQ(infoReads, 5);
    driver.alert("知道了");
    clearLog();
  }
}

TEST_F(TerminalAdapterTest, AnOutdatedTerminalOffersTheFirmwarePageOverHttps) {
  const std::string old = "ZF200_V1.5.3\r\n";
  // The text is sent with its length in front: 12 characters and the line end make 14, so the
  // first byte is 0x0E.
  platform::bytes::Bytes version{static_cast<std::uint8_t>(old.size())};
  version.insert(version.end(), old.begin(), old.end());
  // The refusal is tried first because the list of opened addresses is not cleared between the
  // rounds. After it the list must be empty, and after the agreement it must hold one entry.
  for (const std::string button : {"取消", "确定"}) {
    SCOPED_TRACE(button);
    // Has to be in place before the detection, which reads the version and decides on the alert.
    terminal()->forceResponseTo(0x0B, 0x0B, 0, version);
    detect();
    ASSERT_EQ(alertTitles(), (std::vector<std::string>{"固件更新"}));
    EXPECT_EQ(ui::AlertView::visibleAlerts().back()->message(),
              "您的固件需要更新，请点击“确定”下载更新程序");
    driver.alert(button);
    const auto& opened = ui::Application::shared()->openedExternalURLs();
    if (button == "确定") {
      EXPECT_EQ(opened, (std::vector<std::string>{"https://firmware.zf.example/zf200/update.html"}));
    } else {
      EXPECT_TRUE(opened.empty());
    }
    // The next detection connects again through the scan screen.
    BTZF::sharedAudioPosInstance()->detach();
    env.runUntilIdle();
  }
}

TEST_F(TerminalAdapterTest, CardNumbersShorterThanNineCharactersFail) {
  detect();
  auto adapter = BTZF::sharedAudioPosInstance();
  // Eight characters fail and nine pass, which fixes the limit from both sides.
  for (const auto& [number, expected] :
       std::vector<std::pair<std::string, std::string>>{{"12345678", "card number failed 获取卡号失败，请重试"},
                                                        {"123456789", "card number 123456789"}}) {
    SCOPED_TRACE(number);
    QKPOSManager::sharedQKPOSManager()->getCardNumber(states(), cardNumber());
    env.runUntilIdle();
    EXPECT_EQ(logged(), (std::vector<std::string>{"state 1 请刷卡或插卡"}));
    clearLog();
    // The number is handed to the adapter directly, so its check runs without a card in the
    // simulated terminal.
    adapter->onBackCardNo(number);
    env.runUntilIdle();
    EXPECT_EQ(logged(), (std::vector<std::string>{expected}));
    // The waiting flow is cancelled before the next read.
    adapter->stopSwipe();
    env.runUntilIdle();
    env.advance(20);  // the stripe read in progress ends by its time-out
    // The next round can start a read only when the terminal API is idle again, so the test stops
    // here if it is not.
    ASSERT_EQ(adapter->terminalApi()->deviceStatus(), MposMain::kReady);
    clearLog();
  }
}

// Records the adapter's reports as lines.
class RecordingReports : public NVPOSDelegate {
 public:
  // Every line has the form of kind, type and text, so the type can be compared too; a failed card
  // number read comes with type 0.
  void nvPOSKsn(int type, const std::string& text) override { add("ksn", type, text); }
  void nvPOSCardNo(int type, const std::string& text) override { add("card number", type, text); }
  void nvPOSCardDataPassword(int type, const std::string& data,
                             const std::optional<std::string>& pin) override {
    add("card data", type, data + " " + pin.value_or("(none)"));
  }
  void nvPOSPosStateMsg(int type, int state, const std::string& message) override {
    add("state " + std::to_string(state), type, message);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(m);
    return reports;
  }

 private:
  void add(const std::string& what, int type, const std::string& text) {
    std::lock_guard lock(m);
    reports.push_back(what + " " + std::to_string(type) + " " + text);
  }
  std::mutex m;
  std::vector<std::string> reports;
};

TEST_F(TerminalAdapterTest, ACardNumberReadThatCannotStartFailsAfterTheRefusal) {
  detect();
  auto adapter = BTZF::sharedAudioPosInstance();
  auto reports = std::make_shared<RecordingReports>();
  adapter->setListener(reports);
  // Forces the busy state so that the read is refused before it reaches the terminal.
  adapter->terminalApi()->reSetDeviceState(MposMain::kBusy, false);
  adapter->getCardNo();
  env.runUntilIdle();
  // The order matters: the state message with the reason comes first, then the failed card number
  // that ends the read.
  EXPECT_EQ(reports->lines(), (std::vector<std::string>{"state 2 23 设备未连接或者设备处于操作中-1",
                                                        "card number 0 刷卡初始化失败，请重试"}));
}

// Order type 2 starts the transaction with type byte 0x05 and a zero amount, order type 1 with
// 0x03 and the order's amount. The amount is sent in fen as twelve decimal digits in six bytes:
// 2050 becomes 00 00 00 00 20 50.
TEST_F(TerminalAdapterTest, TheOrderDecidesTheTransactionTypeAndTheAmount) {
  struct Case {
    std::uint64_t orderType;
    std::int64_t fen;
    std::uint8_t typeByte;
    std::string amountBcd;
  };
  const std::vector<Case> cases = {{2, 0, 0x05, "000000000000"},
                                   {1, 5, 0x03, "000000000005"},
                                   {1, 2050, 0x03, "000000002050"}};
  detect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    auto order = ModelQKOrder::shareModelOrder();
    order->setOrderType(c.orderType);
    order->setRealAmount(c.fen);
    order->setOrderId("ORD" + std::to_string(c.fen));
    order->setTransLogo("000123");
    QKPOSManager::sharedQKPOSManager()->getCardData(states(), cardData());
    env.runUntilIdle();
    // The card may go in only after the terminal has asked for it, so the prompt is checked first.
    EXPECT_EQ(logged().back(), "state 1 请刷卡或插卡");
    terminal()->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
    env.runUntilIdle();
    std::optional<sim::Zf200Request> start;
    // Requests of earlier rounds are still in the list. The loop keeps the last match, which is
    // the start command of this round.
    for (const auto& r : terminal()->requests())
      if (r.type == 0xE0 && r.id == 0x01) start = r;
    ASSERT_TRUE(start);
    // The amount takes bytes 7 to 12, so at least 13 bytes must be there before the view is cut.
    ASSERT_GE(start->data.size(), 13u);
    EXPECT_EQ(start->data[1], c.typeByte);
    EXPECT_EQ(platform::bytes::hexEncode(platform::bytes::ByteView(start->data).subspan(7, 6), true),
              c.amountBcd);
    // The pass ends with the card taken out; the next read starts afresh.
    terminal()->removeChipCard();
    QKPOSManager::sharedQKPOSManager()->cancelSwipeAction();
    env.runUntilIdle();
    // Gives what is still running after the cancellation time to end, and the log is cleared after
    // that so late entries do not reach the next round.
    env.advance(60);
    clearLog();
  }
}

TEST_F(TerminalAdapterTest, ADisconnectionFailsTheWaitingReadsAndAlerts) {
  detect();
  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(1);
  order->setRealAmount(2050);
  QKPOSManager::sharedQKPOSManager()->getCardData(states(), cardData());
  env.runUntilIdle();
  EXPECT_EQ(logged().back(), "state 1 请刷卡或插卡");
  peripheral->disconnect();
  env.runUntilIdle();
  const auto calls = logged();
  // The log also holds the prompt and may hold other state lines, so the failure is searched for
  // rather than compared with the whole list. It has no PIN, hence "(none)".
  EXPECT_NE(std::find(calls.begin(), calls.end(), "card data failed 设备已断开 (none)"), calls.end());
  EXPECT_EQ(alertTitles(), (std::vector<std::string>{"设备已断开"}));
  EXPECT_FALSE(BTZF::sharedAudioPosInstance()->btConnected());
}

TEST_F(TerminalAdapterTest, TheOnlineResultShowsTheOutcomeOnTheTerminal) {
  detect();
  for (const bool ok : {true, false}) {
    BTZF::sharedAudioPosInstance()->posPaySucceed(ok);
    env.runUntilIdle();
    // Takes the newest screen, as the display log still holds the earlier ones, and looks for the
    // message as part of the text shown.
    const std::string shown = terminal()->displayLog().back();
    EXPECT_NE(shown.find(ok ? "交易成功，请按确认键返回" : "交易失败"), std::string::npos) << shown;
  }
}

}  // namespace
