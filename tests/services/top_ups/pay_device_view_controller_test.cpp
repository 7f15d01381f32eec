// The reader fee: the PSAM number read from a reader reporting on its own
// thread, the status the server gives for it, the merchant of the
// reader's kind, and the alerts that close the screen.
#include "services/top_ups/pay_device_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/thread.h"
#include "tests/services/services_test_support.h"

namespace {

using platform::Value;
using services_test::kMember;

// Opens the fee screen with a reader that reports from its own thread and a server seeded with
// that reader's status, then follows the result to rows, an alert or an order. Opening the screen
// already reads the number and asks for the status, so readerReads and owes, or a replaced answer,
// must come before openFee. The number read becomes the key of the status request, and the status
// supplies the kind, the fee in fen and the texts. Confirming turns these into the shared order,
// provided the fee is a usable amount.
constexpr const char* kPsam = "0123456789ABCDEF";

class ReaderFeeTest : public services_test::ServicesTest {
 protected:
  // The thread runs before the reader is told to report from it, so no report is handed to a
  // thread that has not started.
  void SetUp() override {
    ServicesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    readerThread.start();
    reader->reportFrom(&readerThread);
  }
  // The order mirrors SetUp: the reader is taken off the thread first, then the thread stops, and
  // only then does the base take its own parts down.
  void TearDown() override {
    reader->reportFrom(nullptr);
    readerThread.stop();
    ServicesTest::TearDown();
  }

  // The reader answers the PSAM read with `psam`.
  void readerReads(const std::string& psam) {
    // The number is captured by value because the reader calls this later, after the argument's
    // lifetime may have ended.
    reader->onGetKsn([psam](FakeReaderAdapter& a) { a.reportKsn(psam); });
  }

  // The kind travels as flag and the fee as text in termDevType2, counted in fen. Seeding the same
  // number again replaces its status.
  void owes(const std::string& psam, const std::string& flag, const std::string& fen) {
    seed({{"psamStatus", {{"psamid", psam}, {"flag", flag}, {"branchname", "上海分公司"}, {"termDevType2", fen},
                          {"branchremark", "13900001111"}, {"describe", "无需缴费"}}}});
  }

  std::shared_ptr<PayDeviceViewController> openFee() {
    return open<PayDeviceViewController>("PayDeviceViewController");
  }

  int rows(PayDeviceViewController& screen, int section) { return screen.tableView->numberOfRowsInSection(section); }

  platform::Thread readerThread{"card reader"};
};

TEST_F(ReaderFeeTest, AReaderOfKindThreeOwesItsFeeUnderTheFeeMerchant) {
  readerReads(kPsam);
  owes(kPsam, "3", "2500");
  auto screen = openFee();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "终端收款");
  EXPECT_EQ(lastRequestOf("QKGetPsamStatus")["psamid"], kPsam);
  ASSERT_EQ(rows(*screen, 0), 3) << driver.screen();
  EXPECT_EQ(rows(*screen, 1), 1);
  EXPECT_NE(driver.screen().find("row \"设备号\" \"0123456789ABCDEF\""), std::string::npos) << driver.screen();
  EXPECT_NE(driver.screen().find("row \"设备来源\" \"上海分公司\""), std::string::npos);
  // 2500 fen are shown as 2500 / 100 = 25.00 yuan.
  EXPECT_NE(driver.screen().find("row \"应付金额\" \"￥25.00元\""), std::string::npos);
  EXPECT_EQ(screen->flag, 3);

  // The row's label has a blank inside, 确 定, while the button of the alerts is 确定 without one; the
  // two are not interchangeable.
  driver.select("确 定");
  auto checkout = std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController());
  ASSERT_TRUE(checkout) << driver.screen();
  auto order = ModelQKOrder::shareModelOrder();
  EXPECT_EQ(order->merchantId(), "0011000001");
  EXPECT_EQ(order->orderAmount(), 2500);
  EXPECT_EQ(order->merchantName(), "终端收款");
  EXPECT_EQ(order->productId(), "0000000000");
  EXPECT_EQ(order->mobileNo(), kMember);
  EXPECT_EQ(order->orderDesc(), "13900001111");
  EXPECT_EQ(order->orderRemark(), "终端收款");
  EXPECT_EQ(order->payTypeDics(), (Value{{"0000000", "刷卡支付"}, {"0000001", "账户支付"}}));
  EXPECT_NE(driver.screen().find("终端至付款开通T+90天止"), std::string::npos) << "the checkout's note";
}

TEST_F(ReaderFeeTest, AReaderOfKindOneIsPaidUnderItsOwnMerchantAndPayReadsAgain) {
  readerReads(kPsam);
  owes(kPsam, "1", "9900");
  auto screen = openFee();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->merchantId(), "0009000001");
  // The fee changes at the server while the screen is open. 付款 must read and ask again, so the old
  // 9900 gives way to 100 fen, shown as 1.00 yuan.
  owes(kPsam, "1", "100");
  driver.tapBarItem("付款");
  EXPECT_EQ(requestsOf("QKGetPsamStatus").size(), 2u);
  EXPECT_NE(driver.screen().find("\"￥1.00元\""), std::string::npos) << driver.screen();
  driver.select("确 定");
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->merchantId(), "0009000001");
  EXPECT_EQ(ModelQKOrder::shareModelOrder()->orderAmount(), 100);
}

