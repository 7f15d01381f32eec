/*
 * Drives the reader facade against fake adapters and checks payment numbering, detection, card
 * reads, cancels, jack events, printing and the online result. A reader test installs a fake for a
 * type, calls the facade, lets the fake report, runs the environment until idle and compares the
 * log the fixture's blocks wrote. The facade, the jack and the radio are process-wide, so a test
 * that needs a fresh launch resets the singletons and fetches the facade again. A fake has to be
 * installed before the detection that is to find it, and takeLog() empties the log so that the
 * next check sees only newer calls.
 */
#include "readers/facade/qk_pos_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "platform/ble/simulated_radio.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/work_in_progress.h"
#include "readers/facade/pos_audio_manager.h"
#include "server/models/payment_journal.h"
#include "server/models/payments_in_doubt.h"
#include "tests/readers/facade/reader_test.h"
#include "tests/support/orin_test.h"

namespace {

using reader_test::ReaderTest;

// Needs no reader or window, only the environment of OrinTest; a test that does not set the count
// starts from nothing saved and gets 1 first.
class TransLogoTest : public OrinTest {};

TEST_F(TransLogoTest, CountsFromOneAndSurvivesARestart) {
  EXPECT_EQ(QKPOSManager::getTransLogo(), "000001");
  EXPECT_EQ(QKPOSManager::getTransLogo(), "000002");
  // A second UserDefaults opened on the same path stands in for the restart: it sees the count
  // only if it was stored, not just held in memory.
  platform::UserDefaults reopened(platform::UserDefaults::standard()->path());
  // The saved value is the last number given out, as a plain integer; the padding to six digits
  // belongs to the returned text.
  EXPECT_EQ(reopened.integerForKey("Trans_Logo"), 2);
}

// Six digits, as the bank takes them: after 999999 the count starts again
// at 000001, passing over the number of a payment still in doubt.
TEST_F(TransLogoTest, WrapsToOneAfterSixNinesAndPassesOverNumbersInDoubt) {
  // The value set is the last number used, not the next one, so 999998 makes the next call return
  // 999999.
  QKPOSManager::setTransLogo(999998);
  EXPECT_EQ(QKPOSManager::getTransLogo(), "999999");
  EXPECT_EQ(QKPOSManager::getTransLogo(), "000001");
  // In the journal of payments in doubt, by name.
  PaymentJournal journal(PaymentJournal::defaultFolder());
  // The two entries hold neighbouring numbers, so one skip is not enough: after 000001 the count
  // has to pass both 000002 and 000003 and give 000004.
  PaymentInDoubt card;
  card.action = "TivoxCardPay";
  card.payer = "13800138000";
  card.orderId = "1";
  card.transLogNo = "000002";
  PaymentInDoubt cash;
  cash.action = "TivoxCash";
  cash.payer = "13800138000";
  cash.transLogNo = "000003";
  cash.firstSentAt = "20240506100000";
  // Asserted, since without both entries in the journal the number expected below would mean
  // nothing.
  ASSERT_TRUE(journal.add(card));
  ASSERT_TRUE(journal.add(cash));
  EXPECT_EQ(QKPOSManager::getTransLogo(), "000004");
  ASSERT_TRUE(journal.remove(PaymentJournal::fileName(card)));
  ASSERT_TRUE(journal.remove(PaymentJournal::fileName(cash)));
  // With the journal empty again, only the older stored list can hold a number back. The count
  // wraps from 999999 to 1, finds 000001 taken there and gives 000002, which is free now that the
  // card payment has left the journal.
  QKPOSManager::setTransLogo(999999);
  // Kept by an earlier version, not yet taken into the journal.
  platform::UserDefaults::standard()->setObject(
      PaymentsInDoubt::kLegacyStoredKey,
      platform::Value::array({{{"action", "TivoxAcctPay"}, {"payer", "13800138000"}, {"orderId", "1"},
                               {"request", {{"transLogNo", "000001"}}}}}));
  EXPECT_EQ(QKPOSManager::getTransLogo(), "000002");
}

// Four threads take 50 numbers each. A number given twice would collapse in the set, so a size
// below 200 reveals a duplicate.
TEST_F(TransLogoTest, ConcurrentCallersNeverGetTheSameNumber) {
  std::vector<std::thread> threads;
  std::mutex m;
  std::set<std::string> seen;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        std::string n = QKPOSManager::getTransLogo();
        // The lock covers only the set. The number is taken before it, so that the calls under
        // test can really overlap.
        std::lock_guard lock(m);
        seen.insert(n);
      }
    });
  }
  // All threads must be finished before `seen` is read below without the lock.
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 200u);
}

