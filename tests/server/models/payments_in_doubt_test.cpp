// Payments in doubt against the stand-in payment server: a payment is
// written to the journal before it goes and stays until its payer has
// seen its outcome; it is asked about again only under its payer's session
// and its own numbering, its secrets are never stored, only an answer
// about the payment settles it, and its outcome is told once, also across
// a crash between settling, telling and seeing.
//
// The bank's answers to a payment are scripted here where the test needs
// a given one (the stand-in server answers with a given body and carries
// nothing out): what each answer means is what is tested. The bank's own
// repeats and enquiries are tested with the server, and the paying screens
// with real payments.
#include "server/models/payments_in_doubt.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
#include "server/shell_services.h"
#include "server/trans_log_number.h"
#include "tests/server/models/model_request_fixture.h"
#include "tests/support/shown_alerts.h"

namespace {

using platform::Value;

constexpr const char* kCharged = "交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功";

class PaymentsInDoubtTest : public ModelRequestTest {
 protected:
  void SetUp() override {
    ModelRequestTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ShellServices hotline;
    hotline.hotline = [] { return std::string("400-820-5566"); };
    installShellServices(hotline);
  }
  void TearDown() override {
    PaymentJournal::setFileGateForTests({});
    ModelRequestTest::TearDown();
  }

  // A card payment of an order.
  static PaymentInDoubt payment(const std::string& logNo = "000123") {
    PaymentInDoubt p;
    p.action = "TivoxCardPay";
    p.payer = kMobile;
    p.orderId = "2024050600000001";
    p.merchantId = "0001000001";
    p.merchantName = "手机充值";
    p.amount = 2500;
    p.transLogNo = logNo;
    return p;
  }
  // Its request, with the secrets a card payment carries.
  static Value request(const std::string& logNo = "000123") {
    return {{"application", "TivoxCardPay"}, {"mobileNo", kMobile},     {"merchantId", "0001000001"},
            {"productId", "0000000000"},    {"orderAmt", "2500"},       {"orderId", "2024050600000001"},
            {"transLogNo", logNo},          {"cardInfo", "FF00ABCD"},   {"cardPassword", "123456"},
            {"obj_loading", "请稍候"}};
  }

  // The request of a payment of `kind`, made from its row: what numbers it,
  // its amount and what else it asks, and what its screen sends besides
  // (kSentBesides, which has an entry for every kind).
  static Value kindRequest(const PayKind& kind, const std::string& logNo) {
    Value r = {{"application", std::string(kind.action)},
               {"mobileNo", kMobile},
               {std::string(kind.amountField), "2500"}};
    for (std::string_view field : kind.numbering) {
      r[std::string(field)] = field == kTransLogNoField    ? logNo
                              : field == kFirstSentAtField ? std::string("20240506100000")
                                                           : std::string("2024050600000001");
    }
    if (kind.merchantId.empty()) {
      r["merchantId"] = "0001000001";
      r["productId"] = "0000000000";
    }
    const std::map<std::string, std::string> askedValues = {{"cardIdx", "7"}, {"cardTag", "0123"}, {"cashType", "1"}};
    for (std::string_view field : kind.asked) {
      const auto value = askedValues.find(std::string(field));
      if (value == askedValues.end()) {
        ADD_FAILURE() << kind.action << " asks " << field << ", which the test does not fill";
        continue;
      }
      r[std::string(field)] = value->second;
    }
    const std::map<std::string_view, Value> sentBesides = {
        {"TivoxCardPay", {{"cardInfo", "FF00ABCD"}, {"cardPassword", "123456"}}},
        {"TivoxAcctPay", {{"password", "abc123"}, {"mobileMac", "246810"}, {"acctType", "00"}}},
        {"HXNoCardPay", {{"cardInfo", "00A1B2"}, {"appUser", "orin"}}},
        {"TivoxAlipay1", {{"dynamicId", "28763443825664394"}, {"price", "25"}}},
        {"TivoxCash", {{"password", "abc123"}, {"mobileMac", "246810"}}},
    };
    const auto besides = sentBesides.find(kind.action);
    if (besides == sentBesides.end()) {
      ADD_FAILURE() << "a kind the test does not know: " << kind.action;
    } else {
      for (const auto& [k, v] : besides->second.items()) r[k] = v;
    }
    return r;
  }
  // The bank's answer to a payment of `kind`: its code (none: no code at
  // all), its words and more of its fields.
  static std::string kindAnswer(const PayKind& kind, const std::optional<std::string>& code,
                                const std::string& desc = "", const std::string& more = "") {
    return "<RLPay application=\"" + std::string(kind.action) + ".Rsp\">" +
           (code ? "<respCode>" + *code + "</respCode>" : std::string()) + "<respDesc>" + desc + "</respDesc>" +
           more + "</RLPay>";
  }
  // Its accepted answer, with what it moved.
  static std::string kindCharged(const PayKind& kind) {
    const std::string amount(kind.amountField);
    return kindAnswer(kind, "0000", "交易成功", "<" + amount + ">2500</" + amount + ">");
  }
  // The bank's answers to the next requests of the kind, one after another.
  void kindAnswersInTurn(const PayKind& kind, const std::vector<std::string>& bodies) {
    ASSERT_TRUE(platform::boolOf(
        server.control({{"fault", "raw"}, {"bodies", bodies}, {"action", std::string(kind.action)}}), "ok"));
  }
  // A payment of `kind` whose answer is lost, left in the journal; what
  // the user was told of that is taken away.
  PaymentInDoubt loseKindPayment(const PayKind& kind, const std::string& logNo) {
    const Value request = kindRequest(kind, logNo);
    const PaymentInDoubt p = PaymentInDoubt::ofRequest(request);
    server.control({{"fault", "http500"}, {"count", 1}});
    PaymentsInDoubt::shared()->send(p, request, {});
    env.runUntilIdle();
    takeAlerts();
    return p;
  }
  // The fields of every request of the action the server was sent.
  std::vector<Value> requestsOf(std::string_view action) {
    std::vector<Value> out;
    for (const auto& entry : serverLog()) {
      if (platform::stringOf(entry, "action") == action) out.push_back(entry["fields"]);
    }
    return out;
  }

  // The bank's answer to a card payment.
  static std::string answer(const std::string& code, const std::string& desc = "", const std::string& more = "") {
    return R"(<RLPay application="TivoxCardPay.Rsp"><respCode>)" + code + "</respCode><respDesc>" + desc +
           "</respDesc>" + more + "</RLPay>";
  }
  static std::string charged() { return answer("0000", "交易成功", "<orderAmt>2500</orderAmt>"); }
  // The bank's answers to the next card payments, one after another.
  void bankAnswersInTurn(const std::vector<std::string>& bodies) {
    ASSERT_TRUE(platform::boolOf(
        server.control({{"fault", "raw"}, {"bodies", bodies}, {"action", "TivoxCardPay"}}), "ok"));
  }
  void bankAnswers(const std::string& code, const std::string& desc = "") { bankAnswersInTurn({answer(code, desc)}); }
  void bankCharged(int count = 1) { bankAnswersInTurn(std::vector<std::string>(count, charged())); }

  // A waiter that writes down what it heard, as a paying screen on top
  // shows it (and the user sees it there at once).
  PaymentsInDoubt::Waiter recording() {
    PaymentsInDoubt::Waiter w;
    w.answered = [this](const PaymentInDoubt&, const PaymentOutcome& outcome, const std::any&,
                        PaymentsInDoubt::Seen seen) {
      heard.push_back(std::string(outcome.paid ? "paid: " : "refused: ") + outcome.text);
      seen();
      return true;
    };
    w.doubted = [this](const PaymentInDoubt&, PaymentDoubt why, const Value*) {
      heard.push_back("doubted " + std::to_string(static_cast<int>(why)));
    };
    return w;
  }

