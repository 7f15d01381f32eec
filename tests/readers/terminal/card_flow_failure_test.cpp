// How a card flow reacts to what the holder, the card, the kernel and the
// terminal's answers do: the question for a swiped chip card, cancels, the
// stripe reader's results, the kernel's outcomes, and answers the flow
// cannot use (which fail the read or the encryption, never shift a field).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/readers/terminal/card_flow_fixture.h"

using platform::bytes::Bytes;

namespace {

// Runs whole payments against the simulated terminal and compares three records of each: the
// display log, the requests the terminal received and the events the listener got. Many tests loop
// over a table of cases on one fixture, so these records keep growing. A case therefore notes
// their sizes before it acts and compares only what was added. Forced answers, faults and kernel
// outcomes must be set before the step that makes the flow send the request they apply to. A case
// must also leave its flow ended, because the next one starts a new flow on the same object, and
// the fixture's teardown expects one "status 5" for each worker started.
const std::string kFailurePan = "6222021234567890";
const std::string kFailurePrompt = "dialog 消费|金额:20.50|请刷磁条卡或者插IC卡|";
const std::string kFailurePinPrompt = "dialog 消费|金额:20.50|输入密码 |";
const std::string kFailureQuestion =
    "dialog 消费|提示:请确认此卡是否纯磁条卡,如果为纯磁条卡请按确认键继续交易||";

class CardFlowFailureTest : public CardFlowTest {
 protected:
  // Ends a flow that is still waiting, whatever command it waits in.
  void endFlow() {
    flow->stopFlotCard(false);
    // 21 s outlasts the waits these tests leave open, a 15 s read or a 20 s key wait, so the
    // command returns and the worker sees the stop before the next case starts.
    env.advance(21);
  }
  // A chip payment whose pass reports PIN 123456.
  void chipPayment(const sim::Zf200ChipData& data = sim::zf200ChipData()) {
    // The fields used here are the pass's outcome (first), its error result (second) and the PIN
    // (fourth). A sixth field set to true, as in other tests, makes the pass wait for a PIN on the
    // keypad instead.
    terminal->setEmvOutcome({0, 0, {}, "123456", {}});
    ASSERT_EQ(startPayment(), 1);
    insert(sim::zf200ChipCard(data));
  }
  // A stripe payment that goes through: the flow and the terminal are
  // ready for it.
  void completeNextStripePayment() {
    ASSERT_EQ(startPayment(), 1);
    swipe(sim::zf200StripeCard());
    press(kConfirm);
    pressPin("123456");
    EXPECT_EQ(lastRecord(2).pin, "123456");
  }
  // Takes a copy first, so that both iterators belong to one vector. The start is clamped to the
  // size, so a count past the end gives an empty list instead of an invalid range.
  std::vector<std::string> eventsFrom(std::size_t from) const {
    const auto all = listener->events();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
};

TEST_F(CardFlowFailureTest, TheQuestionForASwipedChipCardDecidesHowTheFlowGoesOn) {
  struct Case {
    const char* name;
    // Acts while the question is open. It runs after the display count is taken, so the question
    // itself is not part of what is compared.
    std::function<void()> answer;
    std::vector<std::string> shown;   // after the question
    std::vector<std::string> events;  // after the card number... or the end
  };
  const std::vector<Case> cases = {
      {"confirm: the stripe", [this] { press(kConfirm); },
       {"dialog 消费|请确认卡号,卡号：\n" + kFailurePan + "||"}, {"card " + kFailurePan}},
      {"another key: the chip", [this] { press('5'); }, {kFailurePrompt}, {}},
      {"no key for 20 s", [this] { env.advance(20); },
       {"dialog 消费|-99:降权交易限制，请插入IC卡进行交易||"},
       {"error -99 降权交易限制，请插入IC卡进行交易", "status 5"}},
      {"ESC", [this] { press(kEscape); }, {"dialog 消费||-100:用户取消刷卡|"},
       {"error -100 用户取消刷卡", "status 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(startPayment(), 1);
    // Counted before the swipe, so an event sent while the question is being put would also show
    // up and fail the comparison.
    const std::size_t events = listener->events().size();
    swipe(sim::zf200SwipedChipCard());
    const std::size_t shown = terminal->displayLog().size();
    EXPECT_EQ(terminal->displayLog().back(), kFailureQuestion);
    // The digits read as 20000 ms, the same 20 s after which the "no key" case expects the flow to
    // give up.
    EXPECT_EQ(requestsOf(0x02, 0x01).back().data, hexBytes("00020000"));
    c.answer();
    EXPECT_EQ(displayFrom(shown), c.shown);
    EXPECT_EQ(eventsFrom(events), c.events);
    if (c.events.empty()) {
      // The chip slot is tested after every read from now on.
      for (int turn = 1; turn <= 2; ++turn) {
        const std::size_t tested = requestsOf(0x04, 0x01).size();
        // A read without a swipe lasts 15 s, so 16 s contain the end of exactly one read: the
        // first turn covers the end at 15 s, the second the one at 30 s. Each end must add one
        // slot test.
        env.advance(16);
        EXPECT_EQ(requestsOf(0x04, 0x01).size(), tested + 1);
      }
      EXPECT_TRUE(flow->getFlotCardStatus());
    }
    // The confirm case still waits at the card number and the "another key" case still reads, so
    // both need ending here. The other two have ended by themselves.
    endFlow();
  }
  // Holds for the confirm case as well, because its flow is stopped before the card number is
  // confirmed and a PIN entered.
  EXPECT_TRUE(listener->cardData().empty());
}

TEST_F(CardFlowFailureTest, CancelsOnTheKeypadEndTheFlowWithoutCardData) {
  struct Case {
    const char* name;
    // 0x0301 is the failed read, which takes the flow to its prompt and a wait for a key, so ESC
    // meets a different command than during a read.
    std::uint16_t firstRead;  // the first read's answer, 0: a swipe or its time-out
    std::function<void()> act;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"ESC while the reader waits", 0, [this] { press(kEscape); },
       "error -100 用户取消刷卡"},
      {"ESC at the failure prompt", 0x0301, [this] { press(kEscape); },
       "error -100 用户取消刷卡"},
      {"ESC at the question", 0,
       [this] {
         swipe(sim::zf200SwipedChipCard());
         press(kEscape);
       },
       "error -100 用户取消刷卡"},
      {"ESC at the card number", 0,
       [this] {
         swipe(sim::zf200StripeCard());
         press(kEscape);
       },
       "error -100 用户取消刷卡"},
      {"ESC at the PIN", 0,
       [this] {
         swipe(sim::zf200StripeCard());
         press(kConfirm);
         press(kEscape);
       },
       "error -100 用户取消刷卡"},
      {"ESC at the PIN of a chip card's pass", 0,
       [this] {
         // The last field makes the pass wait for keys, so ESC arrives while the kernel is still
         // running and not after a finished pass.
         terminal->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
         insert(sim::zf200ChipCard(sim::zf200ChipData()));
         // Two digits are already entered, so the cancel must also work in the middle of a PIN.
         terminal->pressKeys("12");
         press(kEscape);
       },
       "error -100 用户取消刷卡"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the start, because the first read goes out and is answered within startPayment.
    if (c.firstRead != 0) terminal->forceResponseTo(0x03, 0x01, c.firstRead);
    ASSERT_EQ(startPayment(), 1);
    c.act();
    ASSERT_TRUE(listener->ended());
    const auto events = listener->events();
    ASSERT_GE(events.size(), 2u);
    // "status 5" closes the run, so the error is the entry before the last.
    EXPECT_EQ(events[events.size() - 2], c.error);
    EXPECT_EQ(terminal->displayLog().back(), "dialog 消费||-100:用户取消刷卡|");
    EXPECT_FALSE(flow->getFlotCardStatus());
  }
  EXPECT_TRUE(listener->cardData().empty());
}

// The cardholder keys in no PIN: the terminal gives up at its time-out
// (40 s for a swiped card's PIN, 60 s for a chip card's pass), and so
// does the flow, as a failed PIN entry; nothing is paid without the PIN.
TEST_F(CardFlowFailureTest, APinNeverKeyedInEndsTheFlowAtTheTerminalsTimeOut) {
  struct Case {
    const char* name;
    std::function<void()> read;  // up to the PIN
    // Seconds from the PIN prompt to the terminal's own time-out. The read step above must stop
    // exactly at that prompt, or the sum would be off.
    double timeOut;
  };
  const std::vector<Case> cases = {
      {"a swiped card", [this] {
         swipe(sim::zf200StripeCard());
         press(kConfirm);
       }, 40},
      {"a chip card", [this] {
         terminal->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
         insert(sim::zf200ChipCard(sim::zf200ChipData()));
       }, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(startPayment(), 1);
    c.read();
    EXPECT_EQ(terminal->displayLog().back(), kFailurePinPrompt);
    const std::size_t events = listener->events().size();
    const std::size_t shown = terminal->displayLog().size();
    // Checks both sides of the limit: for a swiped card the flow must still run at 39 s and be
    // over at 40 s, for a chip card at 59 s and 60 s.
    env.advance(c.timeOut - 1);
    EXPECT_TRUE(flow->getFlotCardStatus()) << "the terminal still waits for the PIN";
    env.advance(1);
    const auto after = eventsFrom(events);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[after.size() - 2], "error -3002 加密密码错误");
    EXPECT_EQ(after.back(), "status 5");
    EXPECT_EQ(displayFrom(shown), std::vector<std::string>{"dialog 消费||-3002:加密密码错误|"});
    EXPECT_FALSE(flow->getFlotCardStatus());
  }
  EXPECT_TRUE(listener->cardData().empty());
  // The terminal is ready for the next card.
  completeNextStripePayment();
}

TEST_F(CardFlowFailureTest, TheReadersResultsDecideWhatComesNext) {
  struct Case {
    const char* name;
    std::uint16_t code;  // the read's answer; 0: no swipe before its time-out
    std::vector<std::string> shown;
    // Key waits and slot tests that the case must add. They tell the three reactions apart even
    // where nothing is displayed.
    int keyWaits;
    int slotTests;
  };
  const std::vector<Case> cases = {
      {"no swipe: read again", 0, {}, 0, 0},
      {"read failed: prompt and a key", 0x0301,
       {"dialog 消费|刷卡失败，请按'确认'键后重新刷卡||", kFailurePrompt}, 1, 0},
      {"another code: the chip slot", 0x0399, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.code != 0) terminal->forceResponseTo(0x03, 0x01, c.code);
    // The count is taken before the start, since a forced code is answered inside it; the two
    // entries skipped are those the start itself adds.
    const std::size_t shown = terminal->displayLog().size() + 2;  // backlight and prompt
    const std::size_t reads = requestsOf(0x03, 0x01).size();
    const std::size_t keys = requestsOf(0x02, 0x01).size();
    const std::size_t tests = requestsOf(0x04, 0x01).size();
    const std::size_t events = listener->events().size();
    ASSERT_EQ(startPayment(), 1);
    // Takes the read past its 15 s, so that the second read is already out when the requests are
    // counted.
    if (c.code == 0) env.advance(16);
    if (c.keyWaits > 0) {
      // Read as 6000 ms: the failure prompt waits 6 s for a key and then reads again without one,
      // which is why the clock moves by 6 next.
      EXPECT_EQ(requestsOf(0x02, 0x01).back().data, hexBytes("00006000"));
      env.advance(6);
    }
    EXPECT_EQ(displayFrom(shown), c.shown);
    EXPECT_EQ(requestsOf(0x02, 0x01).size(), keys + static_cast<std::size_t>(c.keyWaits));
    EXPECT_EQ(requestsOf(0x04, 0x01).size(), tests + static_cast<std::size_t>(c.slotTests));
    // All three reactions end in a new read: the first one plus the one that follows it.
    EXPECT_EQ(requestsOf(0x03, 0x01).size(), reads + 2);
    // A failed or empty read is settled with the holder at the terminal; the listener hears
    // nothing of it.
    EXPECT_TRUE(eventsFrom(events).empty());
    endFlow();
  }
}

TEST_F(CardFlowFailureTest, TheKernelsOutcomeIsShownReportedOrWaitedOn) {
  struct Case {
    const char* name;
    int transRet;
    // The error result takes precedence over the outcome. With outcome 5, a result of 0 leads back
    // to the card prompt, while -2115 ends the flow with that number in the text.
    int result;
    std::vector<std::string> shown;
    std::vector<std::string> stops;  // stop requests to the kernel
    std::vector<std::string> events;
  };
  // The pass takes the PIN: its prompt comes first; a pass that read no
  // card asks for a card again.
  const std::vector<Case> cases = {
      {"1: a card again", 1, 0, {kFailurePinPrompt, kFailurePrompt}, {}, {}},
      {"2: a card again", 2, 0, {kFailurePinPrompt, kFailurePrompt}, {}, {}},
      {"another outcome without an error", 5, 0, {kFailurePinPrompt, kFailurePrompt}, {}, {}},
      {"13: accepted", 13, 0, {kFailurePinPrompt, "dialog 消费|交易接受\n||"}, {}, {}},
      {"14: declined", 14, 0, {kFailurePinPrompt, "dialog 消费|交易拒绝\n||"}, {"0000"}, {}},
      {"-14: the chip from now on", -14, 0, {kFailurePinPrompt, kFailurePrompt}, {"0000"}, {}},
      {"-2115", 5, -2115,
       {kFailurePinPrompt, "dialog 消费|-2115:交易中止\n(卡片未生效) ret=-2115||"}, {"0000"},
       {"error -2115 交易中止\n(卡片未生效) ret=-2115", "status 5"}},
      {"-2003", 5, -2003,
       {kFailurePinPrompt, "dialog 消费|-2003:交易中止\n(预处理失败) ret=-2003||"}, {"0000"},
       {"error -2003 交易中止\n(预处理失败) ret=-2003", "status 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal->setEmvOutcome({c.transRet, c.result, {}, std::nullopt, {}});
    ASSERT_EQ(startPayment(), 1);
    // Counted after the start, so the backlight and first prompt are already behind it and the PIN
    // prompt is the first entry compared.
    const std::size_t shown = terminal->displayLog().size();
    const std::size_t stops = requestsOf(0xE0, 0x02).size();
    const std::size_t events = listener->events().size();
    insert(sim::zf200ChipCard(sim::zf200ChipData()));
    EXPECT_EQ(displayFrom(shown), c.shown);
    std::vector<std::string> stopped;
    const auto all = requestsOf(0xE0, 0x02);
    // Only the stops sent since this case began are collected, because earlier cases have left
    // theirs in the same log.
    for (std::size_t i = stops; i < all.size(); ++i) stopped.push_back(hex(all[i].data));
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(eventsFrom(events), c.events);
    EXPECT_TRUE(requestsOf(0xE0, 0x03).empty());
    if (c.events.empty()) {
      // The flow waits for a card again; after -14 it tests the slot once
      // the read is over, and runs the card's pass again.
      EXPECT_TRUE(flow->getFlotCardStatus());
      const std::size_t passes = requestsOf(0xE0, 0x01).size();
      env.advance(16);
      // The card is still in the slot. The running read ends at 15 s; after -14 the flow then
      // tests the slot, finds the card and starts one more pass. After the other outcomes it goes
      // on reading and the count stays the same.
      EXPECT_EQ(requestsOf(0xE0, 0x01).size(), passes + (c.transRet == -14 ? 1u : 0u));
    }
    endFlow();
  }
}

TEST_F(CardFlowFailureTest, AFailedStartOfThePassIsReported) {
  struct Case {
    const char* name;
    bool dropped;  // no answer: the exchange fails after 121 s
    std::string error;
  };
  const Case cases[] = {{"exchange failed", true, "error -1 蓝牙数据错误"},
                        {"refused", false, "error -3 获取icc数据错误"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(startPayment(), 1);
    if (c.dropped) {
      sim::SimZF200::Faults drop;
      drop.drop = true;
      // Each call sets the fate of one coming answer, in order. The three empty ones let the
      // answers before the pass through, so the fourth hits the answer to the start of the pass.
      // An additional command before the pass would need one more empty entry.
      terminal->injectFaults({});  // the read's answer
      terminal->injectFaults({});  // the slot's
      terminal->injectFaults({});  // the PIN prompt's
      terminal->injectFaults(drop);
    } else {
      terminal->forceResponseTo(0xE0, 0x01, 0x0001);
    }
    insert(sim::zf200ChipCard(sim::zf200ChipData()));
    // Without an answer the flow holds on until the exchange fails; a refusal ends it with no time
    // passing.
    if (c.dropped) env.advance(121);
    ASSERT_TRUE(listener->ended());
    const auto events = listener->events();
    EXPECT_EQ(events[events.size() - 2], c.error);
    // The kernel is told to stop even when its start failed, since a lost answer does not show
    // whether the pass is running.
    EXPECT_EQ(hex(requestsOf(0xE0, 0x02).back().data), "0000");
    EXPECT_TRUE(requestsOf(0xE0, 0x03).empty());
  }
}

TEST_F(CardFlowFailureTest, AKernelThatFailsToInitialiseStartsNoWorker) {
  terminal->forceResponseTo(0xE2, 0x01, 0xE001);
  // The failure is the return value of the start itself. The fixture counts a worker only for a
  // result of 1, so no "status 5" is expected for this run.
  EXPECT_EQ(startPayment(), -4);
  // Longer than a 15 s read, so a worker started by mistake would have shown itself in the events,
  // the display or the requests.
  env.advance(20);
  EXPECT_EQ(listener->events(), std::vector<std::string>{"error -4 evm 加载error "});
  EXPECT_EQ(terminal->displayLog(), std::vector<std::string>{"dialog 消费|-4:evm 加载error ||"});
  EXPECT_TRUE(requestsOf(0x03, 0x01).empty());
  EXPECT_FALSE(flow->getFlotCardStatus());
  // The next start is taken.
  EXPECT_EQ(startPayment(), 1);
}

TEST_F(CardFlowFailureTest, AChipPassWithoutPinAfterOneWithAPinSendsAZeroBlock) {
  chipPayment();
  EXPECT_EQ(lastRecord(1).pin, "123456");
  // Replaces the outcome of the first pass. Without a PIN and without the waiting flag, the pass
  // ends at once and reports none.
  terminal->setEmvOutcome({0, 0, {}, std::nullopt, {}});
  ASSERT_EQ(startPayment(), 1);
  insert(sim::zf200ChipCard(sim::zf200ChipData()));
  const sim::TerminalRecord record = lastRecord(1);
  // Eight zero bytes show that the PIN of the payment before is not carried over into this record.
  EXPECT_EQ(record.pinBlock, Bytes(8, 0));
  EXPECT_EQ(record.pin, std::nullopt);
  EXPECT_TRUE(record.macValid);
  EXPECT_EQ(listener->cardData().size(), 2u);
}

TEST_F(CardFlowFailureTest, CardDataWithoutAnElementOrWithAShortExpiryFailsTheRead) {
  struct Case {
    const char* name;
    sim::Zf200ChipData card;
  };
  auto noPan = sim::zf200ChipData();
  // Each copy spoils one element and keeps the rest valid, so a failure can come only from that
  // element.
  noPan.pan.clear();
  auto shortExpiry = sim::zf200ChipData();
  shortExpiry.expiry = "25";
  auto noSequence = sim::zf200ChipData();
  noSequence.sequence.clear();
  auto noTrack2 = sim::zf200ChipData();
  noTrack2.track2.clear();
  const Case cases[] = {{"no card number", noPan},
                        {"expiry of two digits", shortExpiry},
                        {"no sequence number", noSequence},
                        {"no track 2 equivalent", noTrack2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t events = listener->events().size();
    chipPayment(c.card);
    const auto after = eventsFrom(events);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[after.size() - 2], "error -3 获取icc数据错误");
    EXPECT_EQ(after.back(), "status 5");
    EXPECT_EQ(terminal->displayLog().back(), "dialog 消费||-3:获取icc数据错误|");
    // No encryption request may have gone out in any case so far: the elements are checked before
    // the first one is sent.
    EXPECT_TRUE(requestsOf(0x06, 0x0A).empty());
  }
  EXPECT_TRUE(listener->cardData().empty());
}

TEST_F(CardFlowFailureTest, AnswersThatAreNoHexTextFailTheEncryption) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"chip data answer of odd length",
       [this] { terminal->forceResponseTo(0x06, 0x0A, 0, platform::bytes::fromString("ABC")); },
       "error -3 加密ICC错误-3"},
      {"chip data refused",
       [this] { terminal->forceResponseTo(0x06, 0x0A, 0x8301); },
       "error -3001 加密ICC错误-3001"},
      {"card number answer not hex",
       [this] {
         // The final 1 lets one request of this kind pass first. The chip data is encrypted before
         // the card number with the same command, so the second answer is the one to spoil.
         terminal->forceResponseTo(0x06, 0x0A, 0, platform::bytes::fromString("12G4"), 1);
       },
       "error -3 卡号加密错误-3"},
      {"MAC of six digits",
       [this] { terminal->forceResponseTo(0x06, 0x09, 0, platform::bytes::fromString("1A2B3C")); },
       "error -3 加密MAC错误-3"},
      {"MAC of eight characters that are no hex",
       [this] {
         terminal->forceResponseTo(0x06, 0x09, 0, platform::bytes::fromString("1A2B3C4Z"));
       },
       "error -3 加密MAC错误-3"},
      {"identity of odd length",
       [this] { listener->setDeviceInfo("0000001"); },
       "error -1 获取设备信息失败"},
      {"no identity", [this] { listener->setDeviceInfo(std::nullopt); },
       "error -1 获取设备信息失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last cases change the identity, so it is restored first; otherwise a case would fail on
    // the one left by its predecessor.
    listener->setDeviceInfo(std::string(RecordingFlotListener::kDeviceInfo));
    const std::size_t events = listener->events().size();
    c.arrange();
    chipPayment();
    const auto after = eventsFrom(events);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[after.size() - 2], c.error);
    EXPECT_EQ(after.back(), "status 5");
  }
  EXPECT_TRUE(listener->cardData().empty());
}

TEST_F(CardFlowFailureTest, AFailedTrackEncryptionIsNotReportedAndTheNextCardIsRead) {
  // The two forced answers are used up in order, one by each attempt: first a refusal, then a
  // success whose three digits are no whole bytes. The third swipe gets the terminal's real
  // answer.
  terminal->forceResponseTo(0x06, 0x0A, 0x0001);
  terminal->forceResponseTo(0x06, 0x0A, 0, platform::bytes::fromString("0A1"));
  ASSERT_EQ(startPayment(), 1);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    swipe(sim::zf200StripeCard());
    press(kConfirm);
    EXPECT_TRUE(flow->getFlotCardStatus());
    // The read from the start plus one after each failure: 2 after the first attempt, 3 after the
    // second.
    EXPECT_EQ(requestsOf(0x03, 0x01).size(), static_cast<std::size_t>(attempt + 1));
  }
  // The card number is reported before the track is encrypted, so each failed attempt leaves a
  // "card" event but no error.
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"card " + kFailurePan, "card " + kFailurePan}));
  swipe(sim::zf200StripeCard());
  press(kConfirm);
  pressPin("1234");
  EXPECT_EQ(listener->cardData().size(), 1u);
  EXPECT_EQ(lastRecord(2).pin, "1234");
}

