// Payments in doubt against the stand-in payment server: a payment is
// written to the journal before it goes and stays until its outcome has
// been told; it is asked about again only under its payer's session and
// its own log number, its secrets are never stored, and its outcome is
// told once, also across a crash between settling and telling.
#include "server/models/payments_in_doubt.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/bytes.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "server/models/payment_journal.h"
#include "server/models/payment_notices.h"
#include "tests/server/models/model_request_fixture.h"
#include "tests/support/shown_alerts.h"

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
    return {{"application", "TivoxAcctEnquiry"}, {"mobileNo", kMobile},       {"acctType", "00"},
            {"transLogNo", logNo},               {"cardInfo", "FF00ABCD"},    {"cardPassword", "123456"},
            {"password", "abc123"},              {"mobileMac", "246810"},     {"signPicAscii", "89504E47"},
            {"dynamicId", "28763443825664394"},  {"obj_loading", "请稍候"}};
  }

  // A waiter that writes down what it heard, as a paying screen on top
  // shows it.
  PaymentsInDoubt::Waiter recording() {
    PaymentsInDoubt::Waiter w;
    w.answered = [this](const PaymentInDoubt&, const PaymentOutcome& outcome, const std::any&) {
      heard.push_back(std::string(outcome.paid ? "paid " : "refused ") +
                      platform::stringOf(outcome.answer, "respCode"));
      return true;
    };
    w.doubted = [this](const PaymentInDoubt&, PaymentDoubt why, const Value*) {
      heard.push_back("doubted " + std::to_string(static_cast<int>(why)));
    };
    return w;
  }

  std::vector<Value> requestsOf(const std::string& action) {
    std::vector<Value> out;
    for (const auto& entry : serverLog()) {
      if (platform::stringOf(entry, "action") == action) out.push_back(entry);
    }
    return out;
  }

  // The journal's files and their contents.
  static std::map<std::string, std::string> journalFiles() {
    std::map<std::string, std::string> files;
    const std::string folder = PaymentJournal::defaultFolder();
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
      files[item.path().filename().string()] = platform::readFile(item.path().string()).value_or("");
    return files;
  }

  std::vector<std::string> takeAlerts() { return takeShownAlerts(env); }

  // A payment whose answer is lost (the server never had it: the enquiry
  // stands for one), left in the journal.
  void loseEnquiry(const std::string& logNo) {
    server.control({{"fault", "http500"}, {"count", 1}});
    PaymentsInDoubt::shared()->send(enquiry(logNo), fields(logNo), {});
    env.runUntilIdle();
  }

  // The next launch of the app over the same data.
  void launch() {
    PaymentsInDoubt::dropShared();
    PaymentsInDoubt::shared()->settleAll();
    env.runUntilIdle();
  }

  std::vector<std::string> heard;
};

TEST_F(PaymentsInDoubtTest, APaymentIsWrittenDownWithoutItsSecretsBeforeItGoesAndKeptUntilItsOutcomeIsTold) {
  server.control({{"fault", "http500"}, {"count", 1}});
  auto payments = PaymentsInDoubt::shared();
  payments->send(enquiry(), fields(), recording());
  // Written before any answer could come.
  auto files = journalFiles();
  ASSERT_EQ(files.size(), 1u);
  env.runUntilIdle();
  EXPECT_EQ(heard, std::vector<std::string>{"doubted 1"});

  // Only what names the payment and what the user is told of it.
  files = journalFiles();
  const auto& [name, content] = *files.begin();
  EXPECT_EQ(name, "TivoxAcctEnquiry_13800138000_0001000001_2024050600000001_000123_.payment");
  for (const char* secret : {"FF00ABCD", "123456\"", "abc123", "246810", "89504E47", "28763443825664394", "请稍候"})
    EXPECT_EQ(content.find(secret), std::string::npos) << secret << " in " << content;
  auto entry = PaymentJournal::read(name, content);
  EXPECT_TRUE(entry.payment.unreadable.empty()) << entry.payment.unreadable;
  EXPECT_EQ(entry.payment.key(), enquiry().key());
  EXPECT_EQ(entry.payment.amount, 2500);
  EXPECT_EQ(entry.payment.merchantName, "手机充值");

  // Another run of the app finds it.
  PaymentsInDoubt reopened;
  ASSERT_EQ(reopened.all().size(), 1u);
  EXPECT_EQ(reopened.all()[0].key(), enquiry().key());
  EXPECT_TRUE(reopened.ofOrder("2024050600000001"));
  EXPECT_TRUE(reopened.blocking(kMobile, "0001000001", "2024050700000009")) << "the same payer and merchant";
  EXPECT_FALSE(reopened.blocking("13900139000", "0001000001", "2024050700000009")) << "another payer's";
  EXPECT_FALSE(reopened.blocking(kMobile, "0009000001", "")) << "another merchant";

  // The same request again, in this run with its secrets: settled, told,
  // and gone.
  EXPECT_EQ(payments->settle(enquiry().key()), PaymentsInDoubt::Settling::Sent);
  EXPECT_EQ(payments->settle(enquiry().key()), PaymentsInDoubt::Settling::Asking);
  env.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{"doubted 1", "paid 0000"}));
  EXPECT_TRUE(payments->all().empty());
  EXPECT_TRUE(journalFiles().empty());
  EXPECT_EQ(payments->settle(enquiry().key()), PaymentsInDoubt::Settling::Unknown);
  const auto sent = requestsOf("TivoxAcctEnquiry");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(platform::stringOf(sent[1]["fields"], "transLogNo"), "000123");
}

