// The amount screen and the confirmation against the payment server: the
// amount checks, the cash type set back to fast on every appearance, the
// trade switches of both cash types, and the withdrawal itself with the
// password typed on the secure keypad and the text-message code.
#include "account/withdrawal/withdraw_view_controller.h"

#include <gtest/gtest.h>

#include "account/withdrawal/withdraw_card_table_view_controller.h"
#include "account/withdrawal/withdraw_next_view_controller.h"
#include "app/widgets/money_text_field.h"
#include "platform/ui/alert.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "server/models/model_trade_control.h"
#include "server/models/payments_in_doubt.h"
#include "tests/account/withdrawal/withdrawal_test_support.h"
#include "tests/support/server_clock.h"

namespace {

using withdrawal_test::Value;

const Value kWithdrawalCard = {{"name", "张三"},        {"bankName", "中国工商银行"}, {"bankId", "102"},
                               {"bankProvince", "上海市"}, {"bankCity", "上海市"},      {"accountNo", "6222021234567890123"}};

class WithdrawAmountTest : public withdrawal_test::WithdrawalTest {
 protected:
  // The card list, then the amount screen of its one card.
  std::shared_ptr<WithdrawViewController> openAmount() {
    cardIdx = seedCard(kWithdrawalCard);
    list = open<WithdrawCardTableViewController>("WithdrawCardTableViewController");
    if (!list) return nullptr;
    driver.select("6222****0123");
    auto amount = std::dynamic_pointer_cast<WithdrawViewController>(driver.topScreen());
    EXPECT_TRUE(amount) << driver.screen();
    return amount;
  }
  // The amount screen with the text typed, then on to the confirmation.
  std::shared_ptr<WithdrawNextViewController> openConfirmation(const std::string& typed) {
    if (!openAmount()) return nullptr;
    typeAmount(typed);
    EXPECT_EQ(next(), "");
    auto confirmation = std::dynamic_pointer_cast<WithdrawNextViewController>(driver.topScreen());
    EXPECT_TRUE(confirmation) << driver.screen();
    return confirmation;
  }
  void typeAmount(const std::string& text) {
    driver.clear("@withdrawMoneyTxt");
    if (!text.empty()) driver.type("@withdrawMoneyTxt", text);
  }
  // Next on the amount screen: the message shown, or "" when the
  // confirmation opened.
  std::string next() {
    driver.tap("下一步");
    if (std::dynamic_pointer_cast<WithdrawNextViewController>(driver.topScreen())) return "";
    for (const char* message : {"请求进行中，请稍等", "请输入提款金额", "可提现金额不足，请重新输入", "请选择提现方式"}) {
      if (showsHud(message)) {
        env.advance(2);
        return message;
      }
    }
    return "?";
  }
  void switchOff(const std::string& key) {
    ModelTradeControl::setModelTradeControlData(Value{{key, {{"status", "1"}, {"reason", "暂停服务"}}}});
  }
  // The code the server sent to the member after a tap on the code button.
  std::string requestCode() {
    driver.tap("获取短信验证码");
    Value sent = server.control({{"mobileMac", withdrawal_test::kWithdrawer}});
    EXPECT_EQ(platform::stringOf(sent, "appType"), "TivoxCash") << sent.dump();
    env.advance(2);
    return platform::stringOf(sent, "code");
  }

  std::string cardIdx;
  std::shared_ptr<WithdrawCardTableViewController> list;
};

TEST_F(WithdrawAmountTest, TheScreenShowsTheCardTheHolderAndTheWithdrawableBalance) {
  auto amount = openAmount();
  ASSERT_TRUE(amount);
  EXPECT_EQ(amount->title(), "提款信息");
  EXPECT_EQ(amount->nameLabel->text(), "张三");
  EXPECT_EQ(amount->phoneLabel->text(), withdrawal_test::kWithdrawer);
  EXPECT_EQ(amount->availableMoneyLabel->text(), "￥100.00");
  EXPECT_EQ(amount->availableAmount, 10000);
  EXPECT_EQ(amount->cashType->text(), "快速提现");
  EXPECT_EQ(platform::stringOf(lastFields("TivoxAcctEnquiry"), "acctType"), "00");
}

TEST_F(WithdrawAmountTest, TheAmountIsCheckedAgainstTheWithdrawableBalance) {
  struct Case {
    const char* typed;
    const char* message;  // "": the confirmation opens
  } cases[] = {
      {"", "请输入提款金额"},
      {"0", "请输入提款金额"},
      {"100.01", "可提现金额不足，请重新输入"},
      {"100.00", ""},
      {"0.01", ""},
  };
  auto amount = openAmount();
  ASSERT_TRUE(amount);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    typeAmount(c.typed);
    EXPECT_EQ(next(), c.message);
    if (driver.topScreen() != amount) {
      driver.back();
      env.runUntilIdle();
    }
  }
}