  // The fields of every card payment the server was sent.
  std::vector<Value> cardPayments() {
    std::vector<Value> out;
    for (const auto& entry : serverLog()) {
      if (platform::stringOf(entry, "action") == "TivoxCardPay") out.push_back(entry["fields"]);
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
  static std::string entryPath(const PaymentInDoubt& p) {
    return platform::pathJoin(PaymentJournal::defaultFolder(), PaymentJournal::fileName(p));
  }

  std::vector<std::string> takeAlerts() { return takeShownAlerts(env); }

  // A payment whose answer is lost, left in the journal.
  void losePayment(const std::string& logNo = "000123") {
    server.control({{"fault", "http500"}, {"count", 1}});
    PaymentsInDoubt::shared()->send(payment(logNo), request(logNo), {});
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
  EXPECT_EQ(payments->send(payment(), request(), recording()), PaymentsInDoubt::Sending::Sent);
  // Written before any answer could come.
  auto files = journalFiles();
  ASSERT_EQ(files.size(), 1u);
  env.runUntilIdle();
  EXPECT_EQ(heard, std::vector<std::string>{"doubted 1"}) << "no answer to read";

  // Only what names the payment and what the user is told of it.
  files = journalFiles();
  const auto& [name, content] = *files.begin();
  EXPECT_EQ(name, "TivoxCardPay_13800138000_0001000001_2024050600000001_000123_.payment");
  for (const char* secret : {"FF00ABCD", "123456\"", "请稍候"})
    EXPECT_EQ(content.find(secret), std::string::npos) << secret << " in " << content;
  auto entry = PaymentJournal::read(name, content);
  EXPECT_TRUE(entry.payment.unreadable.empty()) << entry.payment.unreadable;
  EXPECT_EQ(entry.payment.key(), payment().key());
  EXPECT_EQ(entry.payment.amount, 2500);
  EXPECT_EQ(entry.payment.merchantName, "手机充值");

  // Another run of the app finds it.
  PaymentsInDoubt reopened;
  ASSERT_EQ(reopened.all().size(), 1u);
  EXPECT_EQ(reopened.all()[0].key(), payment().key());
  EXPECT_TRUE(reopened.ofOrder("2024050600000001"));
  EXPECT_TRUE(reopened.blocking(kMobile, "0001000001", "2024050700000009")) << "the same payer and merchant";
  EXPECT_FALSE(reopened.blocking("13900139000", "0001000001", "2024050700000009")) << "another payer's";
  EXPECT_FALSE(reopened.blocking(kMobile, "0009000001", "")) << "another merchant";

  // The same request again, in this run with its secrets: settled, told,
  // and gone.
  bankCharged();
  EXPECT_EQ(payments->settle(payment().key()), PaymentsInDoubt::Settling::Sent);
  EXPECT_EQ(payments->settle(payment().key()), PaymentsInDoubt::Settling::Asking);
  env.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{"doubted 1", "paid: 交易成功"}));
  EXPECT_TRUE(payments->all().empty());
  EXPECT_TRUE(journalFiles().empty());
  EXPECT_EQ(payments->settle(payment().key()), PaymentsInDoubt::Settling::Unknown);
  const auto sent = cardPayments();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(platform::stringOf(sent[1], "transLogNo"), "000123");
  EXPECT_TRUE(platform::has(sent[1], "cardInfo")) << "as it was sent";
  EXPECT_FALSE(platform::has(sent[1], "enquiry")) << "a repeat the bank may carry out if it never had it";
}

// What each answer of the bank to a request of a payment means, decided in
// one place for every kind: only an answer about the payment (its first
// answer, or the bank's word that it never received it) settles it; a
// refusal of the request leaves it in doubt, but on its only sending,
// where a refusal of the request's form means nothing was charged.
TEST_F(PaymentsInDoubtTest, WhatEachAnswerOfTheBankMeans) {
  auto answer = [](const char* code, const char* desc = "", const char* action = "TivoxCardPay") {
    return Value{{"application", action}, {"respCode", code}, {"respDesc", desc}};
  };
  auto withField = [](Value answer, const char* field, const char* value) {
    answer[field] = value;
    return answer;
  };
  using Meaning = std::variant<PaymentOutcome, PaymentDoubt>;
  struct Expected {
    std::optional<bool> paid;  // nothing: in doubt
    std::string text;
    PaymentDoubt doubt = PaymentDoubt::Transport;
  };
  auto outcome = [](bool paid, std::string text) { return Expected{paid, std::move(text)}; };
  auto doubt = [](PaymentDoubt why) { return Expected{std::nullopt, "", why}; };
  struct Case {
    const char* name;
    std::optional<Value> answer;
    bool firstSending;
    Expected expected;
  } cases[] = {
      {"nothing read", std::nullopt, false, doubt(PaymentDoubt::Unreadable)},
      {"another action's answer", answer("0000", "", "TivoxAcctPay"), false, doubt(PaymentDoubt::Unreadable)},
      {"accepted", answer("0000", "交易成功"), false, outcome(true, "交易成功")},
      {"refused by the bank", answer("0051", "账户余额不足"), false, outcome(false, "账户余额不足")},
      {"a field refused", answer("0005", "手机号码与登录用户不符"), false, outcome(false, "手机号码与登录用户不符")},
      {"never received", answer("0090", "银行未收到该笔交易"), false, outcome(false, "未扣款，您可以重新支付")},
      {"its order paid, after a doubt", answer("0012", "订单已支付"), false, outcome(true, "订单已支付")},
      {"its order paid, on its only sending", answer("0012", "订单已支付，请勿重复支付"), true,
       outcome(false, "订单已支付，请勿重复支付")},
      {"no session", answer("0001"), false, doubt(PaymentDoubt::SignIn)},
      {"the session over", answer("0002", "登录已失效，请重新登录"), true, doubt(PaymentDoubt::SignIn)},
      {"a repeat unlike its first sending", answer("0091"), false, doubt(PaymentDoubt::Differs)},
      {"the phone's clock", answer("0092"), true, doubt(PaymentDoubt::Unexamined)},
      {"a request seen before, even on its only sending", answer("0093"), true, doubt(PaymentDoubt::Refused)},
      {"the signature, on a repeat", answer("0096", "签名校验失败"), false, doubt(PaymentDoubt::Refused)},
      {"the signature, on its only sending", answer("0096", "签名校验失败"), true, outcome(false, "签名校验失败")},
      {"a request it cannot read, on a repeat", answer("0097", "报文格式错误"), false, doubt(PaymentDoubt::Refused)},
      {"an action it does not know, on a repeat", answer("0098", "不支持的交易"), false,
       doubt(PaymentDoubt::Refused)},
      {"an action it does not know, on its only sending", answer("0098", "不支持的交易"), true,
       outcome(false, "不支持的交易")},
      // Codes are read without the blanks around them.
      {"accepted, a blank after its code", answer("0000 ", "交易成功"), false, outcome(true, "交易成功")},
      {"refused, blanks around its code", answer(" 0051\n", "账户余额不足"), true, outcome(false, "账户余额不足")},
      // An answer that says nothing of the payment, on any sending.
      {"no code", Value{{"application", "TivoxCardPay"}, {"respDesc", "交易失败"}}, true, doubt(PaymentDoubt::Silent)},
      {"an empty code", answer("", "系统繁忙，请稍后再试"), false, doubt(PaymentDoubt::Silent)},
      {"a code of blanks", answer("  ", "交易失败"), true, doubt(PaymentDoubt::Silent)},
      {"a code the bank never gives", answer("0042", "处理中"), true, doubt(PaymentDoubt::Silent)},
      {"a refusal naming another order", withField(answer("0051", "账户余额不足"), "orderId", "2024050600000002"), false,
       doubt(PaymentDoubt::Silent)},
      {"a refusal naming another log number", withField(answer("0051", "账户余额不足"), "transLogNo", "000124"), true,
       doubt(PaymentDoubt::Silent)},
      {"a success naming another log number", withField(answer("0000", "交易成功"), "transLogNo", "000124"), false,
       doubt(PaymentDoubt::Silent)},
      {"a success naming its own order and log number",
       withField(withField(answer("0000", "交易成功"), "orderId", "2024050600000001"), "transLogNo", " 000123"), false,
       outcome(true, "交易成功")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Meaning meaning = PaymentsInDoubt::meaningOf(payment(), c.answer, c.firstSending);
    if (c.expected.paid) {
      const auto* told = std::get_if<PaymentOutcome>(&meaning);
      ASSERT_TRUE(told);
      EXPECT_EQ(told->paid, *c.expected.paid);
      EXPECT_EQ(told->text, c.expected.text);
    } else {
      const auto* why = std::get_if<PaymentDoubt>(&meaning);
      ASSERT_TRUE(why);
      EXPECT_EQ(*why, c.expected.doubt);
    }
  }
  // A withdrawal the bank never received moved nothing; it has no order
  // that another payment could have paid.
  PaymentInDoubt cash;
  cash.action = "TivoxCash";
  const auto never = std::get<PaymentOutcome>(PaymentsInDoubt::meaningOf(cash, answer("0090", "", "TivoxCash"), false));
  EXPECT_EQ(never.text, "资金未转出，您可以重新提现");
  EXPECT_FALSE(std::get<PaymentOutcome>(PaymentsInDoubt::meaningOf(cash, answer("0012", "", "TivoxCash"), false)).paid);
  // A withdrawal is told apart by its first sending: a refusal of another
  // one says nothing of it.
  cash.transLogNo = "000009";
  cash.firstSentAt = "20240506100000";
  EXPECT_EQ(std::get<PaymentDoubt>(PaymentsInDoubt::meaningOf(
                cash, withField(answer("0051", "可提现余额不足", "TivoxCash"), "firstSentAt", "20240506100001"), false)),
            PaymentDoubt::Silent);
}

// A charged payment of every kind whose answer was lost, and the bank's
// answers to its repeat, in the run that sent it (its screen waits) and at
// the next launch: an answer about the payment tells its outcome once; a
// refusal of the request leaves it in doubt, told as such where the user
// must know, and the next repeat's answer then tells it. Never that
// nothing moved but where the bank said it never received it.
TEST_F(PaymentsInDoubtTest, TheBanksAnswersToARepeatOfEveryKindInTheSendingRunAndAtTheLaunch) {
  enum class Then { Charged, Refused, NeverReceived, InDoubt };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> answers;  // code and text, to the repeat and after
    Then then;
    std::string said;  // the refusal's text, or what the notice of the doubt says
    PaymentDoubt doubt = PaymentDoubt::Transport;
  } cases[] = {
      {"its first answer", {{"0000", "交易成功"}}, Then::Charged, ""},
      {"its first answer, a refusal", {{"0051", "账户余额不足"}}, Then::Refused, "账户余额不足"},
      {"never received", {{"0090", "银行未收到该笔交易"}}, Then::NeverReceived, ""},
      {"unlike its first sending, then its first answer by its numbering",
       {{"0091", "重复交易的内容与原交易不符"}, {"0000", "交易成功"}}, Then::Charged, ""},
      {"the signature refused", {{"0096", "签名校验失败"}}, Then::InDoubt, "银行未受理本次查询（签名校验失败）",
       PaymentDoubt::Refused},
      {"an action it does not know", {{"0098", "不支持的交易"}}, Then::InDoubt, "银行未受理本次查询（不支持的交易）",
       PaymentDoubt::Refused},
      {"a request it cannot read", {{"0097", "报文格式错误"}}, Then::InDoubt, "银行未受理本次查询（报文格式错误）",
       PaymentDoubt::Refused},
      {"the session over", {{"0002", "登录已失效，请重新登录"}}, Then::InDoubt, "请以付款账户138****8000重新登录",
       PaymentDoubt::SignIn},
  };
  int number = 200;
  for (const PayKind& row : payKinds()) {
    auto answersInTurn = [&](const std::vector<std::pair<std::string, std::string>>& answers) {
      std::vector<std::string> bodies;
      for (const auto& [code, desc] : answers)
        bodies.push_back(code == "0000" ? kindCharged(row) : kindAnswer(row, code, desc));
      kindAnswersInTurn(row, bodies);
    };
    const std::string paidTitle(row.paidTitle);
    const std::string refusedTitle(row.refusedTitle);
    const std::string nothingMoved(row.nothingMoved);
    for (const bool atLaunch : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(row.action) + ": " + c.name + (atLaunch ? ", at the launch" : ", in the sending run"));
        const std::string logNo = "000" + std::to_string(++number);
        const Value request = kindRequest(row, logNo);
        const PaymentInDoubt p = PaymentInDoubt::ofRequest(request);
        heard.clear();
        server.control({{"fault", "http500"}, {"count", 1}});
        PaymentsInDoubt::shared()->send(p, request, atLaunch ? PaymentsInDoubt::Waiter{} : recording());
        env.runUntilIdle();
        heard.clear();
        answersInTurn(c.answers);
        if (atLaunch) {
          launch();
        } else {
          ASSERT_EQ(PaymentsInDoubt::shared()->settle(p.key()), PaymentsInDoubt::Settling::Sent);
          env.runUntilIdle();
        }
        // In the sending run the screen shows the outcome; at the launch an
        // alert names the amount.
        std::vector<std::string> read = takeAlerts();
        for (const auto& h : heard) read.push_back(h);
        const std::string refusal = c.then == Then::NeverReceived ? nothingMoved : c.said;
        switch (c.then) {
          case Then::Charged:
            ASSERT_EQ(read.size(), 1u) << ::testing::PrintToString(read);
            if (atLaunch) {
              EXPECT_TRUE(read[0].starts_with(paidTitle + ": ")) << read[0];
              EXPECT_NE(read[0].find("￥25.00"), std::string::npos) << read[0];
            } else {
              EXPECT_EQ(read[0], "paid: 交易成功");
            }
            break;
          case Then::Refused:
          case Then::NeverReceived:
            ASSERT_EQ(read.size(), 1u) << ::testing::PrintToString(read);
            if (atLaunch) {
              EXPECT_TRUE(read[0].starts_with(refusedTitle + ": ")) << read[0];
              EXPECT_TRUE(read[0].ends_with("：" + refusedTitle + "，" + refusal)) << read[0];
            } else {
              EXPECT_EQ(read[0], "refused: " + refusal);
            }
            break;
          case Then::InDoubt: {
            EXPECT_TRUE(PaymentsInDoubt::shared()->find(p.key())) << "still in doubt";
            EXPECT_TRUE(platform::fileExists(entryPath(p)));
            if (atLaunch) {
              ASSERT_EQ(read.size(), 1u) << ::testing::PrintToString(read);
              EXPECT_NE(read[0].find("的结果尚未获知"), std::string::npos) << read[0];
              EXPECT_NE(read[0].find(c.said), std::string::npos) << read[0];
            } else {
              EXPECT_EQ(read, std::vector<std::string>{"doubted " + std::to_string(static_cast<int>(c.doubt))});
            }
            // The next answer about it tells it, once.
            heard.clear();
            answersInTurn({{"0000", "交易成功"}});
            if (c.doubt == PaymentDoubt::SignIn) {
              signIn();  // the sign-in asks again
              env.runUntilIdle();
            } else if (atLaunch) {
              launch();
            } else {
              PaymentsInDoubt::shared()->settle(p.key());
              env.runUntilIdle();
            }
            std::vector<std::string> then = takeAlerts();
            for (const auto& h : heard) then.push_back(h);
            ASSERT_EQ(then.size(), 1u) << ::testing::PrintToString(then);
            EXPECT_TRUE(atLaunch ? then[0].starts_with(paidTitle + ": ") : then[0] == "paid: 交易成功") << then[0];
            break;
          }
        }
        if (c.then != Then::NeverReceived) {
          for (const auto& r : read) EXPECT_EQ(r.find(nothingMoved), std::string::npos) << r;
        }
        EXPECT_FALSE(PaymentsInDoubt::shared()->find(p.key()));
        EXPECT_FALSE(platform::fileExists(entryPath(p)));
        launch();
        EXPECT_TRUE(takeAlerts().empty()) << "told once";
      }
    }
  }
}