// What an answer says about the payment, as a table.
TEST_F(PaymentsInDoubtTest, OnlyAnAnswerAboutThePaymentSettlesIt) {
  struct Case {
    const char* name;
    std::optional<Value> answer;
    std::optional<PaymentDoubt> doubt;
  } cases[] = {
      {"nothing read", std::nullopt, PaymentDoubt::Unreadable},
      {"another action's answer", Value{{"application", "TivoxAcctEnquiry"}, {"respCode", "0000"}},
       PaymentDoubt::Unreadable},
      {"session over", Value{{"application", "TivoxCardPay"}, {"respCode", "0001"}}, PaymentDoubt::SignIn},
      {"signed in elsewhere",
       Value{{"application", "TivoxCardPay"}, {"respCode", "0002"}, {"respDesc", "登录已失效，请重新登录"}},
       PaymentDoubt::SignIn},
      {"another user signed in",
       Value{{"application", "TivoxCardPay"}, {"respCode", "0005"}, {"respDesc", "手机号码与登录用户不符"}},
       PaymentDoubt::SignIn},
      {"the phone's clock", Value{{"application", "TivoxCardPay"}, {"respCode", "0092"}}, PaymentDoubt::Unexamined},
      {"a repeat unlike its first sending", Value{{"application", "TivoxCardPay"}, {"respCode", "0091"}},
       PaymentDoubt::Unreadable},
      {"accepted", Value{{"application", "TivoxCardPay"}, {"respCode", "0000"}}, std::nullopt},
      {"refused", Value{{"application", "TivoxCardPay"}, {"respCode", "0051"}}, std::nullopt},
      {"a field refused",
       Value{{"application", "TivoxCardPay"}, {"respCode", "0005"}, {"respDesc", "交易流水号错误"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PaymentsInDoubt::doubtOf("TivoxCardPay", c.answer), c.doubt) << c.name;
  }
}

// What the outcome tells: an order that its payment in doubt paid is paid;
// a refusal of a payment asked about without its secrets charged nothing,
// whatever the bank says of passwords and cards.
TEST_F(PaymentsInDoubtTest, TheOutcomeSaysWhatIsTrueOfThePayment) {
  PaymentInDoubt withdrawal;
  withdrawal.action = "TivoxCash";
  withdrawal.payer = kMobile;
  withdrawal.amount = 10000;
  const Value paid = {{"respCode", "0000"}, {"respDesc", "交易成功"}};
  const Value orderPaid = {{"respCode", "0012"}, {"respDesc", "订单已支付，请勿重复支付"}};
  const Value noPin = {{"respCode", "0095"}, {"respDesc", "密码未加密"}};
  struct Case {
    const char* name;
    PaymentInDoubt payment;
    Value answer;
    bool doubted;
    bool withSecrets;
    bool paid;
    std::string text;
  } cases[] = {
      {"accepted", enquiry(), paid, false, true, true, "交易成功"},
      {"its order paid, after a doubt", enquiry(), orderPaid, true, false, true, "订单已支付"},
      {"its order paid, first sending", enquiry(), orderPaid, false, true, false, "订单已支付，请勿重复支付"},
      {"refused with its secrets", enquiry(), noPin, true, true, false, "密码未加密"},
      {"refused without its secrets", enquiry(), noPin, true, false, false, "未扣款，您可以重新支付"},
      {"a withdrawal refused without them", withdrawal, noPin, true, false, false, "资金未转出，您可以重新提现"},
      {"a withdrawal never 'order paid'", withdrawal, orderPaid, true, true, false, "订单已支付，请勿重复支付"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaymentOutcome outcome = PaymentsInDoubt::outcomeOf(c.payment, c.answer, c.doubted, c.withSecrets);
    EXPECT_EQ(outcome.paid, c.paid);
    EXPECT_EQ(outcome.text, c.text);
  }
  EXPECT_EQ(PaymentNotices::outcomeText(enquiry(), {true, "订单已支付", Value::object()}),
            "支付￥25.00（手机充值，订单号2024050600000001）：交易成功，订单已支付");
  EXPECT_EQ(PaymentNotices::outcomeText(enquiry(), {false, "未扣款，您可以重新支付", Value::object()}),
            "支付￥25.00（手机充值，订单号2024050600000001）：交易失败，未扣款，您可以重新支付");
}

// Under another user's session the bank would answer about that user:
// nothing is sent until the payer signs in, and the user is told so; the
// payer's sign-in settles it, and without a waiter the outcome is told
// with its amount.
TEST_F(PaymentsInDoubtTest, APaymentIsAskedAboutOnlyUnderItsPayersSession) {
  server.control({{"fault", "http500"}, {"count", 1}});
  PaymentsInDoubt::shared()->send(enquiry(), fields(), {});
  env.runUntilIdle();
  ASSERT_EQ(requestsOf("TivoxAcctEnquiry").size(), 1u);

  ModelUserInfo::userDidLogin({{"mobileNo", "13900139000"}, {"token", "x"}, {"userName", "y"}});
  env.runUntilIdle();
  EXPECT_EQ(PaymentsInDoubt::shared()->settle(enquiry().key()), PaymentsInDoubt::Settling::NotThePayer);
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry").size(), 1u) << "nothing under another user's session";
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{
                              "提示: 支付￥25.00（手机充值，订单号2024050600000001）的结果尚未获知，请以付款账户"
                              "138****8000登录，登录后将告知结果"});

  signIn();  // the payer again: the sign-in's notice settles it
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry").size(), 2u);
  EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty());
  EXPECT_EQ(takeAlerts(),
            std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功"});
}

// A request that cannot even be built (here: no key to encrypt the PIN
// with) never leaves the phone: nothing was charged, and that is told as
// its outcome, so that it holds up nothing.
TEST_F(PaymentsInDoubtTest, APaymentThatCouldNotBeSentIsSettledAsNotPaid) {
  Value pin = fields();
  pin["encodetype"] = "bankpassword";
  pin["orderId"] = "2024050600000001";
  std::vector<PaymentOutcome> outcomes;
  PaymentsInDoubt::Waiter waiter;
  waiter.answered = [&outcomes](const PaymentInDoubt&, const PaymentOutcome& outcome, const std::any&) {
    outcomes.push_back(outcome);
    return true;
  };
  PaymentsInDoubt::shared()->send(enquiry(), pin, waiter);
  env.runUntilIdle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].paid);
  EXPECT_EQ(outcomes[0].text, "交易请求未能发出，未扣款");
  EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty());
  EXPECT_TRUE(journalFiles().empty());
  EXPECT_TRUE(requestsOf("TivoxAcctEnquiry").empty());
}