TEST_F(WithdrawAmountTest, NextWaitsForTheBalanceAndKeepsWaitingAfterARefusal) {
  cardIdx = seedCard(kWithdrawalCard);
  list = open<WithdrawCardTableViewController>("WithdrawCardTableViewController");
  ASSERT_TRUE(list);
  // The balance answer held back (and soon left outstanding): next before it arrives.
  env.setStallLimit(0.2);
  server.control({{"fault", "hang"}, {"count", 1}});
  driver.select("6222****0123");
  auto amount = std::dynamic_pointer_cast<WithdrawViewController>(driver.topScreen());
  ASSERT_TRUE(amount) << driver.screen();
  // The loading indicator covers the screen meanwhile; the button still answers.
  amount->withdrawMoneyTxt->setText("10");
  amount->nextBtnClick(*amount->nextBtn);
  EXPECT_TRUE(showsHud("请求进行中，请稍等"));
  ASSERT_EQ(runUntilInFlight(1), 1) << "the balance enquiry is held at the server";
  server.control({{"release", true}});
  env.setStallLimit(10);  // the released answer may take its time
  env.runUntilIdle();
  EXPECT_EQ(amount->availableMoneyLabel->text(), "￥100.00");

  // A refused enquiry leaves the balance empty: next keeps waiting.
  driver.back();
  env.runUntilIdle();
  answerOnceWith(R"(<RLPay application="TivoxAcctEnquiry.Rsp"><respCode>0062</respCode>)"
                 R"(<respDesc>账户已冻结</respDesc></RLPay>)");
  driver.select("6222****0123");
  amount = std::dynamic_pointer_cast<WithdrawViewController>(driver.topScreen());
  ASSERT_TRUE(amount);
  EXPECT_TRUE(showsHud("账户已冻结"));
  env.advance(2);
  typeAmount("10");
  EXPECT_EQ(next(), "请求进行中，请稍等");
  EXPECT_EQ(next(), "请求进行中，请稍等");
}

TEST_F(WithdrawAmountTest, TheFieldRefusesAmountsAboveTwoHundredThousandYuanAndAThirdDecimal) {
  auto amount = openAmount();
  ASSERT_TRUE(amount);
  typeAmount("2000001");
  EXPECT_EQ(amount->withdrawMoneyTxt->text(), "200000");
  typeAmount("200000.00");
  EXPECT_EQ(amount->withdrawMoneyTxt->text(), "200000.00");
  EXPECT_EQ(amount->withdrawMoneyTxt->money(), 20000000);
  typeAmount("99.999");
  EXPECT_EQ(amount->withdrawMoneyTxt->text(), "99.99");
  EXPECT_EQ(amount->withdrawMoneyTxt->money(), 9999);
  ASSERT_EQ(next(), "");
  auto confirmation = std::dynamic_pointer_cast<WithdrawNextViewController>(driver.topScreen());
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(confirmation->transAmtLabel->text(), "￥99.99");
}

