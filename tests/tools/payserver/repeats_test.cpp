// Payments and withdrawals sent again under their numbering. A repeat is
// known by its numbering alone (a payment: who pays which order under
// which log number by which action; a withdrawal: who withdraws under
// which log number first sent when), and must ask for what its first
// sending asked for: every material field it carries (the amount, the
// merchant and product, the card or account, a withdrawal's card and cash
// type) must be the first sending's. Then it gets the first answer; else
// it is refused with a code of its own. Either way before anything of it
// is decrypted or compared, nothing moves and no try counts. A field the
// repeat leaves out asks nothing new: after a restart the application
// sends a payment again with its numbering and amount only.
//
// An enquiry (the field `enquiry` "1") is such a request that only asks
// what became of the payment or withdrawal: answered as a repeat when its
// numbering has a first answer, refused as never received when it has
// none, and never carried out.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tests/support/server_clock.h"
#include "tests/tools/payserver/pay_actions_fixture.h"
#include "tests/tools/payserver/raw_request_fixture.h"
#include "tests/tools/payserver/state_sql.h"

namespace {

using pay_actions::fieldOf;
using pay_actions::setField;
using pay_actions::withWrongSecrets;
using platform::Value;
using raw_request::build;
using raw_request::Envelope;
using raw_request::kLoginMobile;
using raw_request::Reply;

constexpr const char* kRepeatDiffers = "0091";
constexpr const char* kOtherCardRecord = "FF62220212345678901232512F";

class RepeatsTest : public pay_actions::PayActionTest {};

TEST_F(RepeatsTest, ARepeatGetsTheFirstAnswerOnlyWhenItAsksForTheSame) {
  using Change = std::function<void(Envelope&)>;
  auto set = [](const char* name, std::string value) {
    return Change([name, value](Envelope& e) { setField(e, name, value); });
  };
  // As the application sends it again after a restart: its numbering and
  // amount, without the card, the secrets or anything else it never keeps.
  auto rebuilt = Change([](Envelope& e) {
    static const std::set<std::string> kept = {"mobileNo",   "merchantId", "orderId",   "orderAmt", "cashAmt",
                                               "transLogNo", "firstSentAt", "transDate", "transTime"};
    std::erase_if(e.fields, [&](const auto& field) { return !kept.contains(field.first); });
  });
  auto withoutCard = Change([](Envelope& e) {
    std::erase_if(e.fields, [](const auto& field) { return field.first == "cardInfo" || field.first == "cardPassword"; });
  });
  struct Case {
    const char* action;
    const char* name;
    Change change;
    const char* differs;  // nothing: the first answer; else refused, this field among those that differ
  };
  const Change unchanged = [](Envelope&) {};
  const Case cases[] = {
      {"TivoxCardPay", "unchanged", unchanged, nullptr},
      {"TivoxCardPay", "without its card data", withoutCard, nullptr},
      {"TivoxCardPay", "rebuilt after a restart", rebuilt, nullptr},
      {"TivoxCardPay", "of another amount", set("orderAmt", "7"), "orderAmt"},
      {"TivoxCardPay", "to another merchant", set("merchantId", "0001000002"), "merchantId"},
      {"TivoxCardPay", "from another card", set("cardInfo", kOtherCardRecord), "cardInfo"},
      {"TivoxAcctPay", "unchanged", unchanged, nullptr},
      {"TivoxAcctPay", "rebuilt after a restart", rebuilt, nullptr},
      {"TivoxAcctPay", "of another amount", set("orderAmt", "4900000"), "orderAmt"},
      {"TivoxAcctPay", "of another product", set("productId", "0000000005"), "productId"},
      {"TivoxAcctPay", "from another account", set("acctType", "01"), "acctType"},
      {"HXNoCardPay", "unchanged", unchanged, nullptr},
      {"HXNoCardPay", "rebuilt after a restart", rebuilt, nullptr},
      {"HXNoCardPay", "of another amount", set("orderAmt", "7"), "orderAmt"},
      // Its card text is known only by decrypting it, which a repeat never
      // costs: another text, even of the same card, is another request.
      {"HXNoCardPay", "its card text encrypted anew",
       Change([](Envelope& e) {
         setField(e, "cardInfo", noCardText("13800138000|张三|110101199003071234|1|6222021234567890|123456"));
       }),
       "cardInfo"},
      {"HXNoCardPay", "to another merchant", set("merchantId", "0001000002"), "merchantId"},
      {"TivoxAlipay1", "unchanged", unchanged, nullptr},
      {"TivoxAlipay1", "rebuilt after a restart", rebuilt, nullptr},
      {"TivoxAlipay1", "of another amount", set("orderAmt", "7"), "orderAmt"},
      {"TivoxAlipay1", "by another payer code", set("dynamicId", "287634438256643999"), "dynamicId"},
      {"TivoxCash", "unchanged", unchanged, nullptr},
      {"TivoxCash", "rebuilt after a restart", rebuilt, nullptr},
      {"TivoxCash", "of 4,900,000 fen without the password",
       Change([](Envelope& e) {
         setField(e, "cashAmt", "4900000");
         std::erase_if(e.fields, [](const auto& field) { return field.first == "password"; });
       }),
       "cashAmt"},
      {"TivoxCash", "to another card for 7 fen",
       Change([this](Envelope& e) {
         setField(e, "cardIdx", otherCardIdx_);
         setField(e, "cardTag", "0456");
         setField(e, "cashAmt", "7");
       }),
       "cardIdx"},
      {"TivoxCash", "of the other cash type", set("cashType", "1"), "cashType"},
  };
  std::map<std::string, std::pair<Envelope, Reply>> firsts;
  const std::string wrongPassword = passwordField("wrong99");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + ", " + c.name);
    if (!firsts.contains(c.action)) {
      Envelope e = firstSending(c.action);
      Reply first = post(build(e));
      ASSERT_EQ(first.fields["respCode"], "0000") << first.body;
      firsts.emplace(c.action, std::make_pair(e, first));
    }
    const auto& [firstEnvelope, first] = firsts.at(c.action);
    Envelope repeat = firstEnvelope;
    c.change(repeat);
    withWrongSecrets(repeat, wrongPassword);
    env.advance(1);  // sent again later, signed anew
    setField(repeat, "transDate", transDate());
    setField(repeat, "transTime", transTime());
    const Value before = books();
    const std::int64_t uses = privateKeyUses();

