/*
 * Takes the audio reader manager through detection, reads, cancelling and reset, with fake
 * adapters in the registry. startDetect picks the adapter for a type and asks it for its key
 * serial number; the report answers the caller's block, and later reads go to the adapter now
 * attached. The blocks write lines into a log that the tests take and compare. The manager is a
 * shared instance that remembers its type, its adapter and the waiting blocks between calls, so a
 * test detects a reader before it reads. A read ends once, and what arrives for it afterwards is
 * dropped.
 */
#include "readers/facade/pos_audio_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/readers/facade/reader_test.h"

namespace {

class AudioManagerTest : public reader_test::ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    jackHolds();
  }

  // A fake that reports the key serial number with its type when asked.
  std::shared_ptr<FakeReaderAdapter> reader(int type, std::vector<int> more = {}) {
    auto fake = FakeReaderAdapter::install(type, std::move(more));
    fake->reportFrom(&reporter);
    auto report = [](FakeReaderAdapter& f) {
      f.didGetKsn("KSN000000000000" + std::to_string(f.currentPosType()));
    };
    // Both requests share one answer, which looks up the current type when it is asked. A test can
    // therefore change the type after this call, and the number ends in the new one: type 6 gives
    // "KSN0000000000006".
    fake->onGetKsn(report);
    fake->onGetExtKsn(report);
    return fake;
  }

  void detect(int type) {
    manager->startDetect(type, detectBlock());
    // The adapter answers on the reporter thread, so the detection is complete only after the
    // pending work has run.
    env.runUntilIdle();
  }

  std::shared_ptr<POSAudioManager> manager = POSAudioManager::sharedPOSAudioManager();
};

// Types 2 and 3 are asked through getExtKsn, the others through getKsn. What the manager keeps is
// the type the adapter reports, not the one requested: asking for 3 leaves 2, and asking for 5
// leaves 6.
TEST_F(AudioManagerTest, EachTypeIsDetectedThroughItsAdaptersRequest) {
  struct Case {
    int requested;
    int adapterType;
    std::vector<int> moreTypes;
    int adapterReports;  // the type the adapter reports with
    std::string request;
  };
  const Case cases[] = {
      {1, 1, {2, 3}, 1, "getKsn"},    {2, 1, {2, 3}, 2, "getExtKsn"},
      {3, 1, {2, 3}, 2, "getExtKsn"},  // the printing reader reports 2 at detection
      {4, 4, {}, 4, "getKsn"},        {6, 6, {}, 6, "getKsn"},
      {5, 6, {}, 6, "getKsn"},  // no adapter of its own: the EMV reader answers
  };
  // The manager keeps its state from row to row. No row requests the type the row before it left
  // detected, because that would be answered at once without waiting for the adapter.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    auto fake = reader(c.adapterType, c.moreTypes);
    fake->setCurrentPosType(c.adapterReports);
    detect(c.requested);
    EXPECT_EQ(fake->count(c.request), 1);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect " + std::to_string(c.adapterReports)}));
    EXPECT_EQ(manager->currentPOSType(), c.adapterReports);
    EXPECT_TRUE(manager->detected());
  }
}

TEST_F(AudioManagerTest, DetectingTheDetectedTypeAnswersAtOnceAndReadsAgain) {
  auto fake = reader(4);
  detect(4);
  takeLog();
  // Takes the fake's answer away, so the "detect 4" below can come just from what the manager
  // already knows. The second getKsn is still sent but stays open until the test reports.
  fake->onGetKsn({});
  manager->startDetect(4, detectBlock());
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"detect 4"}));
  EXPECT_EQ(fake->count("getKsn"), 2);
  fake->reportKsn("KSN0000000000004");
  EXPECT_TRUE(takeLog().empty()) << "the later report changes nothing for the caller";
}

TEST_F(AudioManagerTest, AnotherTypeDetachesTheOldAdapterWhoseReportsAreThenDropped) {
  auto swiper = reader(4);
  auto emv = reader(6);
  detect(4);
  detect(6);
  takeLog();
  EXPECT_EQ(swiper->calls().back(), "detach");
  EXPECT_FALSE(swiper->attached());
  EXPECT_TRUE(emv->attached());

  // A read is left waiting on the new adapter so that a late report from the old one would have a
  // block to reach. Its failed key serial number would also clear the detected flag if it were
  // accepted.
  manager->getCardData(stateBlock(), cardDataBlock());
  swiper->reportKsnFailed("获取失败");
  swiper->reportState(2, "超时，请重试");
  swiper->reportCardData("FF00", "000000");
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(manager->currentPOSType(), 6);
  EXPECT_TRUE(manager->detected());
}