TEST_F(WithdrawAmountTest, TheCashTypeIsFastAgainOnEveryAppearance) {
  auto amount = openAmount();
  ASSERT_TRUE(amount);
  driver.tap("选择");
  ASSERT_TRUE(amount->dateView);
  amount->cashTypePickerView->selectRow(0, 0);
  amount->pickerViewDidSelectRowInComponent(*amount->cashTypePickerView, 0, 0);
  for (const auto& item : amount->dateToolbar->items()) {
    if (item->title() == "确定") item->trigger();
  }
  env.runUntilIdle();
  EXPECT_EQ(amount->cashType->text(), "普通提现(免手续费)");
  EXPECT_EQ(amount->cashTypeKey, "0");
  typeAmount("1");
  EXPECT_EQ(next(), "");
  auto confirmation = std::dynamic_pointer_cast<WithdrawNextViewController>(driver.topScreen());
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(confirmation->cashTypeKey, "0");

  driver.back();
  env.runUntilIdle();
  EXPECT_EQ(amount->cashType->text(), "快速提现");
  EXPECT_EQ(next(), "");
  confirmation = std::dynamic_pointer_cast<WithdrawNextViewController>(driver.topScreen());
  ASSERT_TRUE(confirmation);
  driver.type("@passwordText", withdrawal_test::kWithdrawerPassword);
  driver.type("@macText", "000000");
  driver.tap("确认提款");
  EXPECT_EQ(platform::stringOf(lastFields("TivoxCash"), "cashType"), "1");
}

TEST_F(WithdrawAmountTest, ASwitchedOffCashTypeSendsNothingOnEitherScreen) {
  struct Case {
    const char* key;
    int row;
  } cases[] = {
      {"TivoxCash.Req_0000000000_0009000001", 0},
      {"TivoxCash.Req_0000000001_0009000001", 1},
  };
  auto amount = openAmount();
  ASSERT_TRUE(amount);
  typeAmount("1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // On the amount screen.
    ModelTradeControl::setModelTradeControlData(Value::object());
    amount->pickerSelectedIndex = c.row;
    amount->refreshCachSelect();
    switchOff(c.key);
    driver.tap("下一步");
    ASSERT_TRUE(shownAlert()) << driver.screen();
    EXPECT_EQ(shownAlert()->title(), "友情提示");
    driver.alert("确定");
    EXPECT_EQ(driver.topScreen(), amount);

    // On the confirmation, switched off after it opened.
    ModelTradeControl::setModelTradeControlData(Value::object());
    amount->pickerSelectedIndex = c.row;
    amount->refreshCachSelect();
    driver.tap("下一步");
    auto confirmation = std::dynamic_pointer_cast<WithdrawNextViewController>(driver.topScreen());
    ASSERT_TRUE(confirmation) << driver.screen();
    driver.type("@passwordText", withdrawal_test::kWithdrawerPassword);
    driver.type("@macText", "000000");
    switchOff(c.key);
    driver.tap("确认提款");
    ASSERT_TRUE(shownAlert()) << driver.screen();
    driver.alert("确定");
    driver.back();
    env.runUntilIdle();
  }
  EXPECT_TRUE(requestsOf("TivoxCash").empty());
}

TEST_F(WithdrawAmountTest, TheConfirmationAsksForThePasswordThenTheCode) {
  auto confirmation = openConfirmation("12.34");
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(confirmation->title(), "交易确认");
  EXPECT_EQ(confirmation->transAmtLabel->text(), "￥12.34");
  EXPECT_EQ(confirmation->transName->text(), "张三");
  EXPECT_EQ(confirmation->tivoxAccount->text(), withdrawal_test::kWithdrawer);

  driver.tap("确认提款");
  EXPECT_TRUE(showsHud("请输入登录密码"));
  env.advance(2);
  driver.type("@passwordText", " ");
  driver.tap("确认提款");
  EXPECT_TRUE(showsHud("请输入登录密码")) << "blanks are no password here";
  env.advance(2);
  typeOnKeypad(*confirmation->passwordText, "1");
  driver.tap("确认提款");
  EXPECT_TRUE(showsHud("请输入手机验证码"));
  env.advance(2);
  EXPECT_TRUE(requestsOf("TivoxCash").empty());

  // The code goes to the member's own number, whatever the screen holds.
  driver.type("@macText", "13700000000");
  requestCode();
  Value asked = lastFields("GetMobileMac");
  EXPECT_EQ(platform::stringOf(asked, "mobileNo"), withdrawal_test::kWithdrawer);
  EXPECT_EQ(platform::stringOf(asked, "appType"), "TivoxCash") << "a code for the withdrawal only";
}