// An answer that says nothing of the payment (no code, an empty one or one
// the bank never gives, or one naming another payment) settles nothing,
// for every kind, on its first sending, on a repeat in the run and on the
// launch's enquiry: the payment is asked for by its numbering at once, and
// its own answer tells it, once; a charged payment is never told failed.
// Where the bank's answers to that enquiry say nothing either, it is kept
// in doubt and the user is told whom to ask, never that it failed.
TEST_F(PaymentsInDoubtTest, AnAnswerThatSaysNothingOfThePaymentSettlesNothing) {
  enum class Sending { First, RepeatInTheRun, LaunchEnquiry };
  struct Case {
    const char* name;
    std::function<std::string(const PayKind&)> says;
    // Its own answer, asked by its numbering: accepted, or a refusal.
    bool ownPaid = true;
  } cases[] = {
      {"no code", [](const PayKind& k) { return kindAnswer(k, std::nullopt, "交易失败"); }},
      {"an empty code", [](const PayKind& k) { return kindAnswer(k, "", "系统繁忙，请稍后再试"); }},
      {"a code the bank never gives", [](const PayKind& k) { return kindAnswer(k, "0042", "处理中"); }},
      {"a refusal naming another order",
       [](const PayKind& k) { return kindAnswer(k, "0051", "账户余额不足", "<orderId>2024050600000002</orderId>"); }},
      {"a refusal naming another log number",
       [](const PayKind& k) { return kindAnswer(k, "0051", "账户余额不足", "<transLogNo>999999</transLogNo>"); }},
      {"a refusal naming another first sending",
       [](const PayKind& k) { return kindAnswer(k, "0051", "账户余额不足", "<firstSentAt>20990101000000</firstSentAt>"); }},
      {"a success naming another log number",
       [](const PayKind& k) { return kindAnswer(k, "0000", "交易成功", "<transLogNo>999999</transLogNo>"); }, false},
  };
  int number = 300;
  for (const PayKind& kind : payKinds()) {
    const std::string paidTitle(kind.paidTitle);
    const std::string refusedTitle(kind.refusedTitle);
    for (const Sending sending : {Sending::First, Sending::RepeatInTheRun, Sending::LaunchEnquiry}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(kind.action) + ": " + c.name + ", sending " + std::to_string(static_cast<int>(sending)));
        const std::string logNo = "000" + std::to_string(++number);
        const Value request = kindRequest(kind, logNo);
        const PaymentInDoubt p = PaymentInDoubt::ofRequest(request);
        heard.clear();
        const std::string own = c.ownPaid ? kindCharged(kind) : kindAnswer(kind, "0051", "账户余额不足");
        if (sending == Sending::First) {
          kindAnswersInTurn(kind, {c.says(kind), own});
          PaymentsInDoubt::shared()->send(p, request, recording());
        } else {
          loseKindPayment(kind, logNo);
          kindAnswersInTurn(kind, {c.says(kind), own});
          if (sending == Sending::LaunchEnquiry) {
            launch();
          } else {
            ASSERT_EQ(PaymentsInDoubt::shared()->settle(p.key(), nullptr, recording()),
                      PaymentsInDoubt::Settling::Sent);
          }
        }
        env.runUntilIdle();
        // Asked by its numbering alone, after the answer that said nothing.
        const auto sent = requestsOf(kind.action);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(platform::stringOf(sent.back(), "enquiry"), "1");
        EXPECT_FALSE(platform::has(sent.back(), kind.amountField)) << "by its numbering alone";
        EXPECT_EQ(platform::stringOf(sent.back(), "transLogNo"), logNo);

        std::vector<std::string> read = takeAlerts();
        for (const auto& h : heard) read.push_back(h);
        ASSERT_EQ(read.size(), 1u) << "its own answer, told once: " << ::testing::PrintToString(read);
        if (sending == Sending::LaunchEnquiry) {
          EXPECT_TRUE(read[0].starts_with((c.ownPaid ? paidTitle : refusedTitle) + ": ")) << read[0];
          // The amount is the bank's: its refusal, to an enquiry that
          // carried no amount, confirms none.
          EXPECT_EQ(read[0].find("￥25.00") != std::string::npos, c.ownPaid) << read[0];
        } else {
          EXPECT_EQ(read[0], c.ownPaid ? "paid: 交易成功" : "refused: 账户余额不足");
        }
        if (c.ownPaid) {
          EXPECT_EQ(read[0].find(refusedTitle), std::string::npos) << read[0];
        }
        EXPECT_FALSE(PaymentsInDoubt::shared()->find(p.key()));
        EXPECT_FALSE(platform::fileExists(entryPath(p)));
        launch();
        EXPECT_TRUE(takeAlerts().empty()) << "told once";
      }
    }
  }
}

