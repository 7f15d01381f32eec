// What the bank answered is in its state before the answer leaves: for
// every n, a run of every kind of money action the bank has (a payment of
// each family: a card read at a reader, the wallet's balance, card-not-
// present, a payer's code; a withdrawal; a prepaid card merged into the
// account; the cancelling of a goods order, the one cancel there is)
// is cut by SIGKILL right after the client received the n-th answer, and
// the bank, started again on its state, shows in its books the effect of
// each of the n answers and of nothing after them.
//
// When the kill comes the next request has been received and is held
// before it is worked on: a request the bank never answered. What the
// bank chose for such a request: it is as if it never arrived. It was not
// carried out (the books equal the n answers exactly), and an enquiry
// about it is told "0090 银行未收到该笔交易，未扣款", which settles its
// numbering uncharged; the client makes a new try under a new number.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"
#include "server/crypto/rsa_enc.h"
#include "tests/support/card_data.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/raw_request_fixture.h"
#include "tests/tools/payserver/reader_card_records.h"

namespace {

using payment_fixture::kIcbcShanghaiBranch;
using platform::Value;
using raw_request::build;
using raw_request::encryptHex;
using raw_request::Envelope;
using raw_request::kLoginMobile;
using raw_request::kPassword;
using raw_request::Reply;

constexpr std::int64_t kBalanceBeforeTheRun = 12345;
constexpr std::int64_t kWithdrawableBeforeTheRun = 10000;
constexpr const char* kWithdrawalCard = "6222021234567890123";
constexpr const char* kGoodsSeller = "13700137000";

// What the books say of the member: the wallet, every order's state, the
// withdrawals, and the goods order's state.
struct MemberBooks {
  std::int64_t balance = 0;
  std::int64_t cashBalance = 0;
  std::map<std::string, std::string> orders;
  std::size_t withdrawals = 0;
  std::int64_t mergedAccount = 0;
  std::size_t prepaidCards = 0;
  std::string goodsOrder;