TEST_F(WithdrawAmountTest, OneConfirmationWithdrawsOnceEvenWhileTheSuccessShows) {
  auto confirmation = openConfirmation("10");
  ASSERT_TRUE(confirmation);
  const std::string code = requestCode();
  typeOnKeypad(*confirmation->passwordText, withdrawal_test::kWithdrawerPassword);
  driver.type("@macText", code);
  driver.tap("确认提款");
  ASSERT_EQ(requestsOf("TivoxCash").size(), 1u);
  ASSERT_EQ(platform::stringOf(requestsOf("TivoxCash").back(), "respCode"), "0000");

  // Within the 2 s of the success message the button rests, and a tap
  // that reaches its action all the same sends nothing.
  env.advance(1);
  ASSERT_EQ(driver.topScreen(), confirmation);
  EXPECT_FALSE(confirmation->nextBtn->isEnabled());
  EXPECT_THROW(driver.tap("确认提款"), ui::DriverError);
  confirmation->nextBtnClick(*confirmation->nextBtn);
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("TivoxCash").size(), 1u);
  EXPECT_EQ(platform::int64Of(serverUser(withdrawal_test::kWithdrawer), "balance"), 10000 - 1000);
}

TEST_F(WithdrawAmountTest, AWithdrawalLowersBothBalancesAndReturnsToTheRoot) {
  server.control({{"keepSecrets", true}});
  auto confirmation = openConfirmation("25.50");
  ASSERT_TRUE(confirmation);
  const std::string code = requestCode();

  // A wrong code: the server's reason, and both entries stay.
  typeOnKeypad(*confirmation->passwordText, withdrawal_test::kWithdrawerPassword);
  driver.type("@macText", "999999" == code ? "999998" : "999999");
  driver.tap("确认提款");
  EXPECT_TRUE(showsHud("短信验证码错误")) << driver.screen();
  env.advance(2);
  EXPECT_EQ(confirmation->passwordText->text(), withdrawal_test::kWithdrawerPassword);
  EXPECT_FALSE(confirmation->macText->text().empty());
  EXPECT_EQ(driver.topScreen(), confirmation);

  driver.clear("@macText");
  driver.type("@macText", code);
  driver.tap("确认提款");
  auto sent = requestsOf("TivoxCash");
  ASSERT_EQ(sent.size(), 2u);
  Value fields = sent.back()["fields"];
  EXPECT_EQ(platform::stringOf(fields, "cashAmt"), "2550");
  EXPECT_EQ(platform::stringOf(fields, "cardIdx"), cardIdx);
  EXPECT_EQ(platform::stringOf(fields, "cardTag"), "0123");
  EXPECT_EQ(platform::stringOf(fields, "cashType"), "1");
  EXPECT_EQ(sent.back()["secrets"]["password"]["password"], withdrawal_test::kWithdrawerPassword)
      << sent.back().dump();
  Value user = serverUser(withdrawal_test::kWithdrawer);
  EXPECT_EQ(platform::int64Of(user, "balance"), 10000 - 2550);
  EXPECT_EQ(platform::int64Of(user, "cashBalance"), 10000 - 2550);
  Value withdrawals =
      server.control({{"get", "withdrawals"}, {"mobile", withdrawal_test::kWithdrawer}})["withdrawals"];
  ASSERT_EQ(withdrawals.size(), 1u);
  // The bank keeps the card of a withdrawal as a statement shows it.
  EXPECT_EQ(platform::stringOf(withdrawals[0], "accountNo"), "************0123");

  const std::string said = platform::stringOf(requestsOf("TivoxCash").back(), "respDesc");
  EXPECT_TRUE(showsHud(said.empty() ? "提现申请已受理，预计2小时内到账" : said)) << driver.screen();
  env.advance(1.9);
  EXPECT_EQ(driver.topScreen(), confirmation);
  env.advance(0.1);
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), root) << driver.screen();
}

}  // namespace