    Reply r = post(build(repeat));
    const Value entry = lastLog();
    if (!c.differs) {
      EXPECT_EQ(r.body, first.body);
      EXPECT_FALSE(entry.contains("repeatDiffers")) << entry.dump();
    } else {
      EXPECT_EQ(r.fields["respCode"], kRepeatDiffers) << r.body;
      EXPECT_EQ(r.fields["respDesc"], "重复交易的内容与原交易不符，请核对后重新发起交易");
      EXPECT_EQ(r.fields["application"], std::string(c.action) + ".Rsp");
      const Value& differing = entry["repeatDiffers"];
      EXPECT_NE(std::find(differing.begin(), differing.end(), Value(c.differs)), differing.end()) << entry.dump();
    }
    EXPECT_TRUE(platform::boolOf(entry, "repeat")) << entry.dump();
    EXPECT_FALSE(entry.contains("secrets")) << entry.dump();
    EXPECT_EQ(privateKeyUses(), uses) << "nothing decrypted";
    EXPECT_EQ(books(), before) << "nothing moved, no try counted";
  }
  // Every first sending was carried out once: four orders paid, 700 fen
  // from the balance and 1000 withdrawn.
  const Value member = control({{"get", "user"}, {"mobile", kLoginMobile}})["user"];
  EXPECT_EQ(platform::int64Of(member, "balance"), 12345 - 700 - 1000);
  EXPECT_EQ(platform::int64Of(member, "cashBalance"), 10000 - 1000);
  int paid = 0;
  const Value orders = control({{"get", "orders"}})["orders"];
  for (const auto& o : orders) paid += platform::stringOf(o, "status") == "paid";
  EXPECT_EQ(paid, 4);
}

