// The bank-card balance enquiry in virtual time: the read that starts by
// itself, the swipe prompt, the enquiry at the stand-in payment server and
// what the reader is told.
#include "checkout/bank_balance_view_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "checkout/swipe_view_controller.h"
#include "platform/foundation/format.h"
#include "platform/ui/label.h"
#include "tests/checkout/order_entry_test_support.h"

namespace {

using checkout_test::kCardData;
using order_entry_test::kMember;
using platform::Value;

// Stands in for the person and the reader. A started read only brings up the swipe prompt and then
// waits until a test reports card data or cancels, so each test decides what happens in between.
class BalanceEnquiryTest : public order_entry_test::OrderEntryTest {
 protected:
  void SetUp() override {
    OrderEntryTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The EMV audio reader: the one of the jack that hears online results.
    useReader(6);
    // The reader waits for the card, noting the order it reads for.
    reader->onGetCardData([this](FakeReaderAdapter& a) {
      auto order = ModelQKOrder::shareModelOrder();
      // The order is shared and goes on changing, so its values are copied at the moment the read
      // starts. The tests later compare the request with them.
      readFor.push_back({{"orderType", order->orderType()},
                         {"orderId", order->orderId()},
                         {"realAmount", order->realAmount()},
                         {"transLogo", order->transLogo()}});
      // This state makes the swipe prompt appear; the read stays open after it.
      a.reportState(1, "请刷卡");
    });
  }

  // The screen, past its automatic start.
  std::shared_ptr<BankBalanceViewController> openStarted() {
    auto screen = open<BankBalanceViewController>("BankBalanceViewController");
    // Moves the clock by exactly the screen's own delay, so the read has started when the caller
    // gets the screen. The screen may be null, which the callers check.
    env.advance(BankBalanceViewController::kAutomaticReadDelay);
    return screen;
  }

  // Looks through the whole navigation stack and not just at the top screen, so a second prompt
  // pushed over the first would be counted too.
  int swipePrompts() {
    const auto& stack = nav->viewControllers();
    return static_cast<int>(std::count_if(stack.begin(), stack.end(), [](const auto& s) {
      return std::dynamic_pointer_cast<SwipeViewController>(s) != nullptr;
    }));
  }

  std::vector<Value> readFor;
};

TEST_F(BalanceEnquiryTest, TheReadStartsByItselfAfterEightTenthsOfASecond) {
  // Read before the screen opens, because the read takes the next number: after 41 it would be
  // noted as 000042.
  long before = platform::UserDefaults::standard()->integerForKey("Trans_Logo");
  auto screen = open<BankBalanceViewController>("BankBalanceViewController");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "余额查询");
  EXPECT_TRUE(screen->balanceView->isHidden());
  EXPECT_EQ(screen->balanceLbl->text(), "");
  EXPECT_EQ(screen->nextBtn->layer().cornerRadius, 2);
  EXPECT_EQ(screen->cardView(), screen->mainView);
  // Stops a hundredth of a second short of the 0.8 s, so a read that starts too early shows; the
  // next step reaches the limit exactly.
  env.advance(0.79);
  EXPECT_EQ(reader->count("getCardData"), 0);
  env.advance(0.01);
  EXPECT_EQ(reader->count("getCardData"), 1);
  ASSERT_EQ(readFor.size(), 1u);
  EXPECT_EQ(readFor[0]["orderType"], 2);
  EXPECT_EQ(readFor[0]["orderId"], "0000000000000000");
  EXPECT_EQ(readFor[0]["realAmount"], 0);
  EXPECT_EQ(readFor[0]["transLogo"], platform::format("%06ld", before + 1));
  EXPECT_EQ(swipePrompts(), 1);
  // The reader reports that it is waiting a second time; the prompt already there has to do.
  reader->reportState(1, "请刷卡");
  env.runUntilIdle();
  EXPECT_EQ(swipePrompts(), 1) << "one prompt however often the reader waits";
}

TEST_F(BalanceEnquiryTest, TheBalanceIsShownInYuanAndTheReaderHearsOfIt) {
  server.control({{"keepSecrets", true}});
  // The balance is given in fen, so 2050 must appear as 20.50 yuan.
  server.control({{"cardBalance", {{"balance", 2050}}}, {"mobile", kMember}});
  auto screen = openStarted();
  ASSERT_TRUE(screen);
  reader->reportCardData(kCardData, "654321");
  env.runUntilIdle();

  auto sent = requestsOf("BankCardBalance");
  ASSERT_EQ(sent.size(), 1u);
  const Value& fields = sent[0]["fields"];
  EXPECT_EQ(platform::stringOf(fields, "cardInfo"), kCardData);
  EXPECT_EQ(platform::stringOf(fields, "cardPassword").size(), 256u) << "the PIN travels encrypted";
  EXPECT_EQ(sent[0]["secrets"]["cardPassword"]["pin"], "654321") << sent[0].dump();
  EXPECT_EQ(sent[0]["secrets"]["cardPassword"]["accountIsOrder"], true);
  EXPECT_EQ(platform::stringOf(fields, "orderId"), "0000000000000000");
  // The enquiry goes out under the number noted when the read began and does not take another one.
  EXPECT_EQ(platform::stringOf(fields, "transLogNo"), platform::stringOf(readFor.at(0), "transLogo"));
  EXPECT_EQ(sent[0]["respCode"], "0000");

  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_FALSE(screen->balanceView->isHidden());
  EXPECT_EQ(screen->balanceLbl->text(), "￥20.50");
  // The reader is told the outcome of the enquiry, 1 for an answer with a balance and 0 for a
  // refusal, and hears it once.
  EXPECT_EQ(reader->count("posPaySucceed(1)"), 1);
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderType(), 2u) << "the order is kept";

  // The next read hides the last balance.
  driver.tap("查询余额");
  // No new card data has been reported yet, so the old balance is hidden by the start of the read
  // and not by its answer.
  EXPECT_TRUE(screen->balanceView->isHidden());
  EXPECT_EQ(screen->balanceLbl->text(), "");
}