// After a restart a payment goes again with what names it, under its own
// log number (never a fresh one) and without any secret.
TEST_F(PaymentsInDoubtTest, AfterARestartItIsAskedAboutUnderItsOwnNumberWithoutSecrets) {
  server.control({{"fault", "http500"}, {"count", 1}});
  PaymentsInDoubt::shared()->send(enquiry("000777"), fields("000777"), {});
  env.runUntilIdle();
  PaymentsInDoubt::dropShared();

  PaymentsInDoubt::shared()->settleAll();
  env.runUntilIdle();
  const auto sent = requestsOf("TivoxAcctEnquiry");
  ASSERT_EQ(sent.size(), 2u);
  const Value& again = sent[1]["fields"];
  EXPECT_EQ(platform::stringOf(again, "transLogNo"), "000777");
  EXPECT_EQ(platform::stringOf(again, "orderId"), "2024050600000001");
  EXPECT_EQ(platform::stringOf(again, "orderAmt"), "2500");
  for (const char* secret : {"cardInfo", "cardPassword", "password", "mobileMac", "dynamicId", "signPicAscii"})
    EXPECT_FALSE(platform::has(again, secret)) << secret;
  EXPECT_EQ(takeAlerts(),
            std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功"});
  EXPECT_TRUE(journalFiles().empty());
}

// A repeat asks for just what its first sending asked, whether it goes in
// the same run (its request as sent) or after a restart (rebuilt from the
// journal, its secrets left out): what names it, its amount, card and cash
// type with the same values, so that the bank takes it for the same
// request; a field it carries has the first sending's value.
TEST_F(PaymentsInDoubtTest, ARepeatAsksForWhatItsFirstSendingAsked) {
  const std::vector<std::string> secrets = {"cardInfo", "cardPassword", "password", "mobileMac", "dynamicId",
                                            "signPicAscii"};
  const std::vector<std::string> asked = {"mobileNo", "merchantId", "orderId", "transLogNo",
                                          "orderAmt", "cardIdx",    "cardTag", "cashType"};
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after a restart" : "in the same run");
    const std::string logNo = restarted ? "000779" : "000778";
    Value request = fields(logNo);
    request["merchantId"] = "0001000001";
    request["orderId"] = "2024050600000001";
    request["orderAmt"] = "2500";
    request["cardIdx"] = "7";
    request["cardTag"] = "0123";
    request["cashType"] = "1";
    PaymentInDoubt p = PaymentInDoubt::ofRequest(request);
    p.merchantName = "手机充值";
    server.control({{"fault", "http500"}, {"count", 1}});
    PaymentsInDoubt::shared()->send(p, request, {});
    env.runUntilIdle();
    if (restarted) PaymentsInDoubt::dropShared();
    PaymentsInDoubt::shared()->settleAll();
    env.runUntilIdle();
    takeAlerts();

    const auto sent = requestsOf("TivoxAcctEnquiry");
    ASSERT_GE(sent.size(), 2u);
    const Value& first = sent[sent.size() - 2]["fields"];
    const Value& again = sent.back()["fields"];
    EXPECT_EQ(platform::stringOf(first, "transLogNo"), logNo);
    for (const auto& field : asked) {
      ASSERT_TRUE(platform::has(first, field)) << field;
      EXPECT_EQ(platform::stringOf(again, field), platform::stringOf(first, field)) << field;
    }
    for (const auto& [field, value] : again.items()) {
      // Each sending has its own time (and so its own signature).
      if (field == "transDate" || field == "transTime") continue;
      EXPECT_EQ(platform::member(first, field) ? *platform::member(first, field) : Value(), value) << field;
    }
    for (const auto& secret : secrets) EXPECT_EQ(platform::has(again, secret), !restarted) << secret;
  }
}