TEST_F(AudioManagerTest, PsamReadsAnswerTheNumberOrTheFailureText) {
  auto fake = reader(6);
  detect(6);
  takeLog();
  manager->getPsamNumber(psamBlock());
  env.runUntilIdle();
  // The adapter's own failure text is not passed on: the caller gets the manager's PSAM message
  // instead. The failed read also takes back the detected state.
  fake->onGetKsn([](FakeReaderAdapter& f) { f.didGetKsnFaield("获取失败"); });
  manager->getPsamNumber(psamBlock());
  env.runUntilIdle();
  EXPECT_EQ(takeLog(),
            (std::vector<std::string>{"psam KSN0000000000006", "psam PSAM卡号获取失败 failed"}));
  EXPECT_FALSE(manager->detected());
}

TEST_F(AudioManagerTest, APsamReadWithoutAJackPlugAlertsAndNeverAnswers) {
  auto fake = reader(6);
  detect(6);
  takeLog();
  audio::AudioSession::sharedInstance()->setRoute(audio::AudioRoute::speaker());
  manager->getPsamNumber(psamBlock());
  env.runUntilIdle();
  EXPECT_EQ(alertTitles(), (std::vector<std::string>{"请插入设备"}));
  EXPECT_TRUE(logged().empty());
  // The one request is that of the detection. The plug is checked before the adapter is asked, so
  // the read sends nothing.
  EXPECT_EQ(fake->count("getKsn"), 1);
}

TEST_F(AudioManagerTest, ACardNumberReadReportsStatesThenTheNumberOrTheMessage) {
  auto fake = reader(4);
  detect(4);
  takeLog();
  manager->getCardNumber(stateBlock(), cardNoBlock());
  EXPECT_EQ(fake->count("getCardNo"), 1);
  fake->reportState(1, "请刷卡");
  manager->nvWaitingForCardSwipe();
  fake->reportCardNo("6222****2233");
  fake->reportState(1, "请刷卡");  // the state block went with the result
  manager->nvWaitingForCardSwipe();
  manager->getCardNumber(stateBlock(), cardNoBlock());
  fake->reportCardNoFailed("卡号数据错误，请重试");
  // There is one entry for each block call, in order: the reader's state, the state from
  // nvWaitingForCardSwipe on the test's own thread, the number and the failure. The two state
  // calls made after the number leave no entry.
  EXPECT_EQ(onMainThread, (std::vector<bool>{false, true, false, false}))
      << "every reader report on the reader's thread";
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"state 1 请刷卡", "state 1 请刷卡...",
                                                 "cardNo 6222****2233",
                                                 "cardNo 卡号数据错误，请重试 failed"}));
}

// A read that was cancelled or failed is over: what the reader still
// reports for it reaches no block, and no PIN is asked for it.
TEST_F(AudioManagerTest, AnEndedReadDropsWhatTheReaderStillReports) {
  auto fake = reader(4);
  detect(4);
  takeLog();
  // A row starts a read, finishes it with end, then lets late report what the reader had still
  // under way. seen holds just the line of the ending.
  struct Case {
    const char* name;
    bool cardNumber;  // else a card-data read
    std::function<void()> end;
    std::function<void()> late;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"cancel, then the card", false, [&] { manager->cancelSwipeAction(); },
       [&] { fake->reportCardData("FF0011", "000000"); }, {"state 2 已取消"}},
      {"cancel, then a failure", false, [&] { manager->cancelSwipeAction(); },
       [&] { fake->reportCardDataFailed("超时，请重试"); }, {"state 2 已取消"}},
      {"cancel, then a card without PIN", false, [&] { manager->cancelSwipeAction(); },
       [&] { fake->reportCardData("FF0011", std::nullopt); }, {"state 2 已取消"}},
      {"time-out, then the card", false, [&] { fake->reportState(2, "超时，请重试"); },
       [&] { fake->reportCardData("FF0011", "000000"); }, {"state 2 超时，请重试"}},
      {"time-out, then the number", true, [&] { fake->reportState(2, "超时，请重试"); },
       [&] { fake->reportCardNo("6222****2233"); }, {"state 2 超时，请重试"}},
      {"cancel, then the number", true, [&] { manager->cancelSwipeAction(); },
       [&] { fake->reportCardNo("6222****2233"); }, {"state 2 已取消"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cardNumber) {
      manager->getCardNumber(stateBlock(), cardNoBlock());
    } else {
      manager->getCardData(stateBlock(), cardDataBlock());
    }
    c.end();
    c.late();
    fake->reportState(1, "请刷卡");
    // A PIN screen is opened from the main run loop, so the loop has to run before the count can
    // prove that none was asked for. The row with a card without PIN is the one that would open
    // it.
    env.runUntilIdle();
    EXPECT_EQ(takeLog(), c.seen);
    EXPECT_EQ(pinScreenCount(), 0u);
    // The manager still serves the next read.
    manager->getCardData(stateBlock(), cardDataBlock());
    // The card brings its PIN along, so the read completes at once and no screen is needed.
    fake->reportCardData("FF0022", "000000");
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"cardData FF0022 000000 ok"}));
  }
}