// Reports the key serial number whenever asked.
void answersKsn(const std::shared_ptr<FakeReaderAdapter>& fake, const std::string& ksn) {
  // The serial number is captured by value because the handlers stay with the fake after this
  // function has returned.
  fake->onGetKsn([ksn](FakeReaderAdapter& f) { f.didGetKsn(ksn); });
  fake->onGetExtKsn([ksn](FakeReaderAdapter& f) { f.didGetKsn(ksn); });
}

// Adds the facade under test to the reader world, with two shortcuts to a known state: a reader
// already detected, or a new launch.
class FacadeTest : public ReaderTest {
 protected:
  // A detected reader of the type, reporting from the reader thread.
  std::shared_ptr<FakeReaderAdapter> detected(int type) {
    auto fake = FakeReaderAdapter::install(type);
    fake->reportFrom(&reporter);
    answersKsn(fake, "KSN0000000000001");
    // Types up to 20 are treated as jack readers and need something plugged in, or the detection
    // would end without a link; higher types go without the jack.
    if (type <= 20) jackHolds();
    facade->startDetect(type, detectBlock());
    env.runUntilIdle();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect " + std::to_string(type)}));
    // The detection's own calls are dropped, so the counts a test checks later start from zero.
    fake->clearCalls();
    return fake;
  }

  // A new launch: every process-wide object afresh, the saved values kept.
  void relaunch() {
    platform::resetSingletons();
    // The window comes before the facade, whose creation may already start a detection when the
    // jack holds a reader.
    showWindow();
    facade = QKPOSManager::sharedQKPOSManager();
  }

  // Created with the fixture, before SetUp and before a test can fill the jack or save a type.
  // Tests about what a launch finds must therefore fetch a new facade.
  std::shared_ptr<QKPOSManager> facade = QKPOSManager::sharedQKPOSManager();
};

bool workUnderWay(const std::string& words) {
  const auto held = platform::WorkInProgress::underWay();
  return std::find(held.begin(), held.end(), words) != held.end();
}

// Has to match the registered text exactly. The check that the work is under way guards this: with
// other words, the checks that it has ended would pass for nothing.
constexpr const char* kDetecting = "the reader is being detected";

