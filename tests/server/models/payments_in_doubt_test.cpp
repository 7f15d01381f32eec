// Payments in doubt against the stand-in payment server: a payment is
// written down before it goes and stays until an answer about it arrives;
// it is asked about again only under its payer's session, its secrets are
// never stored, and its outcome is told once.
#include "server/models/payments_in_doubt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "tests/server/models/model_request_fixture.h"

namespace {

using platform::Value;

class PaymentsInDoubtTest : public ModelRequestTest {
 protected:
  // A request the server answers for the signed-in user: the balance
  // enquiry stands for a payment here (the record does not care what it
  // sends), with the secrets a payment carries.
  static PaymentInDoubt enquiry(const std::string& logNo = "000123") {
    PaymentInDoubt p;
    p.action = "TivoxAcctEnquiry";
    p.payer = kMobile;
    p.orderId = "2024050600000001";
    p.merchantId = "0001000001";
    p.merchantName = "手机充值";
    p.amount = 2500;
    p.transLogNo = logNo;
    return p;
  }
  static Value fields(const std::string& logNo = "000123") {
    return {{"application", "TivoxAcctEnquiry"}, {"mobileNo", kMobile},    {"acctType", "00"},
            {"transLogNo", logNo},               {"cardInfo", "FF00ABCD"}, {"cardPassword", "123456"},
            {"password", "abc123"},              {"obj_loading", ""}};
  }

  // A waiter that writes down what it heard.
  PaymentsInDoubt::Waiter recording() {
    PaymentsInDoubt::Waiter w;
    w.answered = [this](const PaymentInDoubt&, const Value& answer) {
      heard.push_back("answered " + platform::stringOf(answer, "respCode"));
    };
    w.doubted = [this](const PaymentInDoubt&, PaymentDoubt why, const Value*) {
      heard.push_back("doubted " + std::to_string(static_cast<int>(why)));
    };
    return w;
  }

  std::size_t requestsOf(const std::string& action) {
    std::size_t n = 0;
    for (const auto& entry : serverLog()) n += platform::stringOf(entry, "action") == action;
    return n;
  }

  static Value stored() { return platform::UserDefaults::standard()->objectForKey(PaymentsInDoubt::kStoredKey); }

  std::vector<std::string> heard;
};

TEST_F(PaymentsInDoubtTest, APaymentIsWrittenDownWithoutItsSecretsBeforeItGoesAndKeptUntilAnAnswer) {
  server.control({{"fault", "http500"}, {"count", 1}});
  auto payments = PaymentsInDoubt::shared();
  payments->send(enquiry(), fields(), recording());
  // Written before any answer could come.
  ASSERT_EQ(stored().size(), 1u) << stored().dump();
  env.runUntilIdle();
  EXPECT_EQ(heard, std::vector<std::string>{"doubted 1"});

  const Value record = stored().at(0);
  const Value& request = record["request"];
  for (const char* secret : {"cardInfo", "cardPassword", "password", "obj_loading"})
    EXPECT_FALSE(platform::has(request, secret)) << secret << " in " << record.dump();
  EXPECT_EQ(platform::stringOf(request, "transLogNo"), "000123");
  EXPECT_EQ(platform::stringOf(record, "payer"), kMobile);
  EXPECT_EQ(platform::int64Of(record, "amount"), 2500);
  EXPECT_EQ(platform::stringOf(record, "merchantName"), "手机充值");

  // Another run of the app finds it, and its request carries only what
  // was written down.
  PaymentsInDoubt reopened;
  ASSERT_EQ(reopened.all().size(), 1u);
  EXPECT_EQ(reopened.all()[0].key(), enquiry().key());
  EXPECT_TRUE(reopened.ofOrder("2024050600000001"));
  EXPECT_TRUE(reopened.ofService(kMobile, "", "0001000001"));
  EXPECT_FALSE(reopened.ofService(kMobile, "", "0001000001", "2024050600000001")) << "its own order";
  EXPECT_FALSE(reopened.ofService("13900139000", "", "0001000001")) << "another payer's";
  EXPECT_FALSE(reopened.ofService(kMobile, "TivoxCash", "")) << "not a withdrawal";

  // The same request again, in this run with its secrets: settled.
  EXPECT_EQ(payments->settle(enquiry().key()), PaymentsInDoubt::Settling::Sent);
  EXPECT_EQ(payments->settle(enquiry().key()), PaymentsInDoubt::Settling::Asking);
  env.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{"doubted 1", "answered 0000"}));
  EXPECT_TRUE(payments->all().empty());
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(payments->settle(enquiry().key()), PaymentsInDoubt::Settling::Unknown);
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry"), 2u);
}