// A payment whose answers say nothing of it even when it is asked by its
// numbering is kept in doubt, marked as one only the bank can tell of:
// the user reads what numbers it and the hotline, never that it failed;
// it holds back its own order but not its service; the next answer about
// it, at the next chance, tells it once.
TEST_F(PaymentsInDoubtTest, APaymentTheBanksAnswersNeverSpeakOfIsReferredNotFailed) {
  int number = 400;
  for (const PayKind& kind : payKinds()) {
    for (const bool atLaunch : {false, true}) {
      SCOPED_TRACE(std::string(kind.action) + (atLaunch ? ", at the launch" : ", in the sending run"));
      const std::string logNo = "000" + std::to_string(++number);
      const PaymentInDoubt p = loseKindPayment(kind, logNo);
      const std::string silent = kindAnswer(kind, std::nullopt, "交易失败");
      kindAnswersInTurn(kind, {silent, silent});
      if (atLaunch) {
        launch();
      } else {
        ASSERT_EQ(PaymentsInDoubt::shared()->settle(p.key()), PaymentsInDoubt::Settling::Sent);
        env.runUntilIdle();
      }
      const auto told = takeAlerts();
      ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
      const std::string what(kind.what);
      EXPECT_TRUE(told[0].starts_with("提示: 一笔" + what + "（")) << told[0];
      EXPECT_NE(told[0].find("交易流水号" + logNo), std::string::npos) << told[0];
      EXPECT_NE(told[0].find("的结果无法查询获知：银行的答复未说明该笔" + what + "的结果。请致电客服400-820-5566"),
                std::string::npos)
          << told[0];
      EXPECT_EQ(told[0].find(std::string(kind.refusedTitle)), std::string::npos) << told[0];
      auto payments = PaymentsInDoubt::shared();
      EXPECT_TRUE(payments->find(p.key())) << "still in doubt";
      EXPECT_TRUE(platform::fileExists(entryPath(p)));
      const auto entry = PaymentJournal::read(PaymentJournal::fileName(p), platform::readFile(entryPath(p)));
      EXPECT_TRUE(entry.payment.referred) << "kept as one only the bank can tell of";
      EXPECT_FALSE(payments->blocking(kMobile, p.merchantId, "2024050700000009")) << "holds its service no more";
      if (!p.orderId.empty()) {
        EXPECT_TRUE(payments->ofOrder(p.orderId)) << "its own order still waits";
      }

      // The next answer about it tells it, once.
      kindAnswersInTurn(kind, {kindCharged(kind)});
      launch();
      const auto then = takeAlerts();
      ASSERT_EQ(then.size(), 1u) << ::testing::PrintToString(then);
      EXPECT_TRUE(then[0].starts_with(std::string(kind.paidTitle) + ": ")) << then[0];
      EXPECT_FALSE(platform::fileExists(entryPath(p)));
      launch();
      EXPECT_TRUE(takeAlerts().empty()) << "told once";
    }
  }
}

// Every doubt has its row in the one table of what a doubt tells, and a
// notice says something of the payment.
TEST_F(PaymentsInDoubtTest, EveryDoubtSaysWhatTheUserIsTold) {
  for (int value = 0; value <= static_cast<int>(PaymentDoubt::Unanswered); ++value) {
    const auto why = static_cast<PaymentDoubt>(value);
    SCOPED_TRACE(value);
    const DoubtTelling& telling = PaymentNotices::telling(why);
    EXPECT_EQ(telling.doubt, why);
    if (telling.told == DoubtTold::OnTheScreen) {
      EXPECT_NE(telling.screenText, nullptr);
    }
    if (telling.told == DoubtTold::Notice) {
      EXPECT_NE(PaymentNotices::unknownText(payment(), why).find("订单号2024050600000001"), std::string::npos);
    }
  }
}

// A repeat goes under the payment's own numbering with just what its
// first sending asked: in the same run its request as sent; after a
// restart what the journal kept, without a secret, as an enquiry (the bank
// answers it or says it never had it, and never carries it out).
TEST_F(PaymentsInDoubtTest, ARepeatAsksForWhatItsFirstSendingAskedAndAfterARestartOnlyAsks) {
  Value cash = {{"application", "TivoxCash"}, {"mobileNo", kMobile},   {"cardIdx", "7"},
                {"cardTag", "0123"},          {"cashType", "1"},        {"cashAmt", "10000"},
                {"transLogNo", "000601"},     {"firstSentAt", "20240506100000"},
                {"password", "abc123"},       {"mobileMac", "246810"}};
  struct Case {
    const char* what;
    Value request;
    std::vector<std::string> kept;
    std::vector<std::string> secrets;
  } cases[] = {
      {"a card payment", request("000600"),
       {"application", "mobileNo", "merchantId", "orderId", "transLogNo", "orderAmt"},
       {"cardInfo", "cardPassword"}},
      {"a withdrawal", cash,
       {"application", "mobileNo", "transLogNo", "firstSentAt", "cashAmt", "cardIdx", "cardTag", "cashType"},
       {"password", "mobileMac"}},
  };
  for (const auto& c : cases) {
    for (const bool restarted : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (restarted ? ", after a restart" : ", in the same run"));
      const PaymentInDoubt p = PaymentInDoubt::ofRequest(c.request);
      const std::string action = p.action;
      server.control({{"fault", "http500"}, {"count", 1}});
      PaymentsInDoubt::shared()->send(p, c.request, {});
      env.runUntilIdle();
      if (restarted) PaymentsInDoubt::dropShared();
      ASSERT_EQ(PaymentsInDoubt::shared()->settle(p.key()), PaymentsInDoubt::Settling::Sent);
      env.runUntilIdle();
      takeAlerts();

      std::vector<Value> sent;
      for (const auto& entry : serverLog()) {
        if (platform::stringOf(entry, "action") == action) sent.push_back(entry["fields"]);
      }
      ASSERT_GE(sent.size(), 2u);
      const Value& first = sent[sent.size() - 2];
      const Value& again = sent.back();
      for (const auto& field : c.kept) EXPECT_EQ(platform::stringOf(again, field), platform::stringOf(first, field)) << field;
      for (const auto& secret : c.secrets) EXPECT_EQ(platform::has(again, secret), !restarted) << secret;
      EXPECT_EQ(platform::stringOf(again, "enquiry"), restarted ? "1" : "") << "only after a restart an enquiry";
      if (restarted) {
        for (const auto& [field, value] : again.items()) {
          if (field == "transDate" || field == "transTime" || field == "enquiry") continue;
          EXPECT_NE(std::find(c.kept.begin(), c.kept.end(), field), c.kept.end()) << field << " is not what it kept";
        }
      }
      launch();
      takeAlerts();
    }
  }
}

