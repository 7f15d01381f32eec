/*
 * Follows an adapter's link reports in two directions: the state told to the listener and the
 * search window asked for or closed. isBTNotConnect reports state 2 and asks for a search;
 * isBTConnected reports state 3, closes the search and has the key serial number read two seconds
 * later. The window work is done on the main thread, so after a report from a reader thread the
 * run loop has to run before its effect can be seen.
 */
#include "readers/facade/bt_base_manager.h"

#include <gtest/gtest.h>

#include "tests/readers/facade/reader_test.h"

namespace {

// Keeps no lock, because the tests that attach it make their reports on the test thread. The test
// that reports from a reader thread attaches no listener.
class BTStateLog : public NVPOSDelegate {
 public:
  void nvPOSKsn(int, const std::string&) override {}
  void nvPOSCardNo(int, const std::string&) override {}
  void nvPOSCardDataPassword(int, const std::string&, const std::optional<std::string>&) override {}
  void nvPOSPosStateMsg(int, int, const std::string&) override {}
  void nvPOSPosBTStateMsg(int type, int state, const std::string& message) override {
    states.push_back(std::to_string(type) + " " + std::to_string(state) + " " + message);
  }
  // A listener that answers false here is not sent the Bluetooth states, and the list below would
  // stay empty.
  bool respondsToNvPOSPosBTStateMsg() const override { return true; }
  std::vector<std::string> states;
};

class SearchWindowTest : public reader_test::ReaderTest {
 protected:
  std::shared_ptr<FakeReaderAdapter> adapter = std::make_shared<FakeReaderAdapter>(23);
  std::shared_ptr<BTStateLog> log = std::make_shared<BTStateLog>();
};

TEST_F(SearchWindowTest, NotConnectedAsksForTheSearchOfTheAdaptersType) {
  adapter->setListener(log);
  adapter->isBTNotConnect();
  EXPECT_EQ(log->states, (std::vector<std::string>{"23 2 设备未连接"}));
  auto shown = search(adapter);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->posType, 23);
  // The window holds its adapter weakly and has to lock the pointer before use, so an open window
  // does not keep the adapter alive.
  EXPECT_EQ(shown->searcher.lock(), adapter);
}

TEST_F(SearchWindowTest, ASearchAskedAgainTakesThePlaceOfTheOneShown) {
  adapter->isBTNotConnect();
  auto first = search(adapter);
  adapter->isBTNotConnect();
  ASSERT_EQ(asked->searches().size(), 2u);
  EXPECT_TRUE(first->closed);
  EXPECT_EQ(search(adapter), asked->searches().back());
}

TEST_F(SearchWindowTest, ConnectedClosesTheSearchAndReadsTheKeySerialNumberTwoSecondsLater) {
  adapter->setListener(log);
  adapter->isBTNotConnect();
  // Held here because the adapter forgets the search once it is connected, and the closed flag
  // could not be read through it afterwards.
  auto shown = search(adapter);
  adapter->isBTConnected();
  EXPECT_EQ(log->states, (std::vector<std::string>{"23 2 设备未连接", "23 3 连接成功"}));
  EXPECT_FALSE(adapter->shownSearch());
  EXPECT_TRUE(shown->closed);

  // The clock stops just short of the two seconds, then takes the last 0.1 s. The delayed step
  // getKsn_ runs at 2.0 s and calls getKsn in turn, so both counts are one.
  env.advance(1.9);
  EXPECT_EQ(adapter->count("getKsn_"), 0);
  env.advance(0.1);
  EXPECT_EQ(adapter->count("getKsn_"), 1);
  EXPECT_EQ(adapter->count("getKsn"), 1);
}

TEST_F(SearchWindowTest, LeavingTheSearchClosesItThroughTheAdapter) {
  adapter->isBTNotConnect();
  auto shown = search(adapter);
  ASSERT_TRUE(shown);
  shown->searcher.lock()->posConnectCancel();
  EXPECT_FALSE(adapter->shownSearch());
  EXPECT_TRUE(shown->closed);
}

TEST_F(SearchWindowTest, ReportsFromAReaderThreadAskOnTheMainThread) {
  adapter->reportFrom(&reporter);
  adapter->onReportThread([&] { adapter->isBTNotConnect(); });
  EXPECT_TRUE(asked->searches().empty()) << "not asked from the reader's thread";
  env.runUntilIdle();
  ASSERT_TRUE(search(adapter));
  adapter->onReportThread([&] { adapter->isBTConnected(); });
  // The close is posted to the main thread like the request was, so the search is still shown
  // until the run loop has run.
  env.runUntilIdle();
  EXPECT_FALSE(adapter->shownSearch());
  env.advance(2.0);
  EXPECT_EQ(adapter->count("getKsn_"), 1);
}

}  // namespace