class EnquiriesTest : public RepeatsTest {
 protected:
  // A first sending the action refuses: a payment of another amount than
  // its order's, a withdrawal of more than the withdrawable balance.
  Envelope refusedFirstSending(const std::string& action) {
    Envelope e = firstSending(action);
    if (action == "TivoxCash") {
      setField(e, "cashAmt", "20000");
    } else {
      setField(e, "orderAmt", "701");
    }
    return e;
  }

  // Every log entry of an enquiry says so, and none shows a secret of it.
  static void expectEnquiryEntry(const Value& entry) {
    EXPECT_TRUE(platform::boolOf(entry, "enquiry")) << entry.dump();
    EXPECT_FALSE(entry.contains("secrets")) << entry.dump();
  }

  // What the sendings carried out took, each as firstSending makes it: a
  // payment pays its order (the balance payment 700 fen from the balance),
  // a withdrawal withdraws 1000 fen.
  struct Charged {
    int paidOrders = 0;
    std::int64_t fromBalance = 0;
    std::int64_t withdrawn = 0;

    void add(const std::string& action) {
      paidOrders += action != "TivoxCash";
      fromBalance += action == "TivoxAcctPay" ? 700 : 0;
      withdrawn += action == "TivoxCash" ? 1000 : 0;
    }
  };
  // The member's balances and the paid orders are what `charged` took of
  // them, and no more.
  void expectCharged(const Charged& charged) {
    const Value member = control({{"get", "user"}, {"mobile", kLoginMobile}})["user"];
    EXPECT_EQ(platform::int64Of(member, "balance"),
              12345 - charged.fromBalance - charged.withdrawn);
    EXPECT_EQ(platform::int64Of(member, "cashBalance"), 10000 - charged.withdrawn);
    int paid = 0;
    const Value orders = control({{"get", "orders"}})["orders"];
    for (const auto& o : orders) paid += platform::stringOf(o, "status") == "paid";
    EXPECT_EQ(paid, charged.paidOrders);
  }
};