// A payment whose kept details are not what its request asked (an entry
// of an earlier version, or damaged but whole: 16.50 kept where 25.00 was
// charged) is refused as unlike its first sending, then asked for by its
// numbering alone, and told with what the bank says it was, within the
// launch; it holds nothing afterwards. Where not even that settles it, the
// user reads what numbers it and how to reach the bank, and it holds no
// other payment back while it is still asked about.
TEST_F(PaymentsInDoubtTest, AnEntryUnlikeItsFirstSendingIsAskedByItsNumberingAndToldWithinALaunch) {
  struct Case {
    const char* what;
    std::int64_t amount;     // kept
    std::string merchantId;  // kept
    bool bankCanTell;
  } cases[] = {
      {"another amount, told by its numbering", 1650, "0001000001", true},
      {"another merchant, told by its numbering", 2500, "0001000009", true},
      {"another amount, not even by its numbering", 1650, "0001000001", false},
  };
  int number = 700;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string logNo = "000" + std::to_string(++number);
    losePayment(logNo);
    PaymentsInDoubt::dropShared();
    PaymentInDoubt kept = payment(logNo);
    kept.amount = c.amount;
    kept.merchantId = c.merchantId;
    kept.merchantName = "某服务";
    // Rewritten whole, under the entry's own name.
    const std::string path = entryPath(payment(logNo));
    ASSERT_TRUE(platform::writeFileAtomically(path, PaymentJournal::contentOf(kept, std::nullopt)));

    const std::string differs = answer("0091", "重复交易的内容与原交易不符，请核对后重新发起交易");
    bankAnswersInTurn({differs, c.bankCanTell ? charged() : differs});
    auto payments = PaymentsInDoubt::shared();
    payments->settleAll();
    env.runUntilIdle();
    const auto sent = cardPayments();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(platform::stringOf(sent[sent.size() - 2], "merchantId"), c.merchantId) << "the repeat as kept";
    const Value& enquiry = sent.back();
    EXPECT_EQ(platform::stringOf(enquiry, "enquiry"), "1");
    EXPECT_EQ(platform::stringOf(enquiry, "transLogNo"), logNo);
    EXPECT_EQ(platform::stringOf(enquiry, "orderId"), "2024050600000001");
    for (const char* compared : {"orderAmt", "merchantId", "mobileNo", "cardInfo"})
      EXPECT_FALSE(platform::has(enquiry, compared)) << compared << ": by its numbering alone";
    const auto told = takeAlerts();
    if (c.bankCanTell) {
      EXPECT_EQ(told, std::vector<std::string>{"交易成功: 支付￥25.00（某服务，订单号2024050600000001）：交易成功"})
          << "what the bank says it was";
      EXPECT_FALSE(platform::fileExists(path));
      EXPECT_FALSE(payments->blocking(kMobile, c.merchantId, "2024050700000009")) << "holds nothing";
    } else {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0], "提示: 一笔支付（订单号2024050600000001，交易流水号" + logNo +
                             "）的结果无法查询获知：手机上的记录与银行的交易不符。请致电客服400-820-5566，"
                             "凭以上信息查询该笔支付是否成功；在此之前您可以继续其他支付");
      EXPECT_FALSE(payments->blocking(kMobile, "0001000001", "2024050700000009")) << "holds nothing back";
      EXPECT_TRUE(payments->ofOrder("2024050600000001")) << "its own order still waits";
      const auto entry = PaymentJournal::read(PaymentJournal::fileName(kept), platform::readFile(path));
      EXPECT_TRUE(entry.payment.referred) << "kept, and asked about again";
      std::filesystem::remove(path);
    }
    launch();
    takeAlerts();
  }
}

// The amount told is one the bank confirmed: its answer's, or the one its
// request carried and the bank compared. An entry unlike its first
// sending (10.00 kept where 25.00 was sent) is asked by its numbering
// alone; an answer that then carries no amount is told without one, for
// every kind.
TEST_F(PaymentsInDoubtTest, AnAmountTheBankDidNotConfirmIsNeverTold) {
  int number = 500;
  for (const PayKind& kind : payKinds()) {
    for (const bool answerCarriesIt : {true, false}) {
      SCOPED_TRACE(std::string(kind.action) + (answerCarriesIt ? ", the answer says what moved" : ", it does not"));
      const std::string logNo = "000" + std::to_string(++number);
      const PaymentInDoubt p = loseKindPayment(kind, logNo);
      PaymentsInDoubt::dropShared();
      PaymentInDoubt kept = p;
      kept.amount = 1000;
      ASSERT_TRUE(platform::writeFileAtomically(entryPath(p), PaymentJournal::contentOf(kept, std::nullopt)));
      kindAnswersInTurn(kind, {kindAnswer(kind, "0091", "重复交易的内容与原交易不符，请核对后重新发起交易"),
                               answerCarriesIt ? kindCharged(kind) : kindAnswer(kind, "0000", "交易成功")});
      PaymentsInDoubt::shared()->settleAll();
      env.runUntilIdle();
      const auto told = takeAlerts();
      ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
      EXPECT_TRUE(told[0].starts_with(std::string(kind.paidTitle) + ": ")) << told[0];
      EXPECT_EQ(told[0].find("￥10.00"), std::string::npos) << "never the amount kept: " << told[0];
      EXPECT_EQ(told[0].find("￥25.00") != std::string::npos, answerCarriesIt) << told[0];
      EXPECT_FALSE(platform::fileExists(entryPath(p)));
      launch();
      EXPECT_TRUE(takeAlerts().empty());
    }
  }
}

// An entry renamed by a tool that folds case, or copied with an escape
// that changes a letter's case, is asked about as the payment its body
// says, and told truly; one whose body cannot be read is asked under the
// kind its name stands for.
TEST_F(PaymentsInDoubtTest, AnEntrysNameOnlyFindsItItsBodySaysWhatItIs) {
  struct Case {
    const char* what;
    bool damaged;
  } cases[] = {{"renamed in lower case", false}, {"renamed in lower case, its body cut short", true}};
  int number = 800;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string logNo = "000" + std::to_string(++number);
    losePayment(logNo);
    PaymentsInDoubt::dropShared();
    const std::string name = PaymentJournal::fileName(payment(logNo));
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char ch) { return std::tolower(ch); });
    ASSERT_NE(folded, name);
    const std::string from = entryPath(payment(logNo));
    const std::string to = platform::pathJoin(PaymentJournal::defaultFolder(), folded);
    std::filesystem::rename(from, to);
    if (c.damaged) {
      ASSERT_TRUE(platform::writeFileAtomically(to, platform::readFile(to)->substr(0, 60)));
    }

    const std::size_t asked = cardPayments().size();
    bankCharged();
    launch();
    EXPECT_EQ(cardPayments().size(), asked + 1) << "asked as the card payment it is";
    const auto told = takeAlerts();
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find("交易成功"), std::string::npos) << ::testing::PrintToString(told);
    for (const auto& t : told) EXPECT_EQ(t.find("未扣款"), std::string::npos) << t;
    EXPECT_FALSE(platform::fileExists(to));
  }
}

// The journal cannot be read at the launch and comes back in the same run:
// a new payment of the same service, asked for before the gate or between
// the gate and the send, waits; the payment that came back is asked about
// and told first.
TEST_F(PaymentsInDoubtTest, WhenTheJournalComesBackTheNextPaymentWaitsForTheOneInDoubt) {
  const std::string folder = PaymentJournal::defaultFolder();
  const std::string aside = folder + ".aside";
  PaymentInDoubt next = payment("000902");
  next.orderId = "2024050600000002";
  Value nextRequest = request("000902");
  nextRequest["orderId"] = next.orderId;
  for (const bool betweenGateAndSend : {false, true}) {
    SCOPED_TRACE(betweenGateAndSend ? "back between the gate and the send" : "back before the gate");
    losePayment("000901");
    PaymentsInDoubt::dropShared();
    std::filesystem::rename(folder, aside);
    ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));
    launch();
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{"提示: " + PaymentNotices::journalUnreadableText()});
    auto payments = PaymentsInDoubt::shared();
    bankCharged();
    const std::size_t sent = cardPayments().size();
    std::optional<PaymentInDoubt> gate;
    if (betweenGateAndSend) gate = payments->blocking(kMobile, next.merchantId, next.orderId);
    ASSERT_TRUE(platform::removeItem(folder));
    std::filesystem::rename(aside, folder);
    if (!betweenGateAndSend) gate = payments->blocking(kMobile, next.merchantId, next.orderId);
    EXPECT_EQ(gate.has_value(), !betweenGateAndSend);

    EXPECT_EQ(payments->send(next, nextRequest, recording()), PaymentsInDoubt::Sending::Waits);
    env.runUntilIdle();
    ASSERT_EQ(cardPayments().size(), sent + 1);
    EXPECT_EQ(platform::stringOf(cardPayments().back(), "transLogNo"), "000901") << "only the one in doubt was asked";
    const auto told = takeAlerts();
    EXPECT_NE(std::find(told.begin(), told.end(),
                        "交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功"),
              told.end())
        << ::testing::PrintToString(told);
    EXPECT_TRUE(journalFiles().empty());
    EXPECT_FALSE(payments->blocking(kMobile, next.merchantId, next.orderId)) << "now the next may go";
  }
}