TEST_F(CardFlowFailureTest, AChipCardAfterAFailedTrackEncryptionRunsItsPass) {
  // Used up by the stripe attempt, so the chip card's own encryption, which uses the same command,
  // succeeds.
  terminal->forceResponseTo(0x06, 0x0A, 0x0001);
  terminal->setEmvOutcome({0, 0, {}, "123456", {}});
  ASSERT_EQ(startPayment(), 1);
  swipe(sim::zf200StripeCard());
  press(kConfirm);
  // Nothing is reported; the holder is asked for the next card.
  EXPECT_EQ(terminal->displayLog().back(), kFailurePrompt);
  EXPECT_TRUE(flow->getFlotCardStatus());
  insert(sim::zf200ChipCard(sim::zf200ChipData()));
  EXPECT_EQ(requestsOf(0xE0, 0x01).size(), 1u);
  // The first "card" comes from the swipe, the second from the chip. The single "status 5" shows
  // that both cards were handled in one run.
  EXPECT_EQ(listener->events(), (std::vector<std::string>{"card " + kFailurePan, "card " + kFailurePan,
                                                          "data 1 " + kFailurePan, "status 5"}));
  const sim::TerminalRecord record = lastRecord(1);
  EXPECT_EQ(record.pin, "123456");
  EXPECT_TRUE(record.macValid);
}

