// Starting and stopping card flows, and what the terminal's display shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/readers/terminal/card_flow_fixture.h"

using platform::bytes::Bytes;

namespace {

// Starts card flows, stops them at different steps and compares the listener's events, the
// terminal's display log and the requests it received. The flow runs on the command thread while
// the test plays the cardholder with swipes, chip cards and keys. Two stops are told apart: with
// true the flow ends at once as a cancel, with false its worker stays in the read and a new start
// is refused until that has ended. Display tests call the flow directly, and the last tests check
// the text fields built for a transaction.
const std::string kControlPan = "6222021234567890";

// The header line of the line display.
std::string controlHeader(const std::string& name) {
  return "text 0,10 " + std::string(6, ' ') + name + std::string(8, ' ');
}

class CardFlowControlTest : public CardFlowTest {
 protected:
  // Runs `f` on the command thread (the display's commands never run on
  // the main thread).
  template <class F>
  void onCommandThread(F f) {
    run([&] {
      f();
      // run hands a result back through an optional, which cannot hold void, so a dummy value is
      // returned.
      return 0;
    });
  }
};

TEST_F(CardFlowControlTest, AStopWhileWaitingForASwipeEndsTheFlowAsACancelAtOnce) {
  ASSERT_EQ(startPayment(), 1);
  const platform::TimeInterval stoppedAt = env.now();
  flow->stopFlotCard(true);
  // The status drops within the call, before the loop has run and before the worker has ended.
  EXPECT_FALSE(flow->getFlotCardStatus());
  env.runUntilIdle();
  ASSERT_TRUE(listener->ended());
  // The clock must not have moved: the wait for a card is broken off and does not run into its
  // time-out.
  EXPECT_EQ(*listener->endedAt(), stoppedAt);
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"cancel", "status 5"}));
  // The amount was reset by the stop.
  EXPECT_EQ(terminal->displayLog().back(), dialog("消费", "", "用户停止刷卡"));
  EXPECT_FALSE(terminal->isWaitingForCard());
}

TEST_F(CardFlowControlTest, ASwipeAfterAnAcceptedStopHandsNothingOver) {
  ASSERT_EQ(startPayment(), 1);
  flow->stopFlotCard(true);
  // The loop has not run since the stop, so the swipe meets a flow that is stopped but not yet
  // wound up.
  swipe(sim::zf200StripeCard());
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"cancel", "status 5"}));
  EXPECT_TRUE(requestsOf(0x02, 0x01).empty());
  EXPECT_TRUE(requestsOf(0x06, 0x0A).empty());
  // Skips the two entries made by the start; after them the stop's dialog must be the sole one.
  EXPECT_EQ(displayFrom(2), std::vector<std::string>{dialog("消费", "", "用户停止刷卡")});
}