// A crash between writing down an outcome and telling it: the next launch
// tells it, once, and sends nothing.
TEST_F(PaymentsInDoubtTest, AnOutcomeSettledButNotToldIsToldOnceAtTheNextLaunch) {
  PaymentJournal journal(PaymentJournal::defaultFolder());
  ASSERT_TRUE(journal.add(enquiry(), PaymentOutcome{true, "交易成功", Value::object()}));
  PaymentsInDoubt::dropShared();
  EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty()) << "its outcome is known";
  EXPECT_FALSE(PaymentsInDoubt::shared()->blocking(kMobile, "0001000001", "")) << "nothing waits for it";
  PaymentsInDoubt::shared()->settleAll();
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(),
            std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功"});
  EXPECT_TRUE(journalFiles().empty());
  EXPECT_TRUE(requestsOf("TivoxAcctEnquiry").empty());

  PaymentsInDoubt::dropShared();
  PaymentsInDoubt::shared()->settleAll();
  env.runUntilIdle();
  EXPECT_TRUE(takeAlerts().empty()) << "told once";
}

// An earlier version kept its payments in doubt in the user defaults, with
// their requests (and, then, some secrets). Each is taken into the journal
// by what names it (the payer and the log number from the request where
// the record lacks them), the defaults keep only what could not be taken,
// and that is told.
TEST_F(PaymentsInDoubtTest, PaymentsKeptByAnEarlierVersionAreTakenIntoTheJournal) {
  const Value request = {{"application", "TivoxCardPay"}, {"mobileNo", kMobile},   {"orderId", "11"},
                         {"merchantId", "0001000001"},     {"orderAmt", "2050"},    {"transLogNo", "000031"},
                         {"mobileMac", "135790"}};
  auto without = [](Value v, const char* field) {
    v.erase(field);
    return v;
  };
  const Value record = {{"action", "TivoxCardPay"}, {"payer", kMobile},  {"orderId", "11"},
                        {"merchantId", "0001000001"}, {"merchantName", "手机充值"}, {"amount", 2050},
                        {"transLogNo", "000031"},   {"page", "缴费"},      {"productId", "0000000000"},
                        {"request", request}};
  struct Case {
    const char* name;
    Value stored;
  } cases[] = {
      {"as written", record},
      {"without the payer", without(record, "payer")},
      {"without the request", without(record, "request")},
      {"without the request's log number", [&] {
         Value v = record;
         v["request"].erase("transLogNo");
         return v;
       }()},
      {"without the record's log number", without(record, "transLogNo")},
  };
  // Signed out: nothing is asked, and whom to sign in as is told.
  ModelUserInfo::ClearUserInfoDic();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::UserDefaults::standard()->setObject(PaymentsInDoubt::kLegacyStoredKey,
                                                  Value::array({c.stored, Value("not a payment")}));
    PaymentsInDoubt taken(PaymentJournal::defaultFolder());
    ASSERT_EQ(taken.all().size(), 2u);
    const PaymentInDoubt p = taken.all()[1].action.empty() ? taken.all()[0] : taken.all()[1];
    EXPECT_EQ(p.key(), "TivoxCardPay|13800138000|0001000001|11|000031|");
    EXPECT_EQ(p.amount, 2050);
    EXPECT_TRUE(p.askable());
    const auto files = journalFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->second.find("135790"), std::string::npos) << "the code is not taken";
    EXPECT_EQ(platform::UserDefaults::standard()->objectForKey(PaymentsInDoubt::kLegacyStoredKey),
              Value::array({Value("not a payment")}))
        << "what cannot be taken stays as it was";
    EXPECT_TRUE(PaymentsInDoubt::transLogNumberInDoubt("000031"));

    taken.settleAll();
    // (The alert shown last is on top.)
    EXPECT_EQ(takeAlerts(),
              (std::vector<std::string>{
                  "提示: 支付￥20.50（手机充值，订单号11）的结果尚未获知，请以付款账户138****8000登录，登录后将告知结果",
                  "提示: 一笔支付的记录无法读取，其结果未知。请在交易记录中查看该笔交易，如有疑问请联系客服"}));
    std::filesystem::remove_all(PaymentJournal::defaultFolder());
    platform::UserDefaults::standard()->removeObject(PaymentsInDoubt::kLegacyStoredKey);
  }
}