TEST_F(EnquiriesTest, AnEnquiryAboutASendingReceivedIsAnsweredAsARepeat) {
  struct Case {
    const char* action;
    bool refusedFirst;    // the first sending was refused
    const char* changed;  // nothing: the enquiry carries the first sending's fields
    const char* changedTo;
  };
  const Case cases[] = {
      {"TivoxCardPay", false, nullptr, nullptr},
      {"TivoxCardPay", true, nullptr, nullptr},
      {"TivoxCardPay", false, "orderAmt", "7"},
      {"TivoxAcctPay", false, nullptr, nullptr},
      {"TivoxAcctPay", true, nullptr, nullptr},
      {"TivoxAcctPay", false, "acctType", "01"},
      {"HXNoCardPay", false, nullptr, nullptr},
      {"HXNoCardPay", true, nullptr, nullptr},
      {"HXNoCardPay", false, "merchantId", "0001000002"},
      {"TivoxAlipay1", false, nullptr, nullptr},
      {"TivoxAlipay1", true, nullptr, nullptr},
      {"TivoxAlipay1", false, "dynamicId", "287634438256643999"},
      {"TivoxCash", false, nullptr, nullptr},
      {"TivoxCash", true, nullptr, nullptr},
      {"TivoxCash", false, "cashType", "1"},
  };
  std::map<std::pair<std::string, bool>, std::pair<Envelope, Reply>> firsts;
  Charged charged;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.refusedFirst ? ", refused first" : ", charged first") +
                 (c.changed ? std::string(", ") + c.changed + " changed" : std::string()));
    const auto key = std::make_pair(std::string(c.action), c.refusedFirst);
    if (!firsts.contains(key)) {
      server_clock::moveOn(env, server, 61);  // a withdrawal's next code may be asked for
      Envelope e = c.refusedFirst ? refusedFirstSending(c.action) : firstSending(c.action);
      Reply first = post(build(e));
      if (c.refusedFirst) {
        ASSERT_NE(first.fields["respCode"], "0000") << first.body;
      } else {
        ASSERT_EQ(first.fields["respCode"], "0000") << first.body;
        charged.add(c.action);
      }
      firsts.emplace(key, std::make_pair(e, first));
    }
    const auto& [firstEnvelope, first] = firsts.at(key);
    env.advance(1);
    Envelope enquiry = enquiryAbout(firstEnvelope);
    if (c.changed) setField(enquiry, c.changed, c.changedTo);
    const Value before = books();
    const std::int64_t uses = privateKeyUses();

    Reply r = post(build(enquiry));
    const Value entry = lastLog();
    if (!c.changed) {
      EXPECT_EQ(r.body, first.body);
    } else {
      EXPECT_EQ(r.fields["respCode"], kRepeatDiffers) << r.body;
      EXPECT_EQ(entry["repeatDiffers"], Value::array({c.changed})) << entry.dump();
    }
    expectEnquiryEntry(entry);
    EXPECT_TRUE(platform::boolOf(entry, "repeat")) << entry.dump();
    EXPECT_EQ(privateKeyUses(), uses) << "nothing decrypted";
    EXPECT_EQ(books(), before) << "nothing moved, no try counted";
  }
  // Each first sending carried out charged once, the refused ones nothing.
  expectCharged(charged);
}

// The enquiry comes as the application sends it after a restart (its
// numbering and amount, nothing it never keeps), or with every field of the
// sending: the first sending that arrives later gets its answer either way,
// whatever more it carries.
TEST_F(EnquiriesTest, AnEnquiryAboutASendingNeverReceivedSettlesItsNumberingUncharged) {
  struct Case {
    std::string action;
    bool afterRestart;
  };
  std::vector<Case> cases;
  for (const bool afterRestart : {true, false}) {
    for (const char* action : pay_actions::kPayActions) cases.push_back({action, afterRestart});
  }
  Charged charged;
  for (const auto& [action, afterRestart] : cases) {
    SCOPED_TRACE(action + (afterRestart ? ", after a restart" : ", with every field"));
    server_clock::moveOn(env, server, 61);
    const Envelope sending = firstSending(action);  // held up in the network
    env.advance(1);
    Envelope enquiry = enquiryAbout(sending);
    if (afterRestart) {
      static const std::set<std::string> kept = {
          "mobileNo",   "merchantId",  "orderId",   "orderAmt",  "cashAmt",
          "transLogNo", "firstSentAt", "transDate", "transTime", "enquiry"};
      std::erase_if(enquiry.fields, [&](const auto& field) { return !kept.contains(field.first); });
    }
    const Value before = books();
    const std::int64_t uses = privateKeyUses();

    Reply enquired = post(build(enquiry));
    EXPECT_EQ(enquired.fields["respCode"], "0090") << enquired.body;
    EXPECT_EQ(enquired.fields["respDesc"], "银行未收到该笔交易，未扣款");
    EXPECT_EQ(enquired.fields["application"], std::string(action) + ".Rsp");
    const Value entry = lastLog();
    expectEnquiryEntry(entry);
    EXPECT_FALSE(entry.contains("repeat")) << entry.dump();
    EXPECT_EQ(privateKeyUses(), uses) << "nothing decrypted";
    EXPECT_EQ(books(), before) << "nothing moved, no order touched, no try counted";

    // The first sending arrives after all, with its secrets right: it gets
    // the enquiry's answer, and is not carried out.
    Reply late = post(build(sending));
    EXPECT_EQ(late.body, enquired.body);
    EXPECT_TRUE(platform::boolOf(lastLog(), "repeat")) << lastLog().dump();
    EXPECT_EQ(privateKeyUses(), uses) << "nothing decrypted";
    EXPECT_EQ(books(), before) << "not carried out";
    if (action != "TivoxCash") {
      EXPECT_EQ(orderStatus(fieldOf(sending, "orderId")), "created");
    }

    // A new try is a new transaction, and the order is still there to pay.
    env.advance(1);
    Reply retried = post(build(newTry(sending)));
    EXPECT_EQ(retried.fields["respCode"], "0000") << retried.body;
    charged.add(action);
  }
  // Only the new tries were charged.
  expectCharged(charged);
}