// What an answer says about the payment, as a table.
TEST_F(PaymentsInDoubtTest, OnlyAnAnswerAboutThePaymentSettlesIt) {
  struct Case {
    const char* name;
    std::optional<Value> answer;
    std::optional<PaymentDoubt> doubt;
  } cases[] = {
      {"nothing read", std::nullopt, PaymentDoubt::Unreadable},
      {"another action's answer",
       Value{{"application", "TivoxAcctEnquiry"}, {"respCode", "0000"}},
       PaymentDoubt::Unreadable},
      {"session over", Value{{"application", "TivoxCardPay"}, {"respCode", "0001"}}, PaymentDoubt::SignIn},
      {"signed in elsewhere",
       Value{{"application", "TivoxCardPay"}, {"respCode", "0002"}, {"respDesc", "登录已失效，请重新登录"}},
       PaymentDoubt::SignIn},
      {"another user signed in",
       Value{{"application", "TivoxCardPay"}, {"respCode", "0005"}, {"respDesc", "手机号码与登录用户不符"}},
       PaymentDoubt::SignIn},
      {"the phone's clock",
       Value{{"application", "TivoxCardPay"}, {"respCode", "0092"}}, PaymentDoubt::Unexamined},
      {"accepted", Value{{"application", "TivoxCardPay"}, {"respCode", "0000"}}, std::nullopt},
      {"refused", Value{{"application", "TivoxCardPay"}, {"respCode", "0051"}}, std::nullopt},
      {"a field refused",
       Value{{"application", "TivoxCardPay"}, {"respCode", "0005"}, {"respDesc", "交易流水号错误"}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PaymentsInDoubt::doubtOf("TivoxCardPay", c.answer), c.doubt) << c.name;
  }
}

// Under another user's session the bank would answer about that user:
// nothing is sent until the payer signs in, and the user is told so; the
// payer's sign-in settles it, and without a waiter the outcome is told
// with its amount.
TEST_F(PaymentsInDoubtTest, APaymentIsAskedAboutOnlyUnderItsPayersSession) {
  server.control({{"fault", "http500"}, {"count", 1}});
  PaymentsInDoubt::shared()->send(enquiry(), fields(), {});
  env.runUntilIdle();
  ASSERT_EQ(requestsOf("TivoxAcctEnquiry"), 1u);

  ModelUserInfo::userDidLogin({{"mobileNo", "13900139000"}, {"token", "x"}, {"userName", "y"}});
  env.runUntilIdle();
  EXPECT_EQ(PaymentsInDoubt::shared()->settle(enquiry().key()), PaymentsInDoubt::Settling::NotThePayer);
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry"), 1u) << "nothing under another user's session";
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->message(),
            "支付￥25.00（手机充值，订单号2024050600000001）的结果尚未获知，请以付款账户138****8000登录，"
            "登录后将告知结果");
  alerts[0]->dismissWithClickedButtonIndex(0, false);

  signIn();  // the payer again
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry"), 2u);
  EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty());
  alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->title(), "交易成功");
  EXPECT_EQ(alerts[0]->message(), "支付￥25.00（手机充值，订单号2024050600000001）：交易成功");
}

// A request that cannot even be built (here: no key to encrypt the PIN
// with) never leaves the phone: nothing was charged, and that is told as
// its outcome, so that it holds up nothing.
TEST_F(PaymentsInDoubtTest, APaymentThatCouldNotBeSentIsSettledAsNotPaid) {
  Value pin = fields();
  pin["encodetype"] = "bankpassword";
  pin["orderId"] = "2024050600000001";
  std::vector<Value> answers;
  PaymentsInDoubt::Waiter waiter;
  waiter.answered = [&answers](const PaymentInDoubt&, const Value& answer) { answers.push_back(answer); };
  PaymentsInDoubt::shared()->send(enquiry(), pin, waiter);
  env.runUntilIdle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(platform::stringOf(answers[0], "respCode"), "");
  EXPECT_EQ(platform::stringOf(answers[0], "respDesc"), "交易请求未能发出，未扣款");
  EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty());
  EXPECT_TRUE(stored().empty());
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry"), 0u);
}

TEST_F(PaymentsInDoubtTest, TextsNameTheAmountAndTheOutcome) {
  PaymentInDoubt withdrawal;
  withdrawal.action = "TivoxCash";
  withdrawal.payer = kMobile;
  withdrawal.amount = 10000;
  withdrawal.transLogNo = "000009";
  EXPECT_EQ(PaymentsInDoubt::outcomeText(withdrawal, true, "提现成功"), "提现￥100.00：提现成功");
  EXPECT_EQ(PaymentsInDoubt::outcomeText(withdrawal, false, "可提现金额不足"),
            "提现￥100.00：提现失败，可提现金额不足");
  EXPECT_EQ(PaymentsInDoubt::outcomeText(enquiry(), false, "账户余额不足"),
            "支付￥25.00（手机充值，订单号2024050600000001）：交易失败，账户余额不足");
  EXPECT_EQ(PaymentsInDoubt::maskedMobile("13800138000"), "138****8000");
  EXPECT_EQ(PaymentsInDoubt::maskedMobile("abc"), "abc");
}

}  // namespace