// Under another user's session the bank would answer about that user:
// nothing is sent until the payer signs in, and the user is told so; the
// payer's sign-in settles it, and without a waiter the outcome is told
// with its amount.
TEST_F(PaymentsInDoubtTest, APaymentIsAskedAboutOnlyUnderItsPayersSession) {
  losePayment();
  ASSERT_EQ(cardPayments().size(), 1u);

  ModelUserInfo::userDidLogin({{"mobileNo", "13900139000"}, {"token", "x"}, {"userName", "y"}});
  env.runUntilIdle();
  EXPECT_EQ(PaymentsInDoubt::shared()->settle(payment().key()), PaymentsInDoubt::Settling::NotThePayer);
  env.runUntilIdle();
  EXPECT_EQ(cardPayments().size(), 1u) << "nothing under another user's session";
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{
                              "提示: 支付￥25.00（手机充值，订单号2024050600000001）的结果尚未获知，请以付款账户"
                              "138****8000登录，登录后将告知结果"});

  bankCharged();
  signIn();  // the payer again: the sign-in's notice settles it
  env.runUntilIdle();
  EXPECT_EQ(cardPayments().size(), 2u);
  EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty());
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged});
}

// The member's outcome, unseen, is told at a launch where another user is
// signed in, naming the payer; that user's closing it is not the payer's
// seeing it: it is kept, and told at the payer's sign-in, then gone.
TEST_F(PaymentsInDoubtTest, AnOutcomeIsKeptUntilItsPayerHasSeenIt) {
  ASSERT_TRUE(PaymentJournal(PaymentJournal::defaultFolder())
                  .add(payment(), PaymentOutcome{true, "交易成功", Value::object()}));
  ModelUserInfo::userDidLogin({{"mobileNo", "13900139000"}, {"token", "x"}, {"userName", "y"}});
  launch();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"交易成功: 付款账户138****8000的支付￥25.00（手机充值，订单号"
                                                   "2024050600000001）：交易成功"});
  EXPECT_EQ(journalFiles().size(), 1u) << "another user closed it";
  ModelUserInfo::userDidLogin({{"mobileNo", "13900139000"}, {"token", "x"}, {"userName", "y"}});
  env.runUntilIdle();
  EXPECT_TRUE(takeAlerts().empty()) << "told to another user once in a run";

  signIn();
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged});
  EXPECT_TRUE(journalFiles().empty());
  launch();
  EXPECT_TRUE(takeAlerts().empty());
  EXPECT_TRUE(cardPayments().empty()) << "outcomes known are not asked about";

  // Told to the member, then another user signs in before it is closed:
  // it is told again naming the payer, and that user's closing it is not
  // the member's seeing it.
  ASSERT_TRUE(PaymentJournal(PaymentJournal::defaultFolder())
                  .add(payment(), PaymentOutcome{true, "交易成功", Value::object()}));
  launch();
  ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1u);
  ModelUserInfo::userDidLogin({{"mobileNo", "13900139000"}, {"token", "x"}, {"userName", "y"}});
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"交易成功: 付款账户138****8000的支付￥25.00（手机充值，订单号"
                                                   "2024050600000001）：交易成功"});
  EXPECT_EQ(journalFiles().size(), 1u);
  signIn();
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged});
  EXPECT_TRUE(journalFiles().empty());
}

// An outcome the paying screen shows is seen when its alert is closed: the
// app ends before that, and the next launch tells it; once closed, never
// again.
TEST_F(PaymentsInDoubtTest, AnOutcomeTheScreenShowsIsSeenWhenItsAlertIsClosed) {
  PaymentsInDoubt::Seen seen;
  PaymentsInDoubt::Waiter screen;
  screen.answered = [&seen](const PaymentInDoubt&, const PaymentOutcome&, const std::any&, PaymentsInDoubt::Seen s) {
    seen = std::move(s);  // its alert is up
    return true;
  };
  bankCharged();
  PaymentsInDoubt::shared()->send(payment(), request(), screen);
  env.runUntilIdle();
  ASSERT_TRUE(seen);
  EXPECT_EQ(journalFiles().size(), 1u) << "shown, not yet seen";

  launch();  // the app ended with the screen's alert up
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged});
  EXPECT_TRUE(journalFiles().empty());
  seen();  // the alert of the run that ended says nothing now
  launch();
  EXPECT_TRUE(takeAlerts().empty());
}

// Two outcomes known at a launch show one alert over the other, and the
// app ends before the person has closed the one beneath: that outcome is
// told at the next launch, and once its alert is closed, never again.
TEST_F(PaymentsInDoubtTest, AnOutcomeIsToldUntilTheUserHasSeenIt) {
  PaymentJournal journal(PaymentJournal::defaultFolder());
  PaymentInDoubt topUp = payment("000011");
  topUp.amount = 1100;
  ASSERT_TRUE(journal.add(payment("000010"), PaymentOutcome{true, "交易成功", Value::object()}));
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
  EXPECT_TRUE(cardPayments().empty()) << "outcomes known are not asked about";
}

// A request that cannot even be built (here: no key to encrypt the PIN
// with) never leaves the phone: nothing was charged, and that is told as
// its outcome, so that it holds up nothing. A repeat that cannot be built
// says nothing of the sendings before it.
TEST_F(PaymentsInDoubtTest, APaymentThatCouldNotBeSentIsSettledAsNotPaid) {
  Value pin = request();
  pin["encodetype"] = "bankpassword";
  EXPECT_EQ(PaymentsInDoubt::shared()->send(payment(), pin, recording()), PaymentsInDoubt::Sending::Sent);
  env.runUntilIdle();
  EXPECT_EQ(heard, std::vector<std::string>{"refused: 交易请求未能发出，未扣款"});
  EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty());
  EXPECT_TRUE(journalFiles().empty());
  EXPECT_TRUE(cardPayments().empty());

  heard.clear();
  server.control({{"fault", "http500"}, {"count", 1}});
  Value lost = request("000124");
  PaymentsInDoubt::shared()->send(payment("000124"), lost, recording());
  env.runUntilIdle();
  lost["encodetype"] = "bankpassword";
  PaymentsInDoubt::shared()->send(payment("000124"), lost, recording());
  env.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{"doubted 1", "doubted 0"})) << "no answer to read; not sent";
  EXPECT_TRUE(PaymentsInDoubt::shared()->find(payment("000124").key())) << "still in doubt";
}

// A crash between writing down an outcome and telling it: the next launch
// tells it, once, and sends nothing.
TEST_F(PaymentsInDoubtTest, AnOutcomeSettledButNotToldIsToldOnceAtTheNextLaunch) {
  PaymentJournal journal(PaymentJournal::defaultFolder());
  ASSERT_TRUE(journal.add(payment(), PaymentOutcome{true, "交易成功", Value::object()}));
  PaymentsInDoubt::dropShared();
  EXPECT_TRUE(PaymentsInDoubt::shared()->all().empty()) << "its outcome is known";
  EXPECT_FALSE(PaymentsInDoubt::shared()->blocking(kMobile, "0001000001", "")) << "nothing waits for it";
  PaymentsInDoubt::shared()->settleAll();
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged});
  EXPECT_TRUE(journalFiles().empty());
  EXPECT_TRUE(cardPayments().empty());

  launch();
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
  EXPECT_EQ(PaymentNotices::outcomeText(payment(), {false, "账户余额不足", Value::object()}),
            "支付￥25.00（手机充值，订单号2024050600000001）：交易失败，账户余额不足");
  EXPECT_EQ(PaymentNotices::outcomeText(payment(), {true, "订单已支付", Value::object()}),
            "支付￥25.00（手机充值，订单号2024050600000001）：交易成功，订单已支付");
  // What is not known is left out; the merchant named by its number.
  PaymentInDoubt unread = payment();
  unread.amount = 0;
  unread.merchantName.clear();
  EXPECT_EQ(PaymentNotices::describe(unread), "支付（商户0001000001，订单号2024050600000001）");
  EXPECT_EQ(PaymentNotices::maskedMobile("13800138000"), "138****8000");
  EXPECT_EQ(PaymentNotices::maskedMobile("abc"), "abc");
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
    losePayment(logNo);
    PaymentsInDoubt::dropShared();
    const std::string name = PaymentJournal::fileName(payment(logNo));
    ASSERT_EQ(name.front(), 'T');
    const std::string other = c.copied ? "copy of " + name : "%54" + name.substr(1);
    const auto content = platform::readFile(platform::pathJoin(folder, name));
    ASSERT_TRUE(content);
    ASSERT_TRUE(platform::writeFileAtomically(platform::pathJoin(folder, other), *content));
    if (!c.originalKept) {
      ASSERT_TRUE(platform::removeItem(platform::pathJoin(folder, name)));
    }

    const std::size_t asked = cardPayments().size();
    bankCharged();
    launch();
    EXPECT_EQ(cardPayments().size(), asked + 1) << "asked about once";
    EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged});
    EXPECT_TRUE(journalFiles().empty());
    launch();
    EXPECT_TRUE(takeAlerts().empty()) << "told once";
    EXPECT_EQ(cardPayments().size(), asked + 1);
  }
}