// A request that is refused before its numbering is looked at (outside a
// session, out of time, or without a numbering) keeps no answer for it:
// the first sending that follows is carried out.
TEST_F(EnquiriesTest, AnEnquiryRefusedBeforeItsNumberingIsLookedAtSettlesNothing) {
  using Change = std::function<void(Envelope&)>;
  auto without = [](const char* name) {
    return Change([name](Envelope& e) {
      std::erase_if(e.fields, [name](const auto& f) { return f.first == name; });
    });
  };
  const Change outsideSession = [](Envelope& e) { e.token = "0000"; };
  struct Case {
    const char* action;
    const char* name;
    Change change;
    const char* code;
    const char* desc;
  };
  const char* kNoSession = "登录已失效，请重新登录";
  const char* kPaymentMalformed = "报文格式错误: 查询缺少订单号或交易流水号";
  const char* kWithdrawalMalformed = "报文格式错误: 查询缺少交易流水号或首次发送时间";
  const Case cases[] = {
      {"TivoxCardPay", "outside a session", outsideSession, "0002", kNoSession},
      {"TivoxAcctPay", "outside a session", outsideSession, "0002", kNoSession},
      {"HXNoCardPay", "outside a session", outsideSession, "0002", kNoSession},
      {"TivoxAlipay1", "outside a session", outsideSession, "0002", kNoSession},
      {"TivoxCash", "outside a session", outsideSession, "0002", kNoSession},
      {"TivoxCardPay", "without its number, outside a session", Change([&](Envelope& e) {
         without("transLogNo")(e);
         outsideSession(e);
       }),
       "0002", kNoSession},
      {"TivoxAcctPay", "sent 11 minutes ago", Change([this](Envelope& e) {
         const double then = env.now() - 11 * 60;
         setField(e, "transDate", platform::formatDate(then, "yyyyMMdd"));
         setField(e, "transTime", platform::formatDate(then, "HHmmss"));
       }),
       "0092", "交易时间与服务器时间相差超过10分钟，请校准手机时间后重试"},
      {"TivoxCardPay", "without its number", without("transLogNo"), "0097", kPaymentMalformed},
      {"TivoxAcctPay", "without its order", without("orderId"), "0097", kPaymentMalformed},
      {"HXNoCardPay", "with an empty number",
       Change([](Envelope& e) { setField(e, "transLogNo", ""); }), "0097", kPaymentMalformed},
      {"TivoxAlipay1", "without its order", without("orderId"), "0097", kPaymentMalformed},
      {"TivoxCash", "without its first sending's time", without("firstSentAt"), "0097",
       kWithdrawalMalformed},
      {"TivoxCash", "with a five-digit number",
       Change([](Envelope& e) { setField(e, "transLogNo", "12345"); }), "0097",
       kWithdrawalMalformed},
  };
  Charged charged;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + ", " + c.name);
    server_clock::moveOn(env, server, 61);
    const Envelope sending = firstSending(c.action);
    env.advance(1);
    Envelope enquiry = enquiryAbout(sending);
    c.change(enquiry);
    const Value before = books();
    const std::int64_t uses = privateKeyUses();

    Reply r = post(build(enquiry));
    EXPECT_EQ(r.fields["respCode"], c.code) << r.body;
    EXPECT_EQ(r.fields["respDesc"], c.desc);
    expectEnquiryEntry(lastLog());
    EXPECT_EQ(privateKeyUses(), uses) << "nothing decrypted";
    EXPECT_EQ(books(), before) << "nothing moved, no try counted";

    Reply first = post(build(sending));
    EXPECT_EQ(first.fields["respCode"], "0000") << first.body;
    EXPECT_FALSE(lastLog().contains("repeat")) << lastLog().dump();
    charged.add(c.action);
  }
  expectCharged(charged);
}