TEST_F(PaymentsInDoubtTest, TextsNameTheAmountAndTheOutcome) {
  PaymentInDoubt withdrawal;
  withdrawal.action = "TivoxCash";
  withdrawal.payer = kMobile;
  withdrawal.amount = 10000;
  withdrawal.transLogNo = "000009";
  EXPECT_EQ(PaymentNotices::outcomeText(withdrawal, {true, "提现成功", Value::object()}), "提现￥100.00：提现成功");
  EXPECT_EQ(PaymentNotices::outcomeText(withdrawal, {false, "可提现金额不足", Value::object()}),
            "提现￥100.00：提现失败，可提现金额不足");
  EXPECT_EQ(PaymentNotices::outcomeText(enquiry(), {false, "账户余额不足", Value::object()}),
            "支付￥25.00（手机充值，订单号2024050600000001）：交易失败，账户余额不足");
  // What is not known is left out; the merchant named by its number.
  PaymentInDoubt unread = enquiry();
  unread.amount = 0;
  unread.merchantName.clear();
  EXPECT_EQ(PaymentNotices::describe(unread), "支付（商户0001000001，订单号2024050600000001）");
  EXPECT_EQ(PaymentNotices::maskedMobile("13800138000"), "138****8000");
  EXPECT_EQ(PaymentNotices::maskedMobile("abc"), "abc");
}