namespace {

// The withdrawal's answer is lost while the server pays out. Nothing is
// reported; then (a) the user confirms again, (b) asks for a new code and
// confirms with it, or (c) leaves the screen. Each time the same
// withdrawal (its log number and first sending) is asked about, and the
// server answers it with its first answer: one withdrawal in the books,
// and the screen (or, after leaving, a message naming the amount) reports
// it. (d) A withdrawal that never reached the server is made when the user
// confirms it again with the code fetched since: the code typed now goes.
TEST_F(WithdrawAmountTest, AWithdrawalWhoseAnswerWasLostIsPaidOutOnceAndReported) {
  struct Case {
    const char* name;
    bool newCode;
    bool leaves;
    bool reached;
  } cases[] = {
      {"confirmed again", false, false, true},
      {"confirmed again with a new code", true, false, true},
      {"the screen left", false, true, true},
      {"never reached the server, confirmed with a new code", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t before = platform::int64Of(serverUser(withdrawal_test::kWithdrawer), "balance");
    const auto withdrawalsBefore =
        server.control({{"get", "withdrawals"}, {"mobile", withdrawal_test::kWithdrawer}})["withdrawals"].size();
    auto confirmation = openConfirmation("10");
    ASSERT_TRUE(confirmation);
    const std::string code = requestCode();
    typeOnKeypad(*confirmation->passwordText, withdrawal_test::kWithdrawerPassword);
    driver.type("@macText", code);
    // The code button's countdown ends first (its ticks would each wait
    // for the held answer).
    server_clock::moveOn(env, server, 121);
    if (c.reached) {
      server.control({{"fault", "hang"}, {"count", 1}});
      // The answer held back (and soon left outstanding) until the client
      // gives up.
      env.setStallLimit(0.2);
      driver.tap("确认提款");
      ASSERT_EQ(runUntilInFlight(1), 1);
      env.advance(60);
      env.runUntilIdle();
      env.setStallLimit(10);
      server.control({{"release", true}});
      ASSERT_EQ(platform::intOf(server.control({{"waitInFlight", 0}}), "inFlight"), 0);
      EXPECT_TRUE(showsHud("网络连接失败，提现结果未知，请再次点击“确认提款”获取结果")) << driver.screen();
    } else {
      // The server's door answers before anything is done.
      server.control({{"fault", "http500"}, {"count", 1}});
      driver.tap("确认提款");
      env.runUntilIdle();
      EXPECT_TRUE(showsHud("网络错误，请稍后重试")) << driver.screen();
    }
    EXPECT_EQ(platform::int64Of(serverUser(withdrawal_test::kWithdrawer), "balance"),
              before - (c.reached ? 1000 : 0))
        << "what the server did";
    EXPECT_EQ(driver.topScreen(), confirmation);
    env.advance(2);

    if (c.leaves) {
      driver.back();
      env.runUntilIdle();
      auto alerts = ui::AlertView::visibleAlerts();
      ASSERT_EQ(alerts.size(), 1u) << driver.screen();
      EXPECT_EQ(alerts[0]->title(), "提现成功");
      EXPECT_EQ(alerts[0]->message(), "提现￥10.00：提现成功");
      alerts[0]->dismissWithClickedButtonIndex(0, false);
    } else {
      if (c.newCode) {
        const std::string second = requestCode();
        driver.clear("@macText");
        driver.type("@macText", second);
      }
      driver.tap("确认提款");
      const std::string said = platform::stringOf(requestsOf("TivoxCash").back(), "respDesc");
      EXPECT_TRUE(showsHud("提现申请已受理，预计2小时内到账")) << said << "\n" << driver.screen();
      env.advance(2.1);
      EXPECT_NE(driver.topScreen(), confirmation) << "back at the root";
    }
    EXPECT_EQ(platform::int64Of(serverUser(withdrawal_test::kWithdrawer), "balance"), before - 1000);
    EXPECT_EQ(server.control({{"get", "withdrawals"}, {"mobile", withdrawal_test::kWithdrawer}})["withdrawals"].size(),
              withdrawalsBefore + 1);
    // Every sending was the same withdrawal.
    const auto sent = requestsOf("TivoxCash");
    ASSERT_GE(sent.size(), 2u);
    const Value& first = sent[sent.size() - 2]["fields"];
    const Value& again = sent.back()["fields"];
    for (const char* field : {"transLogNo", "firstSentAt", "cashAmt", "cardIdx", "cardTag", "cashType"}) {
      EXPECT_TRUE(platform::has(first, field)) << field;
      EXPECT_EQ(platform::stringOf(again, field), platform::stringOf(first, field)) << field;
    }
    EXPECT_EQ(platform::stringOf(again, "firstSentAt").size(), 14u);
    EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty());
    nav()->popToRootViewController(false);
    server_clock::moveOn(env, server, 121);  // the code button's countdown ends
  }
}

}  // namespace