// On an action whose requests are not numbered the field asks nothing, and
// a payment's field asks for an enquiry only with "1".
TEST_F(EnquiriesTest, TheEnquiryFieldAsksNothingElse) {
  Envelope request = order(token_, "700");
  setField(request, "enquiry", "1");
  Reply registered = post(build(request));
  EXPECT_EQ(registered.fields["respCode"], "0000") << registered.body;
  EXPECT_FALSE(lastLog().contains("enquiry")) << lastLog().dump();
  ASSERT_FALSE(registered.fields["orderId"].empty()) << registered.body;

  Envelope payment = cardPayment(token_, registered.fields["orderId"], "700");
  setField(payment, "enquiry", "0");
  Reply paid = post(build(payment));
  EXPECT_EQ(paid.fields["respCode"], "0000") << paid.body;
  EXPECT_EQ(orderStatus(registered.fields["orderId"]), "paid");
}

class RepeatsOfAnEarlierStateTest : public RepeatsTest {
 protected:
  PayServerProcess::Options serverOptions() override {
    PayServerProcess::Options options;
    options.stateFile = env.dataRoot() + "/payserver.db";
    return options;
  }
};

// An answer kept by an earlier version, without the digests of what its
// payment asked for, still answers the payment's repeats as it did: the
// first answer, whatever the repeat asks for.
TEST_F(RepeatsOfAnEarlierStateTest, ARepeatOfAnAnswerKeptWithoutDigestsGetsTheFirstAnswer) {
  Envelope payment = firstSending("TivoxCardPay");
  Reply first = post(build(payment));
  ASSERT_EQ(first.fields["respCode"], "0000") << first.body;
  PayServerProcess::Options options = serverOptions();
  options.port = server.port();
  server.stop();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(options.stateFile.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE payment_answers SET material = NULL", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_changes(db), 1);
  sqlite3_close(db);
  ASSERT_TRUE(server.start(options)) << server.lastError();

  env.advance(1);
  setField(payment, "orderAmt", "7");
  setField(payment, "transDate", transDate());
  setField(payment, "transTime", transTime());
  Reply again = post(build(payment));
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(orderStatus(fieldOf(payment, "orderId")), "paid");
}

// The requests an earlier version saw, kept in its table of them, are
// refused when sent again as before.
TEST_F(RepeatsOfAnEarlierStateTest, ARequestAnEarlierVersionSawIsStillRefused) {
  env.advance(1);
  const std::string signInText = build(login());
  ASSERT_EQ(post(signInText).fields["respCode"], "0000");
  PayServerProcess::Options options = serverOptions();
  options.port = server.port();
  server.stop();
  state_sql::run(options.stateFile,
                 "CREATE TABLE seen_requests (sign TEXT PRIMARY KEY, action TEXT, seenAt REAL);"
                 "CREATE INDEX seen_requests_by_time ON seen_requests (seenAt);"
                 "INSERT INTO seen_requests SELECT sign, action, seenAt FROM seen_signs;"
                 "DROP TABLE seen_signs;");
  ASSERT_TRUE(server.start(options)) << server.lastError();

  Reply again = post(signInText);
  EXPECT_EQ(again.fields["respCode"], "0093") << again.body;
  EXPECT_EQ(state_sql::firstText(options.stateFile,
                                 "SELECT name FROM sqlite_master WHERE name = 'seen_requests'"),
            "")
      << "moved, not kept twice";
}

}  // namespace