// A journal whose folder cannot be read (a file in its place) is told at
// the launch, once in a run; every new payment is held back with a true
// text; and nothing in it is lost: once it can be read again (here in the
// same run, at the next sign-in) its payment is asked about and told.
TEST_F(PaymentsInDoubtTest, AJournalThatCannotBeReadIsToldAndHoldsPaymentsBack) {
  losePayment("000321");
  PaymentsInDoubt::dropShared();
  const std::string folder = PaymentJournal::defaultFolder();
  const std::string aside = folder + ".aside";
  std::filesystem::rename(folder, aside);
  ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));
  const std::size_t asked = cardPayments().size();

  launch();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"提示: " + PaymentNotices::journalUnreadableText()});
  EXPECT_FALSE(PaymentsInDoubt::shared()->journalReadable());
  EXPECT_EQ(PaymentsInDoubt::shared()->send(payment("000322"), request("000322"), recording()),
            PaymentsInDoubt::Sending::NotSent);
  env.runUntilIdle();
  EXPECT_EQ(heard, std::vector<std::string>{std::string("refused: ") + PaymentNotices::kJournalNotRead});
  signIn();
  env.runUntilIdle();
  EXPECT_TRUE(takeAlerts().empty()) << "told once in a run";
  EXPECT_EQ(cardPayments().size(), asked) << "nothing sent";
  EXPECT_EQ(platform::readFile(folder), "not a folder") << "what is in its place is left as it is";

  ASSERT_TRUE(platform::removeItem(folder));
  std::filesystem::rename(aside, folder);
  bankCharged();
  signIn();
  env.runUntilIdle();
  EXPECT_EQ(cardPayments().size(), asked + 1);
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"交易成功: 支付￥25.00（手机充值，订单号2024050600000001）：交易成功"});
  EXPECT_TRUE(journalFiles().empty());
}

// An earlier version's record of a payment that a later version's entry
// names too: the entry is kept byte for byte, the record is written beside
// it, and both are the one payment, told once.
TEST_F(PaymentsInDoubtTest, AnEarlierVersionsRecordNeverWritesOverAnEntry) {
  const PaymentInDoubt p = payment("000031");
  const std::string body = R"({"action":"TivoxCardPay","later":true})";
  const std::string later = std::string(PaymentJournal::kHeaderTag) + " " +
                            std::to_string(PaymentJournal::kVersion + 1) + " " +
                            platform::bytes::hexEncode(platform::bytes::sha256(body)) + "\n" + body;
  const std::string path = entryPath(p);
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

  bankCharged();
  payments->settleAll();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged});
  EXPECT_EQ(cardPayments().size(), 1u);
  EXPECT_TRUE(journalFiles().empty());
}

// The notice at the launch that an entry cannot be read whole is taken
// away when its outcome is told: the user never reads that the outcome is
// not known after reading the outcome.
TEST_F(PaymentsInDoubtTest, NoNoticeOfADoubtFollowsItsOutcome) {
  losePayment("000555");
  PaymentsInDoubt::dropShared();
  const std::string path = entryPath(payment("000555"));
  ASSERT_TRUE(platform::writeFileAtomically(path, platform::readFile(path)->substr(0, 60)));

  bankCharged();
  PaymentsInDoubt::shared()->settleAll();
  const auto shown = ui::AlertView::visibleAlerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0]->message().find("一笔支付的记录无法完整读取"), std::string::npos) << shown[0]->message();
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"交易成功: 支付￥25.00（商户0001000001，订单号2024050600000001）：交易成功"});
  EXPECT_TRUE(journalFiles().empty());
}

// A folder that takes an entry's place after the launch read it is never
// written or removed, nor what it holds; once the payment's outcome is
// seen, an entry of the journal's own beside it says so, and the folder is
// never told or asked about again.
TEST_F(PaymentsInDoubtTest, TheJournalRemovesOnlyTheFilesItWrote) {
  losePayment("000123");
  PaymentsInDoubt::dropShared();
  PaymentsInDoubt::shared();  // the launch reads the entry
  const std::string path = entryPath(payment());
  ASSERT_TRUE(std::filesystem::remove(path));
  ASSERT_TRUE(platform::createDirectories(path));
  const std::string note = platform::pathJoin(path, "note.txt");
  ASSERT_TRUE(platform::writeFileAtomically(note, "mine"));

  bankCharged();
  PaymentsInDoubt::shared()->settleAll();
  env.runUntilIdle();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged});
  EXPECT_EQ(platform::readFile(note), "mine") << "the folder in the entry's place is kept with its file";

  launch();
  EXPECT_TRUE(takeAlerts().empty()) << "its outcome was seen";
  EXPECT_EQ(platform::readFile(note), "mine");
}

// The journal as a store: the n-th file operation of a payment's life (it
// is written down and sent, its answer is lost, the next launch reads it
// and asks again, its outcome is written, told and seen) fails, or the app
// ends there; then the app is launched again until nothing is left. The
// charged payment's outcome is seen exactly once (but where the app ended
// at the very removal that follows the person's closing the alert: it
// cannot know the alert was closed, and tells it once more), or it was
// never sent and the user read that nothing was charged; never "未扣款"
// for it once sent, never lost.
TEST_F(PaymentsInDoubtTest, TheNthFileOperationOfAPaymentsLifeFailsOrTheAppEndsThere) {
  struct Fault {
    int at = 0;
    bool ends = false;
    int count = 0;
    bool ended = false;
    std::string operation;
  };
  for (const bool ends : {false, true}) {
    for (int n = 1; n <= 12; ++n) {
      SCOPED_TRACE(std::string(ends ? "the app ends at " : "fails: ") + "operation " + std::to_string(n));
      std::filesystem::remove_all(PaymentJournal::defaultFolder());
      PaymentsInDoubt::dropShared();
      auto fault = std::make_shared<Fault>();
      fault->at = n;
      fault->ends = ends;
      PaymentJournal::setFileGateForTests([fault](std::string_view operation, const std::string&) {
        if (fault->ended) return false;
        if (++fault->count != fault->at) return true;
        fault->operation = std::string(operation);
        if (fault->ends) fault->ended = true;
        return false;
      });
      int seen = 0;
      std::vector<std::string> read;
      // The person reads and closes every alert, while the app runs.
      auto person = [&] {
        if (fault->ended) return;
        for (const auto& told : takeAlerts()) {
          read.push_back(told);
          if (told.starts_with("交易成功")) ++seen;
        }
      };
      // The app ends: what it showed goes with it, unread.
      auto endIfEnded = [&] {
        if (!fault->ended) return false;
        PaymentsInDoubt::dropShared();
        for (const auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        env.runUntilIdle();
        return true;
      };

      const std::string logNo = "000" + std::to_string(300 + n + (ends ? 50 : 0));
      const std::size_t before = cardPayments().size();
      server.control({{"fault", "http500"}, {"count", 1}});
      PaymentsInDoubt::shared()->send(payment(logNo), request(logNo), {});
      env.runUntilIdle();
      const bool sent = cardPayments().size() > before;
      person();
      for (int launches = 0; launches < 4; ++launches) {
        if (!endIfEnded()) {
          PaymentsInDoubt::dropShared();
        }
        if (fault->ended) {
          fault->ended = false;
          fault->at = 0;
        }
        bankCharged(3);
        PaymentsInDoubt::shared()->settleAll();
        env.runUntilIdle();
        person();
        endIfEnded();
      }
      PaymentJournal::setFileGateForTests({});
      launch();
      person();
      server.control({{"fault", "none"}});

      const bool endedAtTheRemoval = ends && fault->operation == "remove";
      if (sent) {
        EXPECT_EQ(seen, endedAtTheRemoval ? 2 : 1) << ::testing::PrintToString(read);
        for (const auto& told : read) EXPECT_EQ(told.find("未扣款，您可以"), std::string::npos) << told;
      } else {
        EXPECT_EQ(seen, 0);
      }
      EXPECT_TRUE(journalFiles().empty()) << "nothing left once seen";
      EXPECT_FALSE(PaymentsInDoubt::shared()->find(payment(logNo).key()));
    }
  }
}

}  // namespace