TEST_F(AudioManagerTest, APinTypedForAnEndedReadCompletesNoRead) {
  auto fake = reader(4);
  detect(4);
  takeLog();
  // Cancelled while the phone asks for the PIN.
  manager->getCardData(stateBlock(), cardDataBlock());
  fake->reportCardData("FF0011", std::nullopt);
  env.runUntilIdle();
  ASSERT_EQ(pinScreenCount(), 1u);
  manager->cancelSwipeAction();
  // The screen outlives the cancelled read, so its answer can still arrive. It has to be matched
  // to the read it was opened for and is dropped here.
  answerPin(0, "123456");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"state 2 已取消"}));

  // A new read started while the phone asks: the old card is not its card.
  manager->getCardData(stateBlock(), cardDataBlock());
  fake->reportCardData("FF0022", std::nullopt);
  env.runUntilIdle();
  ASSERT_EQ(pinScreenCount(), 2u);
  // Takes the place of the waiting read without a word to the first caller. The PIN 654321 belongs
  // to card FF0022 of the replaced read, so it must not complete this one, which ends with FF0033
  // and 111111.
  manager->getCardData(stateBlock(), cardDataBlock());
  answerPin(1, "654321");
  EXPECT_TRUE(takeLog().empty());
  fake->reportCardData("FF0033", std::nullopt);
  env.runUntilIdle();
  ASSERT_EQ(pinScreenCount(), 3u);
  answerPin(2, "111111");
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"cardData FF0033 111111 ok"}));
}

TEST_F(AudioManagerTest, AResetForgetsTheReaderAndTheWaitingReads) {
  auto fake = reader(6);
  detect(6);
  takeLog();
  manager->getCardData(stateBlock(), cardDataBlock());
  // The reset drops the waiting blocks and the detected state but keeps the type and leaves the
  // adapter attached. The reports below are lost because no block waits for them, not because the
  // adapter was cut off.
  manager->resetElements();
  fake->reportState(1, "请刷卡");
  fake->reportCardData("FC0011", "123456");
  EXPECT_TRUE(takeLog().empty());
  EXPECT_FALSE(manager->detected());
  EXPECT_EQ(manager->currentPOSCOMMType(), 0);
  EXPECT_EQ(manager->currentPOSType(), 6);
  EXPECT_TRUE(fake->attached());
}

TEST_F(AudioManagerTest, ConcurrentReportsAndCallsKeepEveryBlockToOneCall) {
  auto fake = reader(6);
  detect(6);
  takeLog();
  for (int round = 0; round < 50; ++round) {
    manager->getCardData(stateBlock(), cardDataBlock());
    fake->reportFrom(&reporter);
    // perform does not wait, so the card report and the cancel below race on two threads. The
    // lambda holds its own share of the fake for the time it is queued.
    reporter.perform([fake] {
      fake->didPOSStateTypeChange(1, "请刷卡");
      fake->didGetCardData("FC00", std::string("000000"));
    });
    manager->cancelSwipeAction();
    env.runUntilIdle();
    // Either the card came first or the cancel did: never both, never none.
    auto calls = takeLog();
    // Just the two possible endings are counted, because the "请刷卡" state may or may not be logged
    // before them. Their sum has to be one whichever thread wins.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cardData FC00 000000 ok") +
                  std::count(calls.begin(), calls.end(), "state 2 已取消"),
              1);
  }
}

}  // namespace