// Every detection ends through its block, once, with its outcome; the
// phone holds the work of detecting from the start to the reader's answer.
TEST_F(FacadeTest, ADetectionEndsOnceThroughItsBlockAndHoldsItsWorkUntilThen) {
  struct Case {
    const char* name;
    int type;
    // Also decides whether the reader is expected to be asked at all: without an answer, getKsn
    // must not have been called.
    std::function<void(FakeReaderAdapter&)> answer;  // none: the reader stays silent
    std::function<void()> link;                      // makes the link there, or not
    std::vector<std::string> ended;
    std::vector<std::string> alerts;
  };
  auto jack = [this] { jackHolds(); };
  auto noJack = [] {};
  auto btOff = [] { ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOff); };
  // A missing link is noticed before the reader is asked: no getKsn, the outcome "no link" and an
  // alert for the person. A reader that reports a failure ends the detection as type 0, without an
  // alert.
  const Case cases[] = {
      {"found", 6, [](FakeReaderAdapter& f) { f.didGetKsn("KSN0000000000001"); }, jack, {"detect 6"}, {}},
      {"not found", 6, [](FakeReaderAdapter& f) { f.didGetKsnFaield("获取失败"); }, jack, {"detect 0"}, {}},
      {"no plug in the jack", 6, nullptr, noJack, {"detect: no link"}, {"请插入设备"}},
      {"Bluetooth off", 23, nullptr, btOff, {"detect: no link"}, {"请开启蓝牙开关"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::resetSingletons();
    facade = QKPOSManager::sharedQKPOSManager();
    // Jack and radio are set back explicitly, so that a filled jack or a radio switched off by one
    // case cannot decide the next.
    audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::speaker());
    ble::SimulatedRadio::shared()->setPowerState(ble::ManagerState::PoweredOn);
    auto fake = FakeReaderAdapter::install(c.type);
    fake->reportFrom(&reporter);
    c.link();
    facade->startDetect(c.type, detectBlock());
    if (c.answer) {
      EXPECT_TRUE(workUnderWay(kDetecting)) << "until the reader answers";
      EXPECT_TRUE(logged().empty());
      fake->onReportThread([&] { c.answer(*fake); });
    }
    env.runUntilIdle();
    EXPECT_EQ(takeLog(), c.ended);
    EXPECT_FALSE(workUnderWay(kDetecting));
    EXPECT_EQ(alertTitles(), c.alerts);
    EXPECT_EQ(fake->count("getKsn"), c.answer ? 1 : 0);
    // Whatever the reader reports later reaches no block.
    fake->onReportThread([&] { fake->didGetKsn("KSN0000000000001"); });
    EXPECT_TRUE(logged().empty());
    // Alerts left on screen would be counted among the titles of the next case.
    for (const auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    env.runUntilIdle();
  }
}

TEST_F(FacadeTest, ADetectionGivesWayToTheNextWhichEndsItAsNotFound) {
  auto fake = FakeReaderAdapter::install(6);
  fake->reportFrom(&reporter);
  jackHolds();
  facade->startDetect(6, detectBlock());
  env.runUntilIdle();
  // The fake has no handler for the question yet, so the first detection stays open until the
  // second one starts.
  EXPECT_TRUE(logged().empty());
  answersKsn(fake, "KSN0000000000001");
  facade->startDetect(6, detectBlock());
  env.runUntilIdle();
  // The order counts: the older detection is told type 0 before the newer one gets its reader.
  // Both blocks write to the same log.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 0", "detect 6"}));
  EXPECT_FALSE(workUnderWay(kDetecting));
}

TEST_F(FacadeTest, ADetectionSavesTheTypeAndAnswersOnTheReadersThread) {
  auto fake = FakeReaderAdapter::install(6);
  fake->reportFrom(&reporter);
  answersKsn(fake, "KSN0000000000001");
  jackHolds();
  facade->startDetect(6, detectBlock());
  env.runUntilIdle();
  // Read with logged(), because takeLog() would also clear the thread record checked next.
  EXPECT_EQ(logged(), (std::vector<std::string>{"detect 6"}));
  // The block runs off the main thread, so a caller that touches the screen from it has to change
  // threads first.
  EXPECT_EQ(onMainThread, (std::vector<bool>{false}));
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 6);
  EXPECT_EQ(facade->currentPOSType(), 6);
  EXPECT_FALSE(facade->isBLPOS());
}

TEST_F(FacadeTest, AFailedDetectionLeavesTheSavedTypeAlone) {
  QKPOSManager::setUserPOSType(4);
  auto fake = FakeReaderAdapter::install(6);
  fake->reportFrom(&reporter);
  fake->onGetKsn([](FakeReaderAdapter& f) { f.didGetKsnFaield("获取失败"); });
  jackHolds();
  facade->startDetect(6, detectBlock());
  env.runUntilIdle();
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 0"}));
  // Only a reader that was found replaces the saved type. The 4 survives the failed try of 6,
  // while the current type is 0, meaning no reader.
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 4);
  EXPECT_EQ(facade->currentPOSType(), 0);
}