  bool operator==(const MemberBooks&) const = default;
};

std::string booksText(const MemberBooks& b) {
  std::string out = "balance " + std::to_string(b.balance) + ", withdrawable " + std::to_string(b.cashBalance) +
                    ", withdrawals " + std::to_string(b.withdrawals) +
                    ", merged account " + std::to_string(b.mergedAccount) + " in " +
                    std::to_string(b.prepaidCards) + " prepaid cards, goods order " + b.goodsOrder;
  for (const auto& [orderId, status] : b.orders) out += ", " + orderId + " " + status;
  return out;
}

// One money action of the run: its request, the answer code it must get,
// and what that answer moves in the books.
struct MoneyStep {
  std::string name;
  Envelope request;
  const char* respCode;
  std::function<void(MemberBooks&)> effect;
};

// Whether the action's answers are kept for its repeats: the payments' and
// the withdrawal's.
bool keepsItsAnswer(const std::string& action) {
  return action == "TivoxCardPay" || action == "TivoxAcctPay" || action == "HXNoCardPay" ||
         action == "TivoxAlipay1" || action == "TivoxCash";
}

// What the state file of a stopped bank holds, read with SQLite alone: the
// kept first answers of payments and withdrawals, and the wrong PINs
// counted at readers.
struct StateAtRest {
  std::multiset<std::string> answers;
  std::int64_t wrongPins = 0;
};

StateAtRest readStateAtRest(const std::string& file) {
  StateAtRest kept;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto each = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
    sqlite3_finalize(statement);
  };
  auto answer = [&](sqlite3_stmt* row) {
    kept.answers.insert(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
  };
  each("SELECT answer FROM payment_answers", answer);
  each("SELECT answer FROM withdrawal_answers", answer);
  each("SELECT COALESCE(SUM(tries), 0) FROM tries WHERE kind = 'cardAtReader'",
       [&](sqlite3_stmt* row) { kept.wrongPins = sqlite3_column_int64(row, 0); });
  sqlite3_close(db);
  return kept;
}

class KilledAfterAnAnswerTest : public raw_request::RawRequestTest {
 protected:
  // A bank on a state of its own, the member signed in with a withdrawal
  // card, the orders, a goods order and the codes of the run; answers the
  // run's steps.
  std::vector<MoneyStep> startRun(const std::string& stateFile) {
    server.stop();
    options_.stateFile = stateFile;
    EXPECT_TRUE(server.start(options_)) << server.lastError();
    options_.port = server.port();
    addUser();
    control({{"user", {{"mobileNo", kGoodsSeller}}}});
    token_ = signIn();
    Reply bound = post(build(withSession("BankCardBind", token_,
                                         {{"mobileNo", kLoginMobile}, {"bankId", kIcbcShanghaiBranch},
                                          {"accountNo", kWithdrawalCard}, {"bindType", "01"}, {"cardIdx", "00"}})));
    EXPECT_EQ(bound.fields["respCode"], "0000") << bound.body;
    const std::string prepaidCard = platform::stringOf(
        control({{"prepaidCard",
                  {{"cardNo", "8800444455556666"}, {"cardPassword", "864201"}, {"cardType", "01"},
                   {"cardAlias", "礼品卡"}, {"balance", 500}}},
                 {"mobile", kLoginMobile}}),
        "cardIdx");
    const std::string goodsOrder = platform::stringOf(
        control({{"goodsOrder", {{"buyersno", kLoginMobile}, {"sellerno", kGoodsSeller}, {"orderstatus", "2"}}}}),
        "orderNo");

    const std::string byCard = registerOrder(token_, "700");
    const std::string wrongPin = registerOrder(token_, "600");
    const std::string byBalance = registerOrder(token_, "300");
    const std::string noCard = registerOrder(token_, "200");
    const std::string payerCode = registerOrder(token_, "100");
    const Fields order = {{"mobileNo", kLoginMobile}, {"merchantId", "0001000001"}, {"productId", "0000000000"}};
    auto payment = [&](const std::string& orderId, const std::string& amount, Fields more) {
      Fields fields = order;
      fields.insert(fields.end(), {{"orderAmt", amount}, {"orderId", orderId}});
      fields.insert(fields.end(), more.begin(), more.end());
      return fields;
    };
    auto paid = [](const std::string& orderId, std::int64_t fromBalance = 0) {
      return [orderId, fromBalance](MemberBooks& b) {
        b.orders[orderId] = "paid";
        b.balance -= fromBalance;
      };
    };
    return {
        {"a card payment at a reader", cardPayment(token_, byCard, "700"), "0000", paid(byCard)},
        {"a card payment with a wrong PIN", withCard(cardPayment(token_, wrongPin, "600", "654321"), reader_card_records::kTavroPlain),
         "0055", [](MemberBooks&) {}},
        {"a balance payment", balancePayment(token_, byBalance, "300", code("TivoxAcctPay")), "0000",
         paid(byBalance, 300)},
        {"a card-not-present payment",
         withSession("HXNoCardPay", token_,
                     payment(noCard, "200",
                             {{"cardInfo", noCardText("13800138000|张三|110101199003071234|1|6222021234567890|123456")},
                              {"orderDesc", "d"}})),
         "0000", paid(noCard)},
        {"a payer-code payment",
         withSession("TivoxAlipay1", token_,
                     payment(payerCode, "100",
                             {{"TRADE_CODE", "HL0001"}, {"price", "1"}, {"dynamicId", "287634438256643941"}})),
         "0000", paid(payerCode)},
        {"a withdrawal",
         withSession("TivoxCash", token_,
                     {{"mobileNo", kLoginMobile}, {"cardIdx", bound.fields["cardIdx"]},
                      {"cardTag", "0123"}, {"cashAmt", "1000"}, {"cashType", "0"}, {"mobileMac", code("TivoxCash")},
                      {"firstSentAt", platform::formatDate(env.now(), "yyyyMMddHHmmss")},
                      {"password", encryptHex(pki("password.pub.pem"), passwordBlock(kPassword, kLoginMobile))},
                      {"encodetype", "userpassword"}}),
         "0000",
         [](MemberBooks& b) {
           b.balance -= 1000;
           b.cashBalance -= 1000;
           ++b.withdrawals;
         }},
        {"a prepaid card merged into the account",
         withSession("UserCardMerger", token_,
                     {{"mobileNo", kLoginMobile}, {"cardIdx", prepaidCard}, {"cardTag", "6666"},
                      {"password", encryptHex(pki("password.pub.pem"), passwordBlock(kPassword, kLoginMobile))},
                      {"encodetype", "userpassword"}}),
         "0000",
         [](MemberBooks& b) {
           b.mergedAccount += 500;
           --b.prepaidCards;
         }},
        {"a goods order cancelled", withSession("QKUpdateOrder", token_, {{"orderId", goodsOrder}}), "0000",
         [](MemberBooks& b) { b.goodsOrder = "4"; }},
    };
  }

  static Envelope withCard(Envelope e, const std::string& cardInfo) {
    for (auto& [name, value] : e.fields) {
      if (name == "cardInfo") value = cardInfo;
    }
    return e;
  }