// The cardholder cancels on the phone while the terminal reads the card:
// whatever the terminal waits for is given up at once, the flow ends as a
// cancel, and the terminal takes the next payment's card.
TEST_F(CardFlowControlTest, AStopWhileTheCardIsReadEndsTheReadAtOnceAsACancel) {
  struct Case {
    const char* name;
    std::function<void()> read;      // the card, up to the step the stop comes in
    std::vector<std::string> events; // before the cancel
  };
  const std::vector<Case> cases = {
      {"the card number to confirm", [this] { swipe(sim::zf200StripeCard()); },
       {"card " + kControlPan}},
      {"the PIN", [this] {
         swipe(sim::zf200StripeCard());
         press(kConfirm);
         // Two digits without the confirm key leave the PIN entry open, which is where the stop
         // has to strike.
         terminal->pressKeys("12");
       }, {"card " + kControlPan, "status 2"}},
      {"the question for a swiped chip card", [this] { swipe(sim::zf200SwipedChipCard()); }, {}},
      {"the PIN of a chip card's pass", [this] {
         terminal->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
         insert(sim::zf200ChipCard(sim::zf200ChipData()));
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The listener keeps its events over all the cases, so the position is noted and each case
    // compares what came after it.
    const std::size_t from = listener->events().size();
    const auto eventsNow = [&] {
      const auto all = listener->events();
      return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    };
    ASSERT_EQ(startPayment(), 1);
    c.read();
    // Guards the case itself: if the flow had already ended, the stop would have nothing to break
    // off.
    ASSERT_TRUE(flow->getFlotCardStatus());
    const platform::TimeInterval stoppedAt = env.now();
    flow->stopFlotCard(true);
    env.runUntilIdle();
    std::vector<std::string> events = c.events;
    events.insert(events.end(), {"cancel", "status 5"});
    EXPECT_EQ(eventsNow(), events);
    // The clock stands still through the stop in each case, so no wait may be left to its
    // time-out.
    EXPECT_EQ(*listener->endedAt(), stoppedAt);
    EXPECT_EQ(terminal->displayLog().back(), dialog("消费", "", "用户停止刷卡"));
    // Keys the cardholder presses now belong to nothing.
    terminal->pressKeys("3456");
    press(kConfirm);
    // The late digits and the confirm key must not bring a PIN event or a second end.
    EXPECT_EQ(eventsNow(), events);
    // The chip case leaves its card inserted; it must be out before another payment starts.
    terminal->removeChipCard();
  }
  // None of the stopped reads may have handed card data over, not even those whose card number was
  // already shown.
  EXPECT_TRUE(listener->cardData().empty());
  // The next payment reads its own card.
  ASSERT_EQ(startPayment(), 1);
  swipe(sim::zf200StripeCard());
  press(kConfirm);
  pressPin("123456");
  const sim::TerminalRecord record = lastRecord(2);
  // The record must hold just the six digits typed now, without the 12 or the 3456 pressed around
  // the stopped flows.
  EXPECT_EQ(record.pin, "123456");
  EXPECT_TRUE(record.macValid);
}

TEST_F(CardFlowControlTest, AStartIsRefusedUntilTheWorkerHasEnded) {
  ASSERT_EQ(startPayment(), 1);
  // A start answers 1 when accepted and -1 while another flow is running.
  EXPECT_EQ(startPayment(), -1);
  // Stopped by the flow's own stop, the worker still waits in its read.
  flow->stopFlotCard(false);
  EXPECT_FALSE(flow->getFlotCardStatus());
  // The status already says that no flow is running, yet the start is refused: the worker's end
  // decides, not the status.
  EXPECT_EQ(startPayment(), -1);
  // Sixteen seconds are enough for the read to end by its own time-out, which frees the worker.
  env.advance(16);
  ASSERT_TRUE(listener->ended());
  EXPECT_EQ(startPayment(), 1);
  EXPECT_TRUE(flow->getFlotCardStatus());
}

TEST_F(CardFlowControlTest, TheDialogCarriesTitleAmountAndText) {
  onCommandThread([&] { EXPECT_EQ(flow->transBeginShow(2, "输入密码 ", 12.5, false), 0); });
  // Each text is a byte of 0, a length byte and the text in GBK. The amount is 0A long: two
  // characters of 2 bytes, a colon and 12.50 with its two decimals. The text with its trailing
  // space takes 09, and the empty last line is sent as 00 00.
  ASSERT_EQ(requestsOf(0x01, 0x09).size(), 1u);
  EXPECT_EQ(requestsOf(0x01, 0x09)[0].data,
            hexBytes("00 04 CFFB B7D1 00 0A BDF0 B6EE 3A 31 32 2E 35 30 00 09 CAE4 C8EB C3DC C2EB 20 00 00"));

  struct Case {
    const char* name;
    std::int32_t type;
    std::string text;
    double cash;
    bool readOnly;
    std::string shown;
  };
  const Case cases[] = {
      {"a line break: line 1", 2, "主账号：\n" + kControlPan, 20.5, false, dialog("消费", "主账号：\n" + kControlPan, "")},
      {"14 characters: line 1", 4, "一二三四五六七八九十一二三四", 20.5, false,
       dialog("查询余额", "一二三四五六七八九十一二三四", "")},
      {"13 characters: line 2", 5, "一二三四五六七八九十一二三", 20.5, false,
       dialog("转账", "金额:20.50", "一二三四五六七八九十一二三")},
      {"no amount", 0, "请刷卡", 0, false, dialog("预授权交易", "", "请刷卡")},
      {"read-only", 2, "请刷卡", 20.5, true, dialog("获取卡号", "", "请刷卡")},
      {"another type", 9, "请刷卡", 1, false, dialog("消费", "金额:1.00", "请刷卡")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    onCommandThread([&] { flow->transBeginShow(c.type, c.text, c.cash, c.readOnly); });
    EXPECT_EQ(terminal->displayLog().back(), c.shown);
  }
}

TEST_F(CardFlowControlTest, NothingIsShownWithoutAConnection) {
  listener->setConnected(false);
  onCommandThread([&] {
    // Without a connection the call still answers 0, so the caller cannot tell from the result
    // that nothing was sent.
    EXPECT_EQ(flow->transBeginShow(2, "输入密码 ", 12.5, false), 0);
    flow->showMainView();
  });
  EXPECT_TRUE(terminal->requests().empty());
}

TEST_F(CardFlowControlTest, AnErrorWithoutAFlowIsNeitherReportedNorShown) {
  // The same call during a flow would report the error and show it; with no flow there is nobody
  // to tell.
  onCommandThread([&] { flow->showTransResult(5, -2115); });
  EXPECT_TRUE(listener->events().empty());
  EXPECT_TRUE(terminal->requests().empty());
}

TEST_F(CardFlowControlTest, OlderTerminalsGetAHeaderAndTheTextOnAReversedField) {
  // Set before the start, so the flow's first prompt already uses the line display instead of the
  // dialog.
  listener->setNewVersion(false);
  ASSERT_EQ(startPayment(), 1);
  EXPECT_EQ(displayFrom(0), (std::vector<std::string>{
                                "backlight 1", "clear", "reverse 0", controlHeader("消费"),
                                "reverse 1", "text 0,26 交易金额:20.50\n\n请刷磁条卡或者插IC卡"}));
  swipe(sim::zf200StripeCard());
  // The first prompt left six entries, so index 6 is where the question about the card number
  // begins. This one has no backlight entry.
  EXPECT_EQ(displayFrom(6), (std::vector<std::string>{"clear", "reverse 0", controlHeader("消费"),
                                                      "reverse 1", "text 0,26 请确认卡号,卡号：\n" + kControlPan}));
  // Ends the payment, so that the next start is not refused.
  press(kEscape);

  // In a read of the number only, the header says so; an error's header
  // names the transaction type.
  terminal->forceResponseTo(0x03, 0x01, 0x0301);
  ASSERT_EQ(startReadOnly(), 1);
  press(kEscape);
  const auto log = terminal->displayLog();
  // Stepping back five entries from the end is valid only if the log holds that many.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
            (std::vector<std::string>{"clear", "reverse 0", controlHeader("消费"), "reverse 1",
                                      "text 0,26 -100:用户取消刷卡"}));
  EXPECT_NE(std::find(log.begin(), log.end(), controlHeader("获取卡号")), log.end());
}

TEST_F(CardFlowControlTest, TheIdleScreenIsTheTerminalsOwnOnNewVersionsOnly) {
  onCommandThread([&] { flow->showMainView(); });
  EXPECT_EQ(terminal->displayLog(), std::vector<std::string>{"desk"});
  listener->setNewVersion(false);
  onCommandThread([&] { flow->showMainView(); });
  // The log still has the one entry from the new version: an older terminal is sent nothing that
  // shows.
  EXPECT_EQ(terminal->displayLog().size(), 1u);
}

TEST(CardFlowFieldsTest, TypesSequenceNumbersAndExpiryDates) {
  // Types without a name of their own, such as 1 and -1, fall back to the name of type 2.
  const std::pair<std::int32_t, const char*> types[] = {
      {0, "预授权交易"}, {2, "消费"}, {4, "查询余额"}, {5, "转账"}, {1, "消费"}, {-1, "消费"}};
  for (const auto& [type, name] : types) EXPECT_EQ(FlogCardImpl::convertTransType(type), name) << type;

  // One or two digits are padded with zeros to three. Other lengths give 000, even 123, which
  // would already fit the field.
  const std::pair<const char*, const char*> sequences[] = {
      {"01", "001"}, {"1", "001"}, {"", "000"}, {"123", "000"}, {"12345", "000"}};
  for (const auto& [text, field] : sequences)
    EXPECT_EQ(FlogCardImpl::createPanSer(text), platform::bytes::fromString(field)) << text;

  // The first four characters are kept, so the day of a six-digit date is cut off, and so is an
  // odd fifth digit.
  const std::pair<const char*, const char*> expiries[] = {
      {"281231", "2812"}, {"2812", "2812"}, {"28123", "2812"}};
  for (const auto& [text, field] : expiries)
    EXPECT_EQ(FlogCardImpl::processExpDate(text), platform::bytes::fromString(field)) << text;
}

TEST_F(CardFlowControlTest, TheChipPinParameterIsANewRandomValueAndTheLogNumber) {
  ASSERT_EQ(startPayment(), 1);
  const std::string first = flow->createIccPinKey();
  const std::string second = flow->createIccPinKey();
  ASSERT_EQ(first.size(), 16u);
  // The second half is FF and a six-digit number; the first eight characters are the random part,
  // which must differ between two calls in the same flow.
  EXPECT_EQ(first.substr(8), "FF000123");
  // The value must be plain upper-case hex: its 16 characters stand for 8 bytes.
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(first.substr(0, 8), second.substr(0, 8));
}

}  // namespace