namespace {

// A link left in an entry's place (the entry moved aside by a file tool)
// is the payment it leads to: asked about and told. Its outcome goes into
// an entry of the journal's own beside it, so that an outcome not seen
// when the app ends is told again at the next launch without asking, and
// one seen is never told again while the link stays. The link and what it
// leads to are never touched; the journal's own entry goes once the link
// has gone.
TEST_F(PaymentsInDoubtTest, ALinkInAnEntrysPlaceIsToldOnceAndLeftAsItIs) {
  losePayment("000611");
  PaymentsInDoubt::dropShared();
  const std::string path = entryPath(payment("000611"));
  const std::string aside = platform::pathJoin(platform::libraryDirectory(), "moved aside.payment");
  std::filesystem::rename(path, aside);
  std::filesystem::create_symlink(aside, path);
  const std::string moved = *platform::readFile(aside);
  auto expectUntouched = [&] {
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(std::filesystem::read_symlink(path).string(), aside);
    EXPECT_EQ(platform::readFile(aside), moved);
  };

  // Asked and told; the app ends before the alert is closed.
  bankCharged();
  PaymentsInDoubt::shared()->settleAll();
  env.runUntilIdle();
  EXPECT_EQ(cardPayments().size(), 2u);
  const auto shown = ui::AlertView::visibleAlerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->title() + ": " + shown[0]->message(), kCharged);
  PaymentsInDoubt::dropShared();
  shown[0]->dismissWithClickedButtonIndex(0, false);
  env.runUntilIdle();
  expectUntouched();
  EXPECT_EQ(journalFiles().size(), 2u) << "its outcome written beside the link";

  launch();
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{kCharged}) << "told from the journal";
  EXPECT_EQ(cardPayments().size(), 2u) << "not asked again";
  for (int again = 0; again < 2; ++again) {
    launch();
    EXPECT_TRUE(takeAlerts().empty()) << "seen";
  }
  EXPECT_EQ(cardPayments().size(), 2u);
  EXPECT_FALSE(PaymentsInDoubt::shared()->blocking(kMobile, "0001000001", "2024050700000009"));
  expectUntouched();

  ASSERT_TRUE(std::filesystem::remove(path));
  launch();
  EXPECT_TRUE(takeAlerts().empty());
  EXPECT_TRUE(journalFiles().empty()) << "nothing of the payment left";
  EXPECT_EQ(platform::readFile(aside), moved);
}

// A folder put in an entry's place is an entry that cannot be read: told
// as such at the launch, asked about by its name and holding its service
// meanwhile; its outcome is told once, and the folder and what it holds
// are never touched.
TEST_F(PaymentsInDoubtTest, AFolderInAnEntrysPlaceIsToldAsUnreadableAndHoldsItsService) {
  losePayment("000621");
  PaymentsInDoubt::dropShared();
  const std::string path = entryPath(payment("000621"));
  ASSERT_TRUE(std::filesystem::remove(path));
  ASSERT_TRUE(platform::createDirectories(path));
  const std::string note = platform::pathJoin(path, "note.txt");
  ASSERT_TRUE(platform::writeFileAtomically(note, "mine"));

  // The launch's request gets no answer.
  server.control({{"fault", "http500"}, {"count", 1}});
  launch();
  const auto named = PaymentJournal::fromFileName(PaymentJournal::fileName(payment("000621")));
  ASSERT_TRUE(named);
  EXPECT_EQ(takeAlerts(), std::vector<std::string>{"提示: " + PaymentNotices::unreadableText(*named, true)});
  EXPECT_EQ(cardPayments().size(), 2u) << "asked about at the launch";
  auto payments = PaymentsInDoubt::shared();
  const auto first = payments->blocking(kMobile, "0001000001", "2024050700000009");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key(), payment("000621").key()) << "it holds its service";

  PaymentInDoubt next = payment("000622");
  next.orderId = "2024050700000009";
  Value nextRequest = request("000622");
  nextRequest["orderId"] = next.orderId;
  bankCharged();
  EXPECT_EQ(payments->send(next, nextRequest, recording()), PaymentsInDoubt::Sending::Waits);
  env.runUntilIdle();
  ASSERT_EQ(cardPayments().size(), 3u);
  EXPECT_EQ(platform::stringOf(cardPayments().back(), "transLogNo"), "000621");
  const auto told = takeAlerts();
  EXPECT_NE(std::find(told.begin(), told.end(),
                      "交易成功: 支付￥25.00（商户0001000001，订单号2024050600000001）：交易成功"),
            told.end())
      << ::testing::PrintToString(told);
  EXPECT_FALSE(payments->blocking(kMobile, "0001000001", "2024050700000009")) << "now the next may go";

  launch();
  EXPECT_TRUE(takeAlerts().empty()) << "told once";
  EXPECT_EQ(cardPayments().size(), 3u);
  EXPECT_TRUE(platform::isDirectory(path));
  EXPECT_EQ(platform::readFile(note), "mine");
}

// An earlier version's payment in doubt stays where it was while the
// journal's folder cannot be read at the launch; when the folder comes
// back in the same run it is taken in with the journal, and the next
// payment of its service waits for it: it is asked about and told first.
// An earlier record that cannot be read is one record, told once, however
// often the journal is read.
TEST_F(PaymentsInDoubtTest, AnEarlierVersionsPaymentIsTakenInWhenTheJournalComesBack) {
  const PaymentInDoubt p = payment("000631");
  platform::UserDefaults::standard()->setObject(
      PaymentsInDoubt::kLegacyStoredKey,
      Value::array({{{"action", p.action}, {"payer", p.payer}, {"merchantId", p.merchantId}, {"orderId", p.orderId},
                     {"transLogNo", p.transLogNo}, {"merchantName", p.merchantName}, {"amount", p.amount}},
                    Value("not a payment")}));
  const std::string folder = PaymentJournal::defaultFolder();
  ASSERT_TRUE(platform::writeFileAtomically(folder, "not a folder"));
  const std::string unreadable = "一笔支付的记录无法读取";
  auto timesTold = [](const std::vector<std::string>& told, const std::string& text) {
    return std::count_if(told.begin(), told.end(), [&](const std::string& t) { return t.find(text) != t.npos; });
  };

  launch();
  const auto atLaunch = takeAlerts();
  EXPECT_EQ(timesTold(atLaunch, PaymentNotices::journalUnreadableText()), 1) << ::testing::PrintToString(atLaunch);
  EXPECT_EQ(timesTold(atLaunch, unreadable), 1) << ::testing::PrintToString(atLaunch);
  EXPECT_TRUE(PaymentsInDoubt::transLogNumberInDoubt("000631"));

  ASSERT_TRUE(platform::removeItem(folder));
  auto payments = PaymentsInDoubt::shared();
  PaymentInDoubt next = payment("000632");
  next.orderId = "2024050700000009";
  Value nextRequest = request("000632");
  nextRequest["orderId"] = next.orderId;
  bankCharged();
  EXPECT_EQ(payments->send(next, nextRequest, recording()), PaymentsInDoubt::Sending::Waits);
  env.runUntilIdle();
  const auto sent = cardPayments();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(platform::stringOf(sent[0], "transLogNo"), "000631") << "only the earlier version's was asked";
  const auto told = takeAlerts();
  EXPECT_EQ(timesTold(told, kCharged), 1) << ::testing::PrintToString(told);
  EXPECT_EQ(timesTold(told, unreadable), 0) << ::testing::PrintToString(told);
  EXPECT_EQ(platform::UserDefaults::standard()->objectForKey(PaymentsInDoubt::kLegacyStoredKey),
            Value::array({Value("not a payment")}));
  EXPECT_EQ(payments->all().size(), 1u) << "one record of the one that cannot be read";
  EXPECT_FALSE(payments->blocking(kMobile, next.merchantId, next.orderId)) << "now the next may go";
  EXPECT_TRUE(journalFiles().empty());
}

// A payment in doubt whose entry was renamed (restored under another name)
// still holds its log number: the counter passes over it.
TEST_F(PaymentsInDoubtTest, TheCounterPassesOverTheLogNumberOfARenamedEntry) {
  losePayment("000641");
  std::filesystem::rename(entryPath(payment("000641")),
                          platform::pathJoin(PaymentJournal::defaultFolder(), "restored.payment"));
  EXPECT_TRUE(PaymentsInDoubt::transLogNumberInDoubt("000641"));
  setTransLogNumber(640);
  EXPECT_EQ(nextTransLogNumber(), "000642");
  EXPECT_EQ(nextTransLogNumber(), "000643");
}

}  // namespace