TEST_F(FacadeTest, AnOperationBeforeAnyDetectionPresentsTheChooserAndAnswersNothing) {
  FakeReaderAdapter::install(6);
  const std::vector<std::function<void()>> operations = {
      [&] { facade->getPsamNumber(psamBlock()); },
      [&] { facade->getCardNumber(stateBlock(), cardNoBlock()); },
      [&] { facade->getCardData(stateBlock(), cardDataBlock()); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE(i);
    operations[i]();
    env.runUntilIdle();
    ASSERT_TRUE(chooser());
    EXPECT_TRUE(logged().empty());
    // Asked again while the first choice is still open: the facade passes the request on each time
    // and leaves it to the application to show one chooser.
    operations[i]();
    env.runUntilIdle();
    EXPECT_TRUE(chooser());
    // The counter runs on across the operations, two requests each: 2, then 4, then 6.
    EXPECT_EQ(asked->choicesAsked(), static_cast<int>(2 * (i + 1))) << "asked each time: the application keeps one";
    EXPECT_EQ(asked->progressStops(), asked->choicesAsked()) << "the progress stops with each";
    // The choice is left so that the next operation has to bring up the chooser by itself.
    asked->leaveChoice();
    env.runUntilIdle();
  }
}

TEST_F(FacadeTest, ABluetoothTypeSavedEarlierRoutesTheFirstReadToTheBluetoothManager) {
  // Saved before the relaunch, since the facade the fixture made started without this type.
  QKPOSManager::setUserPOSType(23);
  relaunch();
  auto fake = FakeReaderAdapter::install(23);
  EXPECT_TRUE(facade->isBLPOS());
  facade->getCardData(stateBlock(), cardDataBlock());
  env.runUntilIdle();
  EXPECT_TRUE(chooser());
  // Knowing the type is not enough: no Bluetooth reader has been detected since the launch, so the
  // person is asked and the adapter gets no read.
  EXPECT_EQ(fake->count("getCardData"), 0);
}

TEST_F(FacadeTest, ANilPinOpensThePinScreenAndTheReadersMarkerPassesUnchanged) {
  auto fake = detected(4);
  struct Case {
    std::optional<std::string> reported;  // the PIN the reader reports
    std::optional<std::string> typed;     // what the phone's PIN screen answers
    bool pinScreen;
    std::string result;
  };
  // Without a reported PIN the phone asks, and what is typed goes out with the data. A cancelled
  // screen fails the read, with the message in place of the data. A reported "000000" opens no
  // screen and is handed on as it is.
  const Case cases[] = {
      {std::nullopt, "123456", true, "cardData FF0011 123456 ok"},
      {std::nullopt, std::nullopt, true, "cardData 已取消 nil failed"},
      {"000000", std::nullopt, false, "cardData FF0011 000000 ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    // Answered screens stay counted, so the count before the read is also the index of the screen
    // it opens: 0 in the first case, 1 in the second.
    std::size_t screensBefore = pinScreenCount();
    facade->getCardData(stateBlock(), cardDataBlock());
    fake->reportCardData("FF0011", c.reported);
    env.runUntilIdle();
    ASSERT_EQ(pinScreenCount(), screensBefore + (c.pinScreen ? 1 : 0));
    if (c.pinScreen) answerPin(screensBefore, c.typed);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{c.result}));
  }
}

// The PIN screen the phone shows for a reader that left the PIN to it is
// a wait for the person, until it is answered or the read ends otherwise.
TEST_F(FacadeTest, ThePinScreenIsAPersonsWaitUntilAnsweredOrTheReadEnds) {
  const std::vector<std::string> pinWait = {"the card read waits for the PIN on the phone"};
  // Each end gets the index of the open PIN screen; the last two finish the read without answering
  // it.
  const std::vector<std::pair<std::string, std::function<void(std::size_t)>>> ends = {
      {"PIN typed", [&](std::size_t screen) { answerPin(screen, "123456"); }},
      {"PIN screen cancelled", [&](std::size_t screen) { answerPin(screen, std::nullopt); }},
      {"read cancelled", [&](std::size_t) { facade->cancelSwipeAction(); }},
      {"jack pulled", [](std::size_t) { audio::AudioSession::sharedInstance()->unplug(); }},
  };
  for (const auto& [name, end] : ends) {
    SCOPED_TRACE(name);
    // Detected anew for each end, because pulling the jack makes the facade forget its reader.
    auto fake = detected(4);
    const std::size_t screen = pinScreenCount();
    facade->getCardData(stateBlock(), cardDataBlock());
    fake->reportCardData("FF0011", std::nullopt);
    env.runUntilIdle();
    ASSERT_EQ(pinScreenCount(), screen + 1);
    EXPECT_EQ(platform::WorkInProgress::forPerson(), pinWait);
    end(screen);
    env.runUntilIdle();
    EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{});
    // Only the number of entries is compared, as the ends differ: a typed PIN logs card data, a
    // cancelled read logs a state.
    EXPECT_EQ(takeLog().size(), 1u) << "the read ended once";
  }
}