TEST_F(BalanceEnquiryTest, ARefusalFailsAndTheReaderIsToldSo) {
  server.control({{"cardBalance", {{"refusal", "该卡暂不支持余额查询"}}}, {"mobile", kMember}});
  auto screen = openStarted();
  ASSERT_TRUE(screen);
  reader->reportCardData(kCardData, "000000");
  env.runUntilIdle();
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "失败");
  EXPECT_EQ(alert->message(), "该卡暂不支持余额查询");
  EXPECT_EQ(reader->count("posPaySucceed(0)"), 1) << ::testing::PrintToString(reader->calls());
  // Counted as well as the 0 above, so a reader told both outcomes would fail the test.
  EXPECT_EQ(reader->count("posPaySucceed(1)"), 0);
  EXPECT_TRUE(screen->balanceView->isHidden());
}

// The reader hears the outcome of its latest card read only: an enquiry
// whose answer comes after another read started (a second enquiry's, or a
// checkout's) is not reported to it; that latest read's outcome is.
TEST_F(BalanceEnquiryTest, AnAnswerAfterAnotherReadStartedIsNotReportedToTheReader) {
  struct Case {
    const char* name;
    bool byTheCheckout;
  } cases[] = {{"a second enquiry", false}, {"a checkout's card payment", true}};
  server.control({{"cardBalance", {{"balance", 2050}}}, {"mobile", kMember}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The log still holds the enquiries of the earlier case, so the counts below are taken from
    // here.
    const std::size_t enquiries = requestsOf("BankCardBalance").size();
    auto screen = openStarted();
    ASSERT_TRUE(screen);
    // The earlier case ended with a reported success, which would spoil the zero counts below.
    reader->clearCalls();
    // Only the first enquiry is held; the payment or enquiry that follows gets its answer as
    // usual.
    server.control({{"fault", "hang"}, {"count", 1}});
    {
      checkout_test::HeldAnswerSteps held(env);
      reader->reportCardData(kCardData, "123456");
      ASSERT_EQ(runUntilInFlight(1), 1) << "the first enquiry is held at the server";
      // The person leaves the waiting enquiry and has another card read.
      driver.back();
      if (c.byTheCheckout) {
        ASSERT_TRUE(openCheckout({.payTypes = checkout_test::kCardPayOnly}));
        driver.tapBarItem("下一步");
      } else {
        ASSERT_TRUE(openStarted());
      }
      // The new read must be waiting before the first answer is let go. Released any sooner, that
      // answer would still belong to the latest read and would rightly be reported.
      ASSERT_EQ(swipePrompts(), 1) << "the reader waits for the next card\n" << driver.screen();
      server.control({{"release", true}});
    }
    env.runUntilIdle();
    // Shows that the late answer has come. Without this the two zero counts below could pass
    // merely because nothing had arrived yet.
    ASSERT_EQ(requestsOf("BankCardBalance").size(), enquiries + 1) << "the first enquiry was answered";
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 0) << ::testing::PrintToString(reader->calls());
    EXPECT_EQ(reader->count("posPaySucceed(0)"), 0);

    // The latest read's outcome reaches the reader.
    reader->reportCardData(kCardData, "123456");
    env.runUntilIdle();
    // Exactly one report: the latest read's own, with none added for the first enquiry.
    EXPECT_EQ(reader->count("posPaySucceed(1)"), 1) << driver.screen();
    if (c.byTheCheckout) {
      auto alert = shownAlert();
      ASSERT_TRUE(alert) << driver.screen();
      EXPECT_EQ(alert->title(), "交易成功");
      driver.alert("确定");
    } else {
      // Two more than at the start of this case: the held enquiry and the one just answered.
      EXPECT_EQ(requestsOf("BankCardBalance").size(), enquiries + 2);
      auto second = std::dynamic_pointer_cast<BankBalanceViewController>(driver.topScreen());
      ASSERT_TRUE(second) << driver.screen();
      EXPECT_EQ(second->balanceLbl->text(), "￥20.50");
    }
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// Cancelling the prompt returns to the enquiry screen, which stays open under the alert, and no
// card data means that nothing is sent.
TEST_F(BalanceEnquiryTest, ACancelPopsBackAndSaysSo) {
  auto screen = openStarted();
  ASSERT_TRUE(screen);
  ASSERT_EQ(swipePrompts(), 1);
  driver.tapBarItem("Cancel");
  EXPECT_EQ(nav->topViewController(), screen);
  auto alert = shownAlert();
  ASSERT_TRUE(alert) << driver.screen();
  EXPECT_EQ(alert->title(), "提示");
  EXPECT_EQ(alert->message(), "已取消");
  EXPECT_TRUE(requestsOf("BankCardBalance").empty());
}

}  // namespace