TEST_F(CardFlowFailureTest, AnAnswerThatLeavesTheTerminalJustBeforeItsLimitIsTaken) {
  struct Case {
    const char* name;
    std::function<void()> act;  // up to the answer that travels late
    double late;                // seconds the answer is on its way
    int type;                   // of the card data
  };
  const std::vector<Case> cases = {
      {"a PIN confirmed 0.2 s before the terminal's 40 s",
       [this] {
         swipe(sim::zf200StripeCard());
         press(kConfirm);
         // The PIN wait began with the confirm key above. The answer leaves at 39.8 s and arrives
         // at 40.3 s, so the flow has to wait a little longer than the terminal's 40 s.
         env.advance(39.8);
         terminal->pressKeys("123456");
         // Injected after the digits and right before the confirm key, so the delay falls on the
         // answer that carries the PIN.
         terminal->injectFaults({.lateSeconds = 0.5});
         terminal->pressKey(kConfirm);
       },
       0.5, 2},
      {"a chip pass that ends as the terminal's 120 s end",
       [this] {
         terminal->setEmvOutcome({0, 0, {}, "123456", {}});
         terminal->injectFaults({});  // the read's answer
         terminal->injectFaults({});  // the slot's
         terminal->injectFaults({});  // the PIN prompt's
         // 120.5 s stand for a pass of 120 s and 0.5 s on the way. That is just below the 121 s
         // after which the exchange counts as failed.
         terminal->injectFaults({.lateSeconds = 120.5});
         terminal->insertChipCard(sim::zf200ChipCard(sim::zf200ChipData()));
       },
       120.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t data = listener->cardData().size();
    ASSERT_EQ(startPayment(), 1);
    c.act();
    env.runUntilIdle();
    // Running until idle leaves the delayed answer on its way; only moving the clock by its delay
    // delivers it.
    env.advance(c.late);
    ASSERT_EQ(listener->cardData().size(), data + 1) << listener->events().back();
    EXPECT_EQ(lastRecord(c.type).pin, "123456");
  }
}

TEST_F(CardFlowFailureTest, AStripeReadTheLinkCannotTakeIsTriedAfterPausesAndThenEnds) {
  struct Case {
    const char* name;
    // With 2, the third try gets through and reading goes on. 20000 is far more than the flow ever
    // sends here, so the link stays gone.
    int refused;                     // frames the link does not take
    std::vector<double> triedAfter;  // seconds after the start, of each read refused
    std::vector<std::string> events;
  };
  const double p = FlogCardImpl::kLinkPause;
  // The first read waits for a swipe until its 15 s are over; the reads
  // after it find the link gone.
  const std::vector<Case> cases = {
      {"the link comes back", 2, {15, 15 + p}, {}},
      {"the link stays away", 20000, {15, 15 + p, 15 + 2 * p, 15 + 3 * p, 15 + 4 * p},
       {std::string("error -1 ") + FlogCardImpl::kLinkLostText, "status 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t events = listener->events().size();
    ASSERT_EQ(startPayment(), 1);
    const double started = env.now();
    // Set after the start, so the first read is already out and the first refused frame is the
    // second read, at 15 s.
    link->refuseFrames(c.refused);
    // One pause beyond the last try, so a sixth would be due within this time if the flow did not
    // give up.
    env.advance(15 + 5 * p);
    std::vector<double> tried;
    for (double at : link->refusedAt()) tried.push_back(at - started);
    // The error's own commands find the link gone too.
    tried.resize(std::min(tried.size(), c.triedAfter.size()));
    EXPECT_EQ(tried, c.triedAfter);
    EXPECT_EQ(eventsFrom(events), c.events);
    EXPECT_EQ(flow->getFlotCardStatus(), c.events.empty());
    // The swipe below needs a link that takes frames again, and so do the commands of the
    // fixture's teardown.
    link->refuseFrames(0);
    if (c.events.empty()) {
      // Reading again: the next swipe pays.
      swipe(sim::zf200StripeCard());
      press(kConfirm);
      pressPin("123456");
      EXPECT_EQ(lastRecord(2).pin, "123456");
    }
  }
}

TEST_F(CardFlowFailureTest, AChipCardThatLeavesTheSlotEndsTheReadAtOnceInWordsAPersonReads) {
  struct Case {
    const char* name;
    std::function<void()> act;  // with the pass waiting for the PIN
    std::string error;
  };
  const std::vector<Case> cases = {
      {"during the pass", [this] { terminal->removeChipCard(); },
       "error -1803 GAC指令错误，交易过程中,请勿拔卡，请重新交易"},
      {"after the pass, before its data is read",
       [this] {
         terminal->pressKeys("123456");
         // The pass is over, but its answer is 0.1 s on the way. The card leaves in that gap, so
         // the flow receives a good outcome and fails only when it asks for the chip's data.
         terminal->injectFaults({.lateSeconds = 0.1});
         terminal->pressKey(kConfirm);
         terminal->removeChipCard();
         env.advance(0.1);
       },
       "error -3 获取icc数据错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal->setEmvOutcome({0, 0, {}, std::nullopt, {}, true});
    ASSERT_EQ(startPayment(), 1);
    const std::size_t events = listener->events().size();
    insert(sim::zf200ChipCard(sim::zf200ChipData()));
    EXPECT_EQ(terminal->displayLog().back(), kFailurePinPrompt);
    const double inserted = env.now();
    c.act();
    env.runUntilIdle();
    // The only time allowed is the 0.1 s delay of the second case. Waiting for the 60 s PIN
    // time-out or the 121 s exchange limit would break this.
    EXPECT_LE(env.now() - inserted, 0.1);
    const auto after = eventsFrom(events);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[after.size() - 2], c.error);
    EXPECT_EQ(after.back(), "status 5");
  }
  EXPECT_TRUE(listener->cardData().empty());
}

}  // namespace