TEST_F(FacadeTest, ASecondCancelSendsNothing) {
  auto fake = detected(2);
  facade->getCardData(stateBlock(), cardDataBlock());
  fake->reportState(1, "请刷卡");
  facade->cancelSwipeAction();
  facade->cancelSwipeAction();
  env.runUntilIdle();
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"state 1 请刷卡", "state 2 已取消"}));
  // The adapter is told to stop both times. What happens once is the report to the caller: a
  // single state 2 in the log.
  EXPECT_EQ(fake->count("stopSwipe"), 2);
  // The cancelled read is over: a late report of the reader reaches nobody.
  fake->reportCardData("FE00AA", "000000");
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(FacadeTest, UnpluggingDuringAReadClosesTheChooserAndCancelsOnce) {
  auto fake = detected(6);
  facade->getCardData(stateBlock(), cardDataBlock());
  fake->reportState(1, "请刷卡");
  // Opened directly on the application's side, since a read with a detected reader would not ask
  // for one.
  asked->chooseReader();
  ASSERT_TRUE(chooser());

  audio::AudioSession::sharedInstance()->unplug();
  env.runUntilIdle();
  EXPECT_FALSE(chooser());
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"state 1 请刷卡", "state 2 已取消"}));
  EXPECT_EQ(fake->count("stopSwipe"), 1);
  // The reader is forgotten: a late report reaches nobody (the phone does
  // not ask for a PIN nobody waits for), the next read asks for a reader.
  fake->reportCardData("FF00", std::nullopt);
  facade->getCardData(stateBlock(), cardDataBlock());
  env.runUntilIdle();
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(pinScreenCount(), 0u);
  EXPECT_TRUE(chooser());
}

TEST_F(FacadeTest, TheCancelsMessageWinsOverTheReadersOwnReportOfTheStop) {
  // The adapter reports its stop at once, before stopSwipe returns: the
  // earliest a report made on another thread can reach the manager.
  const std::vector<std::pair<std::string, std::function<void()>>> cancels = {
      {"cancel button", [&] { facade->cancelSwipeAction(); }},
      {"jack pulled", [] { audio::AudioSession::sharedInstance()->unplug(); }},
  };
  for (const auto& [name, cancel] : cancels) {
    SCOPED_TRACE(name);
    auto fake = detected(4);
    // Undoes the reporter thread set by detected(), so that the stop is reported on the calling
    // thread, inside stopSwipe.
    fake->reportFrom(nullptr);
    // The reader's wording differs from the facade's own on purpose. If its report got through
    // first, the log would show this text instead of "已取消".
    fake->onStopSwipe([](FakeReaderAdapter& f) { f.didPOSStateTypeChange(2, "中断，已取消"); });
    facade->getCardData(stateBlock(), cardDataBlock());
    fake->reportState(1, "请刷卡");
    cancel();
    env.runUntilIdle();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"state 1 请刷卡", "state 2 已取消"}));
    EXPECT_EQ(fake->count("stopSwipe"), 1);
  }
}