  MemberBooks books() {
    MemberBooks b;
    const Value user = control({{"get", "user"}, {"mobile", kLoginMobile}})["user"];
    b.balance = platform::int64Of(user, "balance");
    b.cashBalance = platform::int64Of(user, "cashBalance");
    const Value orders = control({{"get", "orders"}})["orders"];
    for (const auto& o : orders) b.orders[platform::stringOf(o, "orderId")] = platform::stringOf(o, "status");
    b.withdrawals = control({{"get", "withdrawals"}, {"mobile", kLoginMobile}})["withdrawals"].size();
    b.mergedAccount = platform::int64Of(control({{"get", "mergedAccount"}, {"mobile", kLoginMobile}}), "balance");
    b.prepaidCards = control({{"get", "prepaidCards"}, {"mobile", kLoginMobile}})["prepaidCards"].size();
    const Value goodsOrders = control({{"get", "goodsOrders"}})["goodsOrders"];
    for (const auto& o : goodsOrders) b.goodsOrder = platform::stringOf(o, "orderstatus");
    return b;
  }

  std::string code(const std::string& appType) {
    Reply r = post(build(withSession("GetMobileMac", token_, {{"mobileNo", kLoginMobile}, {"appType", appType}})));
    EXPECT_EQ(r.fields["respCode"], "0000") << r.body;
    return platform::stringOf(control({{"mobileMac", kLoginMobile}, {"appType", appType}}), "code");
  }
  static std::string noCardText(const std::string& cardText) {
    auto pem = platform::readFile(PayServerProcess::pkiDir() + "/nocard.pub.pem");
    EXPECT_TRUE(pem) << PayServerProcess::missingPkiText();
    return server::crypto::RSAEnc::encryptString(cardText, pem.value_or("")).value_or("");
  }

  using Fields = raw_request::Fields;
  PayServerProcess::Options options_;
  std::string token_;
};

TEST_F(KilledAfterAnAnswerTest, TheBooksAfterAKillHoldEveryAnswerGivenAndNothingElse) {
  constexpr std::size_t kSteps = 8;
  for (std::size_t n = 1; n <= kSteps; ++n) {
    SCOPED_TRACE("killed after answer " + std::to_string(n));
    std::vector<MoneyStep> run = startRun(env.dataRoot() + "/run-" + std::to_string(n) + ".db");
    if (HasFatalFailure()) return;
    ASSERT_EQ(run.size(), kSteps);
    MemberBooks expected = books();
    ASSERT_EQ(expected.balance, kBalanceBeforeTheRun);
    ASSERT_EQ(expected.cashBalance, kWithdrawableBeforeTheRun);
    StateAtRest answered;
    for (std::size_t i = 0; i < n; ++i) {
      Reply answer = post(build(run[i].request));
      ASSERT_EQ(answer.fields["respCode"], run[i].respCode) << run[i].name << "\n" << answer.body;
      run[i].effect(expected);
      if (answer.fields["respCode"] == "0055") ++answered.wrongPins;
      if (keepsItsAnswer(run[i].request.action)) answered.answers.insert(answer.body);
    }
    // The next request received and held, unanswered, when the kill comes.
    std::shared_ptr<net::Request> held;
    if (n < kSteps) {
      control({{"fault", "hang"}, {"count", 1}});
      held = start(build(run[n].request));
      ASSERT_EQ(runUntilInFlight(1), 1);
    }
    ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
    server.stop();
    const StateAtRest atRest = readStateAtRest(options_.stateFile);
    EXPECT_EQ(atRest.answers, answered.answers) << "the kept answers are those given";
    EXPECT_EQ(atRest.wrongPins, answered.wrongPins);
    ASSERT_TRUE(server.start(options_)) << server.lastError();
    const MemberBooks kept = books();
    EXPECT_EQ(kept, expected) << "after " << run[n - 1].name << "\nkept:     " << booksText(kept)
                              << "\nanswered: " << booksText(expected);
    // The held payment or withdrawal was never carried out, and its
    // enquiry says so (which settles its numbering uncharged).
    if (n < kSteps && keepsItsAnswer(run[n].request.action)) {
      Envelope enquiry = run[n].request;
      enquiry.fields.emplace_back("enquiry", "1");
      Reply told = post(build(enquiry));
      EXPECT_EQ(told.fields["respCode"], "0090") << run[n].name << " held at the kill\n" << told.body;
      EXPECT_EQ(books(), expected);
    }
  }
}

}  // namespace