TEST_F(ReaderFeeTest, AFeeThatIsNoWholeNumberOfFenIsNotPaidAndSaysWhy) {
  readerReads(kPsam);
  // The whole text must be digits and the amount above zero. A parser that stops at the first odd
  // character would take 25 from "25.00" and 2 from "2,500" and order a wrong fee.
  for (const char* fen : {"25.00", "2,500", " 2500", "", "0"}) {
    SCOPED_TRACE(fen);
    owes(kPsam, "3", fen);
    auto screen = openFee();
    ASSERT_TRUE(screen);
    // The kind has arrived, so the refusal below comes from the fee and not from a missing status.
    ASSERT_EQ(screen->flag, 3);
    driver.select("确 定");
    EXPECT_TRUE(showsMessage(PayDeviceViewController::kBadFee)) << driver.screen();
    EXPECT_EQ(nav->topViewController(), screen);
    letMessagesGo();
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

TEST_F(ReaderFeeTest, ADoubleTapOnConfirmRegistersOneOrder) {
  readerReads(kPsam);
  owes(kPsam, "3", "2500");
  auto screen = openFee();
  ASSERT_TRUE(screen);
  // The fault holds back one answer. Set before openFee, it would be used up by the status request
  // instead of the order.
  seed({{"fault", "hang"}, {"count", 1}});
  {
    checkout_test::HeldAnswerSteps held(env);
    driver.select("确 定");
    // The second tap proves something only while the first order is still unanswered, so the test
    // stops here unless one request is in flight.
    ASSERT_EQ(runUntilInFlight(1), 1);
    driver.select("确 定");  // while the first tap's order is being registered
    // The held answer is let go inside the block, and the pending work is then run to its end
    // before the orders are counted.
    seed({{"release", true}});
  }
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("RequestOrder").size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<RequestOrderViewController>(nav->topViewController())) << driver.screen();
}

TEST_F(ReaderFeeTest, ANumberThatIsNotSixteenLongShowsNoRows) {
  // One number has 15 characters and the other 17, one to each side of the required 16.
  for (const char* psam : {"0123456789ABCDE", "0123456789ABCDEF0"}) {
    SCOPED_TRACE(psam);
    readerReads(psam);
    auto screen = openFee();
    ASSERT_TRUE(screen);
    EXPECT_EQ(lastRequestOf("QKGetPsamStatus")["psamid"], psam) << "asked all the same";
    EXPECT_EQ(rows(*screen, 0), 0);
    EXPECT_EQ(rows(*screen, 1), 0);
    // No status was seeded for these numbers, so an alert is allowed for but not required.
    if (shownAlert()) driver.alert("确定");
    nav->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(ReaderFeeTest, EveryAlertClosesTheScreen) {
  const struct {
    const char* what;
    // Each step runs right before its screen opens, because a later case replaces what the reader
    // or the server was told earlier.
    std::function<void()> arrange;
    const char* message;
  } cases[] = {
      {"a reader that owes nothing", [this] {
         readerReads(kPsam);
         owes(kPsam, "2", "0");
       },
       "无需缴费"},
      {"a refused status",
       [this] {
         readerReads(kPsam);
         answerOnceWith("<RLPay application=\"QKGetPsamStatus.Rsp\"><respCode>0005</respCode>"
                          "<respDesc>设备未登记</respDesc></RLPay>");
       },
       "设备未登记"},
      // Last: the facade forgets a reader that fails.
      {"the read fails", [this] { reader->onGetKsn([](FakeReaderAdapter& a) { a.reportKsnFailed("x"); }); },
       "PSAM卡号获取失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    auto screen = openFee();
    ASSERT_TRUE(shownAlert()) << driver.screen();
    EXPECT_EQ(alertText(), std::string("提示|") + c.message);
    driver.alert("确定");
    // Closing the alert must itself lead back to the starting screen; the loop relies on this and
    // pops nothing.
    EXPECT_EQ(nav->topViewController(), starter);
  }
}

TEST_F(ReaderFeeTest, WithoutAStatusThatOwesNothingIsOrdered) {
  readerReads(kPsam);
  // With the action switched off no status request leaves the app, so the screen has neither a
  // kind nor a fee. It still shows its rows, with the source as 未知, and confirming must stay on
  // the screen and register nothing.
  switchOff("QKGetPsamStatus.Req_1111111111_1111111111");
  auto screen = openFee();
  ASSERT_TRUE(screen);
  EXPECT_TRUE(requestsOf("QKGetPsamStatus").empty());
  driver.alert("确定");  // the switch's notice
  ASSERT_EQ(rows(*screen, 1), 1) << driver.screen();
  EXPECT_NE(driver.screen().find("row \"设备来源\" \"未知\""), std::string::npos) << driver.screen();
  driver.select("确 定");
  EXPECT_EQ(nav->topViewController(), screen);
  EXPECT_TRUE(requestsOf("RequestOrder").empty());
}

}  // namespace