TEST_F(FacadeTest, PluggingInDetectsTheSavedAudioTypeOrTheEmvReader) {
  struct Case {
    int saved;
    int detectedType;
  };
  // With nothing saved, or with a Bluetooth type that cannot sit in the jack, type 6 is tried; a
  // saved jack type such as 4 is tried itself.
  for (const Case& c : {Case{0, 6}, Case{23, 6}, Case{4, 4}}) {
    SCOPED_TRACE(c.saved);
    QKPOSManager::setUserPOSType(c.saved);
    relaunch();
    auto fake = FakeReaderAdapter::install(c.detectedType);
    answersKsn(fake, "KSN0000000000001");
    // Unlike jackHolds(), this raises the route-change event, which is what starts the detection
    // here.
    audio::AudioSession::sharedInstance()->plugIn();
    env.runUntilIdle();
    EXPECT_EQ(fake->count("getKsn"), 1);
    EXPECT_EQ(facade->currentPOSType(), c.detectedType);
  }
}

TEST_F(FacadeTest, APlugInDetectionClosesTheChooser) {
  auto fake = FakeReaderAdapter::install(6);
  answersKsn(fake, "KSN0000000000001");
  // No reader is known yet, so this read brings up the chooser that the plug-in then has to close.
  facade->getCardData(stateBlock(), cardDataBlock());
  env.runUntilIdle();
  ASSERT_TRUE(chooser());
  audio::AudioSession::sharedInstance()->plugIn();
  env.runUntilIdle();
  EXPECT_FALSE(chooser());
  EXPECT_EQ(QKPOSManager::getUserPOSType(), 6);
}

// A launch with the reader of the saved audio type already in the jack: the
// facade's creation starts the plug-in detection, which the returned
// reader has not answered yet.
class PlugInDetectionTest : public FacadeTest {
 protected:
  void SetUp() override {
    // The base comes first: it starts the reporter thread the fake is about to report from.
    FacadeTest::SetUp();
    launchWithTheSwiperInTheJack();
  }

  void launchWithTheSwiperInTheJack() {
    QKPOSManager::setUserPOSType(4);
    platform::resetSingletons();
    showWindow();
    swiper = FakeReaderAdapter::install(4);
    swiper->reportFrom(&reporter);
    // The jack must be filled before the facade is created, because creation is the moment it
    // looks there.
    jackHolds();
    facade = QKPOSManager::sharedQKPOSManager();
    env.runUntilIdle();
    // The question was put once and the fake has no handler for it, so the detection stays open
    // until a test answers.
    EXPECT_EQ(swiper->count("getKsn"), 1);
  }

  std::shared_ptr<FakeReaderAdapter> swiper;
};