// Two outcomes known at a launch show one alert over the other, and the
// app ends before the person has closed the one beneath: that outcome is
// told at the next launch, and once its alert is closed, never again.
TEST_F(PaymentsInDoubtTest, AnOutcomeIsToldUntilTheUserHasSeenIt) {
  PaymentJournal journal(PaymentJournal::defaultFolder());
  PaymentInDoubt topUp = enquiry("000011");
  topUp.amount = 1100;
  ASSERT_TRUE(journal.add(enquiry("000010"), PaymentOutcome{true, "交易成功", Value::object()}));
  ASSERT_TRUE(journal.add(topUp, PaymentOutcome{true, "交易成功", Value::object()}));
  launch();
  const auto shown = ui::AlertView::visibleAlerts();
  ASSERT_EQ(shown.size(), 2u);
  const std::string beneath = shown.front()->title() + ": " + shown.front()->message();
  ASSERT_TRUE(shown.back()->tapButton(0));
  env.runUntilIdle();
  EXPECT_EQ(journalFiles().size(), 1u) << "the outcome not seen is kept";

  // The app ends with the alert beneath still up.
  PaymentsInDoubt::dropShared();
  shown.front()->dismissWithClickedButtonIndex(0, false);
  env.runUntilIdle();
  launch();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{beneath});
  EXPECT_TRUE(journalFiles().empty());
  launch();
  EXPECT_TRUE(takeAlerts().empty()) << "seen, never told again";
  EXPECT_TRUE(requestsOf("TivoxAcctEnquiry").empty()) << "outcomes known are not asked about";
}

// One payment's entry under several names (a copy put back by a file
// tool, the name spelt with an escaped letter, which names read back the
// same, or both): one payment, asked about once and told once, and none
// of its files left once it is seen.
TEST_F(PaymentsInDoubtTest, EntriesNamingOnePaymentAreOnePayment) {
  const std::string folder = PaymentJournal::defaultFolder();
  struct Case {
    const char* what;
    bool originalKept;
    bool copied;  // "copy of …", else the name with its first letter escaped
  } cases[] = {
      {"copied", true, true},
      {"renamed with an escaped letter", false, false},
      {"copied with an escaped letter", true, false},
  };
  int number = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string logNo = "0000" + std::to_string(++number);
    loseEnquiry(logNo);
    PaymentsInDoubt::dropShared();
    const std::string name = PaymentJournal::fileName(enquiry(logNo));
    ASSERT_EQ(name.front(), 'T');
    const std::string other = c.copied ? "copy of " + name : "%54" + name.substr(1);
    const auto content = platform::readFile(platform::pathJoin(folder, name));
    ASSERT_TRUE(content);
    ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(folder, other), *content));
    if (!c.originalKept) {
      ASSERT_TRUE(platform::removeItem(platform::pathJoin(folder, name)));
    }

    const std::size_t asked = requestsOf("TivoxAcctEnquiry").size();
    launch();
    EXPECT_EQ(requestsOf("TivoxAcctEnquiry").size(), asked + 1) << "asked about once";
    EXPECT_EQ(takeAlerts(),
              std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功"});
    EXPECT_TRUE(journalFiles().empty());
    launch();
    EXPECT_TRUE(takeAlerts().empty()) << "told once";
    EXPECT_EQ(requestsOf("TivoxAcctEnquiry").size(), asked + 1);
  }
}

// A journal whose folder cannot be read (a file in its place) is told at
// the launch, once in a run; every new payment is held back with a true
// text; and nothing in it is lost: once it can be read again (here in the
// same run, at the next sign-in) its payment is asked about and told.
TEST_F(PaymentsInDoubtTest, AJournalThatCannotBeReadIsToldAndHoldsPaymentsBack) {
  loseEnquiry("000321");
  PaymentsInDoubt::dropShared();
  const std::string folder = PaymentJournal::defaultFolder();
  const std::string aside = folder + ".aside";
  std::filesystem::rename(folder, aside);
  ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));
  const std::size_t asked = requestsOf("TivoxAcctEnquiry").size();

  launch();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"提示: " + PaymentNotices::journalUnreadableText()});
  std::vector<PaymentOutcome> outcomes;
  PaymentsInDoubt::Waiter waiter;
  waiter.answered = [&outcomes](const PaymentInDoubt&, const PaymentOutcome& outcome, const std::any&) {
    outcomes.push_back(outcome);
    return true;
  };
  PaymentsInDoubt::shared()->send(enquiry("000322"), fields("000322"), waiter);
  env.runUntilIdle();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes[0].paid);
  EXPECT_EQ(outcomes[0].text, PaymentNotices::kJournalNotRead);
  signIn();
  env.runUntilIdle();
  EXPECT_TRUE(takeAlerts().empty()) << "told once in a run";
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry").size(), asked) << "nothing sent";
  EXPECT_EQ(platform::readFile(folder), "not a folder") << "what is in its place is left as it is";

  ASSERT_TRUE(platform::removeItem(folder));
  std::filesystem::rename(aside, folder);
  signIn();
  env.runUntilIdle();
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry").size(), asked + 1);
  EXPECT_EQ(takeAlerts(),
            std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功"});
  EXPECT_TRUE(journalFiles().empty());
}