TEST_F(PlugInDetectionTest, AReadAskedMeanwhileStartsOnTheReaderOnceItIsFound) {
  struct Case {
    const char* operation;
    std::function<void(QKPOSManager&)> ask;
    const char* adapterCall;
  };
  const Case cases[] = {
      {"card data", [this](QKPOSManager& f) { f.getCardData(stateBlock(), cardDataBlock()); }, "getCardData"},
      {"card number", [this](QKPOSManager& f) { f.getCardNumber(stateBlock(), cardNoBlock()); }, "getCardNo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // SetUp has launched once already; launching again gives each operation a detection of its own
    // that is still open.
    launchWithTheSwiperInTheJack();
    c.ask(*facade);
    env.runUntilIdle();
    EXPECT_TRUE(chooser()) << "no reader yet";
    EXPECT_EQ(swiper->count(c.adapterCall), 0);
    // The facade kept the read with its blocks: the answer closes the chooser and sends the kept
    // read to the adapter, without the caller asking again.
    swiper->reportKsn("KSN0000000000001");
    env.runUntilIdle();
    EXPECT_FALSE(chooser());
    EXPECT_EQ(swiper->count(c.adapterCall), 1) << "the read starts on the reader, once";
    EXPECT_EQ(facade->currentPOSType(), 4);
  }
}

TEST_F(PlugInDetectionTest, AReaderFoundAfterTheWaitStartsNoRead) {
  facade->getCardData(stateBlock(), cardDataBlock());
  // Half a second past the limit. The reader may still be found after it, but the read is no
  // longer kept, and its blocks hear nothing.
  env.advance(QKPOSManager::kPlugDetectionWait + 0.5);
  swiper->reportKsn("KSN0000000000001");
  env.runUntilIdle();
  EXPECT_FALSE(chooser());
  EXPECT_EQ(swiper->count("getCardData"), 0);
  EXPECT_TRUE(logged().empty());
}

TEST_F(PlugInDetectionTest, AReadIsForgottenByAFailedDetectionACancelAnUnplugOrAReaderChosen) {
  struct Case {
    const char* what;
    std::function<void()> then;
    // True demands that the chooser still shows; false leaves the chooser unchecked.
    bool chooserStays;
  };
  const Case cases[] = {
      {"failed", [this] { swiper->reportKsnFailed("获取失败"); }, true},
      {"cancel", [this] { facade->cancelSwipeAction(); }, false},
      {"unplug", [] { audio::AudioSession::sharedInstance()->unplug(); }, false},
      {"chosen", [this] { facade->startDetect(6, detectBlock()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    launchWithTheSwiperInTheJack();
    facade->getCardData(stateBlock(), cardDataBlock());
    env.runUntilIdle();
    c.then();
    env.runUntilIdle();
    if (c.chooserStays) {
      EXPECT_TRUE(chooser()) << "the person chooses the reader";
    }
    // The reader's answer now starts nothing.
    swiper->reportKsn("KSN0000000000001");
    env.runUntilIdle();
    EXPECT_EQ(swiper->count("getCardData"), 0);
    asked->leaveChoice();
    env.runUntilIdle();
    // What the blocks heard differs from case to case and is not checked here; it is thrown away
    // before the next launch.
    takeLog();
  }
}

TEST_F(FacadeTest, TheJackIsIgnoredWhileTheDireRuzPadIsConnected) {
  auto pad = detected(21);
  ASSERT_TRUE(pad->isConnected());
  // Type 6 is what a plug-in would try while the saved type is a Bluetooth one, so this fake would
  // be asked if the jack were heeded.
  auto audio = FakeReaderAdapter::install(6);
  audio::AudioSession::sharedInstance()->plugIn();
  env.runUntilIdle();
  EXPECT_EQ(audio->count("getKsn"), 0);
  EXPECT_EQ(facade->currentPOSType(), 21);
}

TEST_F(FacadeTest, AReceiptPrintsOnlyOnThePrinterReader) {
  struct Case {
    int type;
    std::string text;
    std::vector<std::string> lines;  // empty: nothing printed
  };
  // The text is split at commas into lines. Two commas in a row keep an empty line between them,
  // so the second text gives three lines, while an empty text prints no job at all.
  const Case cases[] = {
      {3, "a,b,c", {"a", "b", "c"}},
      {3, "商户名称 测试,,金额 1.00", {"商户名称 测试", "", "金额 1.00"}},
      {3, "", {}},
      {1, "a,b,c", {}},
      {6, "a,b,c", {}},
      {24, "a,b,c", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
    relaunch();
    auto fake = detected(c.type);
    facade->posPrint(c.text);
    // Read without running the loop: the job has reached the adapter by the time posPrint returns.
    auto jobs = fake->printJobs();
    if (c.lines.empty()) {
      EXPECT_TRUE(jobs.empty());
    } else {
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(jobs[0].lines, c.lines);
      EXPECT_EQ(jobs[0].copies, 2);
    }
  }
}

TEST_F(FacadeTest, TheOnlineResultReachesTheReadersThatWantIt) {
  struct Case {
    int type;
    bool heard;
  };
  for (const Case& c :
       {Case{6, true}, Case{4, false}, Case{2, false}, Case{21, true}, Case{24, true}}) {
    SCOPED_TRACE(c.type);
    relaunch();
    auto fake = detected(c.type);
    facade->posPaySucceed(true);
    // The fake records the call with its argument, true as 1, so this count also checks the value
    // passed on.
    EXPECT_EQ(fake->count("posPaySucceed(1)"), c.heard ? 1 : 0);
  }
}

}  // namespace