// An outcome of another payer than the one signed in names the payer, as
// the payments still in doubt do.
TEST_F(PaymentsInDoubtTest, AnotherPayersOutcomeNamesThePayer) {
  PaymentInDoubt other = enquiry();
  other.payer = "13900139000";
  other.amount = 4400;
  ASSERT_TRUE(PaymentJournal(PaymentJournal::defaultFolder())
                  .add(other, PaymentOutcome{true, "交易成功", Value::object()}));
  launch();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"交易成功: 付款账户139****9000的支付￥44.00（手机充值，订单号"
                                                   "2024050600000001）：交易成功"});
  EXPECT_TRUE(journalFiles().empty());
}

// An earlier version's record of a payment that a later version's entry
// names too: the entry is kept byte for byte, the record is written beside
// it, and both are the one payment, told once.
TEST_F(PaymentsInDoubtTest, AnEarlierVersionsRecordNeverWritesOverAnEntry) {
  const PaymentInDoubt p = enquiry("000031");
  const std::string body = R"({"action":"TivoxAcctEnquiry","later":true})";
  const std::string later = std::string(PaymentJournal::kHeaderTag) + " " +
                            std::to_string(PaymentJournal::kVersion + 1) + " " +
                            platform::bytes::hexEncode(platform::bytes::sha256(body)) + "\n" + body;
  const std::string path = platform::pathJoin(PaymentJournal::defaultFolder(), PaymentJournal::fileName(p));
  ASSERT_TRUE(platform::createDirectories(PaymentJournal::defaultFolder()));
  ASSERT_TRUE(platform::writeFileAtomically(path, later));
  platform::UserDefaults::standard()->setObject(
      PaymentsInDoubt::kLegacyStoredKey,
      Value::array({{{"action", p.action}, {"payer", p.payer}, {"merchantId", p.merchantId}, {"orderId", p.orderId},
                     {"transLogNo", p.transLogNo}, {"merchantName", p.merchantName}, {"amount", p.amount}}}));

  PaymentsInDoubt::dropShared();
  auto payments = PaymentsInDoubt::shared();
  EXPECT_EQ(platform::readFile(path), later);
  EXPECT_TRUE(platform::UserDefaults::standard()->objectForKey(PaymentsInDoubt::kLegacyStoredKey).is_null());
  ASSERT_EQ(payments->all().size(), 1u);
  EXPECT_TRUE(payments->all()[0].unreadable.empty()) << "the record taken in is read whole";
  EXPECT_EQ(journalFiles().size(), 2u);

  payments->settleAll();
  EXPECT_EQ(takeAlerts(),
            std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功"});
  EXPECT_EQ(requestsOf("TivoxAcctEnquiry").size(), 1u);
  EXPECT_TRUE(journalFiles().empty());
}

// The notice at the launch that an entry cannot be read whole is taken
// away when its outcome is told: the user never reads that the outcome is
// not known after reading the outcome.
TEST_F(PaymentsInDoubtTest, NoNoticeOfADoubtFollowsItsOutcome) {
  loseEnquiry("000555");
  PaymentsInDoubt::dropShared();
  const std::string path =
      platform::pathJoin(PaymentJournal::defaultFolder(), PaymentJournal::fileName(enquiry("000555")));
  ASSERT_TRUE(platform::writeFileAtomically(path, platform::readFile(path)->substr(0, 60)));

  PaymentsInDoubt::shared()->settleAll();
  const auto shown = ui::AlertView::visibleAlerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0]->message().find("一笔支付的记录无法完整读取"), std::string::npos) << shown[0]->message();
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(),
            std::vector<std::string>{"交易成功: 支付（商户0001000001，订单号2024050600000001）：交易成功"});
  EXPECT_TRUE(journalFiles().empty());
}

}  // namespace
