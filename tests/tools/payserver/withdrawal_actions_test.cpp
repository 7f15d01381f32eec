// The withdrawal actions of the stand-in payment server: binding cards in
// the one store of bound cards ("BankCardBind"), the banks and their
// branches ("GetBankHeadQuarter", "GetBankBranch"), the card count of the
// card list, and the withdrawal ("TivoxCash") with what it refuses: both
// need a registered real name. A withdrawal is numbered by its log number
// and the time of its first sending; sent again under both, asking for the
// same amount, card and cash type, it gets the first answer, whatever code
// and password it carries, also after the server was restarted or killed.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "tests/support/connected_payserver.h"
#include "tests/support/server_clock.h"
#include "tests/tools/payserver/payment_fixture.h"
#include "tests/tools/payserver/secret_search.h"

namespace {

using payment_fixture::kIcbcShanghaiBranch;
using platform::Value;

constexpr const char* kCashMember = "13900139000";
constexpr const char* kCashPassword = "pass135";
constexpr const char* kStrangerMobile = "13700137000";

// What numbers a withdrawal: the phone's log number and the time of its
// first sending, both sent again unchanged with every repeat of it.
struct Numbering {
  std::string transLogNo;
  std::string firstSentAt;
};

class WithdrawalActionsTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (HasFatalFailure()) return;
    useServerKeys();
    addMembers();
  }

  void addMembers() {
    Value other = server.control({{"user", {{"mobileNo", kStrangerMobile}, {"password", "x12345"}}}});
    ASSERT_TRUE(platform::boolOf(other, "ok")) << other.dump();
    signIn({{"mobileNo", kCashMember}, {"password", kCashPassword}, {"realName", "张三"},
            {"authenFlag", "3"}, {"balance", 10000}, {"cashBalance", 6000}});
  }

  // From here on the server keeps its state in a file: started again so,
  // on the same port, with the members of SetUp.
  void keepStateInFile(const std::string& file = {}) {
    server.stop();
    options_.stateFile = file.empty() ? env.dataRoot() + "/payserver.db" : file;
    options_.port = server.port();
    ASSERT_TRUE(server.start(options_)) << server.lastError();
    addMembers();
  }
  // Ends the server, by SIGKILL when `killed` (nothing tidied up), else as
  // it is stopped; runs `meanwhile`; starts it again on its state file.
  void restart(bool killed, const std::function<void()>& meanwhile = {}) {
    if (killed) {
      ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
    }
    server.stop();
    if (meanwhile) meanwhile();
    ASSERT_TRUE(server.start(options_)) << server.lastError();
  }
  // Runs `sql` on the state file of the stopped server.
  void editState(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(options_.stateFile.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(result, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    EXPECT_GT(sqlite3_total_changes(db), 0) << sql;
    sqlite3_close(db);
  }

  Value bind(const std::string& bankId, const std::string& accountNo, const std::string& cardIdx = "00",
             const std::string& bindType = "01") {
    return send({{"application", "BankCardBind"}, {"mobileNo", kCashMember}, {"bankId", bankId},
                 {"accountNo", accountNo}, {"bindType", bindType}, {"cardIdx", cardIdx}});
  }
  Value list(const std::string& bindType) {
    return send({{"application", "GetBankCardList2"}, {"mobileNo", kCashMember}, {"bindType", bindType},
                 {"cardIdx", "0"}, {"cardNum", "10"}});
  }
  std::string code() {
    Value sent = send({{"application", "GetMobileMac"}, {"mobileNo", kCashMember}, {"appType", "TivoxCash"}});
    EXPECT_EQ(platform::stringOf(sent, "respCode"), "0000") << sent.dump();
    return platform::stringOf(server.control({{"mobileMac", kCashMember}}), "code");
  }
  Value codeState() { return server.control({{"mobileMac", kCashMember}, {"appType", "TivoxCash"}}); }

  // A new withdrawal's numbering: the next log number, first sent now.
  Numbering fresh() {
    char number[8];
    std::snprintf(number, sizeof number, "%06d", ++logNumber_);
    return {number, platform::formatDate(env.now(), "yyyyMMddHHmmss")};
  }
  // A withdrawal's fields, numbered as a new one unless `numbering` is
  // given; without the password when `password` is empty.
  Value cashFields(const std::string& cardIdx, const std::string& cardTag, const std::string& fen,
                   const std::string& password, const std::string& mobileMac,
                   const std::optional<Numbering>& numbering = std::nullopt) {
    const Numbering n = numbering ? *numbering : fresh();
    Value params = {{"application", "TivoxCash"}, {"mobileNo", kCashMember}, {"cardIdx", cardIdx},
                    {"cardTag", cardTag},         {"cashAmt", fen},          {"mobileMac", mobileMac},
                    {"cashType", "0"},            {"transLogNo", n.transLogNo},
                    {"firstSentAt", n.firstSentAt}};
    if (!password.empty()) {
      params["password"] = password;
      params["encodetype"] = "userpassword";
    }
    return params;
  }
  Value cash(const std::string& cardIdx, const std::string& cardTag, const std::string& fen,
             const std::string& password, const std::string& mobileMac,
             const std::optional<Numbering>& numbering = std::nullopt) {
    return send(cashFields(cardIdx, cardTag, fen, password, mobileMac, numbering));
  }
  Value member() { return server.control({{"get", "user"}, {"mobile", kCashMember}})["user"]; }
  Value withdrawals() {
    return server.control({{"get", "withdrawals"}, {"mobile", kCashMember}})["withdrawals"];
  }
  // The member's balance, withdrawable balance and withdrawals.
  Value books() { return {member(), withdrawals()}; }
  // The books agree with `fen` paid out of the first balances (10000 and
  // 6000) in `count` withdrawals, the last one of `lastFen` numbered `last`.
  void expectPaidOut(std::int64_t fen, std::size_t count, const std::string& lastFen = {},
                     const Numbering& last = {}) {
    EXPECT_EQ(platform::int64Of(member(), "balance"), 10000 - fen);
    EXPECT_EQ(platform::int64Of(member(), "cashBalance"), 6000 - fen);
    const Value kept = withdrawals();
    ASSERT_EQ(kept.size(), count) << kept.dump();
    if (count == 0 || lastFen.empty()) return;
    EXPECT_EQ(platform::stringOf(kept[count - 1], "cashAmt"), lastFen);
    EXPECT_EQ(platform::stringOf(kept[count - 1], "transLogNo"), last.transLogNo);
    EXPECT_EQ(platform::stringOf(kept[count - 1], "firstSentAt"), last.firstSentAt);
  }

  // The card number in every form a file could hold it: those of the
  // search (digits, ASCII hex, BCD) and as people write it, in fours.
  static secret_search::Secret everyFormOf(const std::string& number) {
    secret_search::Secret secret = secret_search::cardNumber(number);
    std::string spaced;
    for (std::size_t i = 0; i < number.size(); ++i) spaced += (i && i % 4 == 0 ? " " : "") + number.substr(i, 1);
    secret.forms.push_back({"in fours", spaced});
    return secret;
  }
  // Each form of the number found in any file of the folder: the state and
  // its log and index when there are.
  std::vector<std::string> numberFoundIn(const std::string& folder, const std::string& number) {
    std::vector<secret_search::Place> places;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      auto bytes = platform::readFile(entry.path().string());
      EXPECT_TRUE(bytes) << entry.path();
      places.push_back({entry.path().filename().string(), bytes.value_or("")});
    }
    std::string names;
    for (const auto& place : places) names += place.name + " ";
    EXPECT_NE(names.find("payserver.db "), std::string::npos) << names;
    return secret_search::findSecrets(places, {everyFormOf(number)});
  }
  Value tradeRecords() {
    return server.control({{"get", "tradeRecords"}, {"mobile", kCashMember}})["tradeRecords"];
  }

  PayServerProcess::Options options_;
  int logNumber_ = 0;
};

TEST_F(WithdrawalActionsTest, BanksAndBranchesComeInPagesNarrowedByTheCondition) {
  Value banks = send({{"application", "GetBankHeadQuarter"}, {"token", "0000"}});
  ASSERT_EQ(platform::stringOf(banks, "respCode"), "0000") << banks.dump();
  ASSERT_GT(banks["resultBean"].size(), 10u);
  EXPECT_EQ(banks["resultBean"][0], (Value{{"bankId", "102"}, {"bankName", "中国工商银行"}}));

  struct Case {
    const char* condition;
    const char* offset;
    std::size_t rows;
    const char* isLast;
  } cases[] = {
      {"", "0", 10, "0"}, {"", "10", 10, "0"}, {"", "20", 5, "1"}, {"中山路", "0", 1, "1"}, {"无此路", "0", 0, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.condition) + "@" + c.offset);
    Value page = send({{"application", "GetBankBranch"}, {"bankId", "102"}, {"bankProvinceId", "310000"},
                       {"bankCityId", "310100"}, {"condition", c.condition}, {"offset", c.offset}});
    ASSERT_EQ(platform::stringOf(page, "respCode"), "0000") << page.dump();
    EXPECT_EQ(page["resultBean"].size(), c.rows);
    EXPECT_EQ(platform::stringOf(page["summary"], "isLast"), c.isLast);
  }
  Value elsewhere = send({{"application", "GetBankBranch"}, {"bankId", "102"}, {"bankProvinceId", "330000"},
                          {"bankCityId", "310100"}, {"condition", ""}, {"offset", "0"}});
  EXPECT_EQ(platform::stringOf(elsewhere, "respCode"), "0005") << "a city of another province";
}

TEST_F(WithdrawalActionsTest, BindingAddsOrChangesACardOfTheKindAtABranch) {
  struct Refusal {
    const char* bankId;
    const char* accountNo;
    const char* cardIdx;
    const char* bindType;
  } refusals[] = {
      {"102", "6222021234567890", "00", "01"},                 // a bank, not a branch
      {"10231010026", "6222021234567890", "00", "01"},         // no 26th branch
      {kIcbcShanghaiBranch, "62220212345", "00", "01"},         // 11 digits
      {kIcbcShanghaiBranch, "6222021234567890", "00", "03"},    // no such kind
      {kIcbcShanghaiBranch, "6222021234567890", "12345", "01"}, // no such card
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.bankId);
    EXPECT_EQ(platform::stringOf(bind(r.bankId, r.accountNo, r.cardIdx, r.bindType), "respCode"), "0005");
  }
  EXPECT_EQ(platform::stringOf(list("01"), "numOfCard"), "0");

  Value added = bind(kIcbcShanghaiBranch, "6222021234567890");
  ASSERT_EQ(platform::stringOf(added, "respCode"), "0000") << added.dump();
  EXPECT_EQ(platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890"), "respDesc"), "该卡已绑定");
  // The same number in another kind is another card of the one store.
  EXPECT_EQ(platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890", "00", "04"), "respCode"), "0000");
  const std::string cardIdx = platform::stringOf(added, "cardIdx");
  Value changed = bind("10533010005", "6227001234567894321", cardIdx);
  ASSERT_EQ(platform::stringOf(changed, "respCode"), "0000") << changed.dump();

  Value withdrawal = list("01");
  EXPECT_EQ(platform::stringOf(withdrawal, "numOfCard"), "1");
  ASSERT_EQ(withdrawal["resultBean"].size(), 1u);
  const Value& card = withdrawal["resultBean"][0];
  EXPECT_EQ(platform::stringOf(card, "cardIdx"), cardIdx);
  EXPECT_EQ(platform::stringOf(card, "accountNo"), "6227001234567894321");
  EXPECT_EQ(platform::stringOf(card, "bankId"), "105");
  EXPECT_EQ(platform::stringOf(card, "bankName"), "中国建设银行");
  EXPECT_EQ(platform::stringOf(card, "bankProvince"), "浙江省");
  EXPECT_EQ(platform::stringOf(card, "bankCity"), "杭州市");
  EXPECT_EQ(platform::stringOf(card, "branchBankId"), "10533010005");
  EXPECT_EQ(platform::stringOf(card, "name"), "张三");
  EXPECT_EQ(platform::stringOf(list("04"), "numOfCard"), "1");
}

TEST_F(WithdrawalActionsTest, AWithdrawalNeedsTheUsersCardPasswordCodeAndWithdrawableBalance) {
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  Value othersCard = server.control({{"bankCard", {{"accountNo", "6222020000000001111"}}},
                                     {"mobile", kStrangerMobile}, {"bindType", "01"}});
  const std::string creditIdx =
      platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890999", "00", "04"), "cardIdx");
  const std::string good = code();
  struct Case {
    std::string cardIdx;
    const char* cardTag;
    const char* fen;
    const char* password;
    bool goodCode;
    const char* respCode;
  } cases[] = {
      {platform::stringOf(othersCard, "cardIdx"), "1111", "100", kCashPassword, true, "0005"},
      {creditIdx, "0999", "100", kCashPassword, true, "0005"},  // not a withdrawal card
      {cardIdx, "0124", "100", kCashPassword, true, "0005"},    // another tag
      {cardIdx, "0123", "0", kCashPassword, true, "0005"},
      {cardIdx, "0123", "100", "wrong1", true, "0004"},
      {cardIdx, "0123", "100", kCashPassword, false, "0056"},
      {cardIdx, "0123", "6001", kCashPassword, true, "0051"},   // above the withdrawable 60.00
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cardTag) + " " + c.fen + " " + c.respCode);
    Value refused = cash(c.cardIdx, c.cardTag, c.fen, c.password, c.goodCode ? good : "000000x");
    EXPECT_EQ(platform::stringOf(refused, "respCode"), c.respCode) << refused.dump();
  }
  EXPECT_EQ(platform::int64Of(member(), "balance"), 10000);
  EXPECT_EQ(platform::int64Of(member(), "cashBalance"), 6000);

  // The withdrawal refused for the balance used the code: another one.
  Value done = cash(cardIdx, "0123", "6000", kCashPassword, code());
  ASSERT_EQ(platform::stringOf(done, "respCode"), "0000") << done.dump();
  EXPECT_EQ(platform::int64Of(member(), "balance"), 4000);
  EXPECT_EQ(platform::int64Of(member(), "cashBalance"), 0);
  Value kept = server.control({{"get", "withdrawals"}, {"mobile", kCashMember}})["withdrawals"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(platform::stringOf(kept[0], "cashAmt"), "6000");
  EXPECT_EQ(platform::stringOf(kept[0], "cardIdx"), cardIdx);
}

TEST_F(WithdrawalActionsTest, WithoutARegisteredRealNameNoCardIsBoundAndNothingWithdrawn) {
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  struct Case {
    const char* authenFlag;
    const char* realName;
  } cases[] = {{"0", ""}, {"4", "张三"}, {"3", ""}};
  const std::string mac = code();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.authenFlag) + " " + c.realName);
    signIn({{"mobileNo", kCashMember}, {"authenFlag", c.authenFlag}, {"realName", c.realName}});
    Value bound = bind(kIcbcShanghaiBranch, "6222021234567890456");
    EXPECT_EQ(platform::stringOf(bound, "respCode"), "0005") << bound.dump();
    EXPECT_EQ(platform::stringOf(bound, "respDesc"), "未完成实名注册，不能绑定银行卡");
    Value cashed = cash(cardIdx, "0123", "100", kCashPassword, mac);
    EXPECT_EQ(platform::stringOf(cashed, "respCode"), "0005") << cashed.dump();
    EXPECT_EQ(platform::stringOf(cashed, "respDesc"), "未完成实名注册，不能提现");
    EXPECT_EQ(platform::stringOf(list("01"), "numOfCard"), "1");
    EXPECT_EQ(platform::int64Of(member(), "balance"), 10000);
  }
}

TEST_F(WithdrawalActionsTest, AWithdrawalIsAtMostTwoHundredThousandYuan) {
  signIn({{"mobileNo", kCashMember}, {"balance", 30000000}, {"cashBalance", 30000000}});
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  const std::string mac = code();
  Value over = cash(cardIdx, "0123", "20000001", kCashPassword, mac);
  EXPECT_EQ(platform::stringOf(over, "respDesc"), "单笔提现金额不能超过200000元") << over.dump();
  EXPECT_EQ(platform::int64Of(member(), "balance"), 30000000);
  Value limit = cash(cardIdx, "0123", "20000000", kCashPassword, mac);
  EXPECT_EQ(platform::stringOf(limit, "respCode"), "0000") << limit.dump();
  EXPECT_EQ(platform::int64Of(member(), "balance"), 10000000);
}

TEST_F(WithdrawalActionsTest, AWithdrawalSentAgainUnderItsNumberGetsTheFirstAnswer) {
  keepStateInFile();
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  const std::string otherIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890456"), "cardIdx");
  const Numbering number = fresh();
  const std::string mac = code();
  const Value first = cash(cardIdx, "0123", "1000", kCashPassword, mac, number);
  ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
  expectPaidOut(1000, 1, "1000", number);
  // The code the phone holds after the first was sent, live while only
  // repeats come.
  const std::string later = code();

  enum class Code { First, Later, Wrong, NewComingOutAsTheFirst };
  enum class Restart { None, Stopped, Killed };
  struct Case {
    const char* name;
    Numbering numbering;
    Code code;
    const char* password;
    Restart restart;
    std::string cardIdx;
    const char* cardTag;
    const char* fen;
    const char* respCode;  // nothing: the first answer, and nothing moves
  };
  const Numbering sentLater{number.transLogNo, platform::formatDate(env.now() + 3600, "yyyyMMddHHmmss")};
  const Case cases[] = {
      {"the same with a later code", number, Code::Later, kCashPassword, Restart::None, cardIdx, "0123", "1000",
       nullptr},
      {"the same without the password", number, Code::First, "", Restart::None, cardIdx, "0123", "1000", nullptr},
      {"the same with a wrong code and password", number, Code::Wrong, "wrong1", Restart::None, cardIdx, "0123",
       "1000", nullptr},
      // Under its numbering, it must ask for what the first sending asked.
      {"the same, of another amount to another card", number, Code::Later, kCashPassword, Restart::None, otherIdx,
       "0456", "2000", "0091"},
      {"the same after a restart", number, Code::Later, "", Restart::Stopped, cardIdx, "0123", "1000", nullptr},
      {"the same after the server was killed", number, Code::Later, "", Restart::Killed, cardIdx, "0123", "1000",
       nullptr},
      // The phone's log numbers start again on a new install.
      {"the number first sent at another time", sentLater, Code::Later, kCashPassword, Restart::None, cardIdx,
       "0123", "1000", "0000"},
      {"a new withdrawal with the code just spent", fresh(), Code::Later, kCashPassword, Restart::None, cardIdx, "0123",
       "1000", "0056"},
      // The code sent next came out as the spent one: a live code.
      {"a new withdrawal whose code came out as the spent one", fresh(), Code::NewComingOutAsTheFirst,
       kCashPassword, Restart::Stopped, cardIdx, "0123", "1000", "0000"},
  };
  std::int64_t paidOut = 1000;
  std::size_t count = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mobileMac = c.code == Code::Later ? later : c.code == Code::Wrong ? "000000" : mac;
    if (c.code == Code::NewComingOutAsTheFirst) code();
    if (c.restart != Restart::None) {
      restart(c.restart == Restart::Killed, [&] {
        if (c.code == Code::NewComingOutAsTheFirst) {
          editState("UPDATE mobile_codes SET code = '" + mac + "' WHERE mobileNo = '" + kCashMember +
                    "' AND appType = 'TivoxCash' AND spent = 0");
        }
      });
    }
    const Value before = books();
    // Five times: a repeat counts no wrong try (the next cases would find
    // the password locked).
    for (int i = 0; i < (c.respCode ? 1 : 5); ++i) {
      Value answer = cash(c.cardIdx, c.cardTag, c.fen, c.password, mobileMac, c.numbering);
      if (!c.respCode) {
        EXPECT_EQ(answer, first);
        continue;
      }
      EXPECT_EQ(platform::stringOf(answer, "respCode"), c.respCode) << answer.dump();
      if (std::string(c.respCode) == "0056") {
        EXPECT_EQ(platform::stringOf(answer, "respDesc"), "短信验证码已使用，请重新获取");
      }
    }
    if (c.respCode && std::string(c.respCode) == "0000") {
      paidOut += 1000;
      expectPaidOut(paidOut, ++count, c.fen, c.numbering);
    } else {
      EXPECT_EQ(books(), before) << "nothing moved";
    }
    EXPECT_EQ(platform::intOf(codeState(), "wrongTries"), 0);
  }
  expectPaidOut(3000, 3);
}

TEST_F(WithdrawalActionsTest, ARefusedWithdrawalSentAgainKeepsItsRefusal) {
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  const Numbering number = fresh();
  const Value above = cash(cardIdx, "0123", "6001", kCashPassword, code(), number);
  ASSERT_EQ(platform::stringOf(above, "respCode"), "0051") << above.dump();
  // Even with enough to withdraw now, and a live code: one withdrawal, one
  // outcome.
  ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", kCashMember}, {"cashBalance", 8000}}}}), "ok"));
  const std::string live = code();
  EXPECT_EQ(cash(cardIdx, "0123", "6001", kCashPassword, live, number), above);
  EXPECT_EQ(platform::int64Of(member(), "cashBalance"), 8000);
  EXPECT_EQ(withdrawals().size(), 0u);

  // A new withdrawal is decided anew.
  Value anew = cash(cardIdx, "0123", "6001", kCashPassword, live);
  EXPECT_EQ(platform::stringOf(anew, "respCode"), "0000") << anew.dump();
  EXPECT_EQ(platform::int64Of(member(), "cashBalance"), 8000 - 6001);
}

TEST_F(WithdrawalActionsTest, AWithdrawalThatNeverReachedTheServerIsMadeWithTheCodeItCarriesLater) {
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  const Numbering number = fresh();
  const std::string early = code();
  ASSERT_TRUE(platform::boolOf(
      server.control({{"fault", "http500"}, {"count", 1}, {"action", "TivoxCash"}}), "ok"));
  Value lost = cash(cardIdx, "0123", "1000", kCashPassword, early, number);
  EXPECT_NE(platform::stringOf(lost, "respCode"), "0000") << lost.dump();
  expectPaidOut(0, 0);
  EXPECT_FALSE(platform::boolOf(codeState(), "spent"));

  // The user asks for another code (the first one is void then) and the
  // phone sends the withdrawal again, under its number, with that code.
  server_clock::moveOn(env, server, 60);
  const std::string later = code();
  Value made = cash(cardIdx, "0123", "1000", kCashPassword, later, number);
  ASSERT_EQ(platform::stringOf(made, "respCode"), "0000") << made.dump();
  expectPaidOut(1000, 1, "1000", number);
  EXPECT_EQ(cash(cardIdx, "0123", "1000", "", early, number), made) << "and it is known again";
  expectPaidOut(1000, 1);
}

TEST_F(WithdrawalActionsTest, AWithdrawalWithoutItsNumberOrFirstSendingIsRefusedBeforeAnythingMoves) {
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  const std::string mac = code();
  const Value before = books();
  struct Case {
    const char* transLogNo;
    const char* firstSentAt;  // nothing: not sent
    const char* respDesc;
  } cases[] = {
      {"", "20240506100000", "缺少字段: transLogNo"},
      {"12345", "20240506100000", "交易流水号错误"},
      {"1234567", "20240506100000", "交易流水号错误"},
      {"12345a", "20240506100000", "交易流水号错误"},
      {"000123", nullptr, "缺少字段: firstSentAt"},
      {"000123", "", "缺少字段: firstSentAt"},
      {"000123", "202405061000", "首次发送时间错误"},
      {"000123", "202405061000000", "首次发送时间错误"},
      {"000123", "2024-05-06 10:0", "首次发送时间错误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.transLogNo) + " " + (c.firstSentAt ? c.firstSentAt : "(none)"));
    Value params = cashFields(cardIdx, "0123", "1000", kCashPassword, mac,
                              Numbering{c.transLogNo, c.firstSentAt ? c.firstSentAt : ""});
    if (!c.firstSentAt) params.erase("firstSentAt");
    Value refused = send(params);
    EXPECT_EQ(platform::stringOf(refused, "respCode"), "0005") << refused.dump();
    EXPECT_EQ(platform::stringOf(refused, "respDesc"), c.respDesc);
    EXPECT_EQ(books(), before);
    const Value state = codeState();
    EXPECT_FALSE(platform::boolOf(state, "spent")) << "the code was not looked at";
    EXPECT_EQ(platform::intOf(state, "wrongTries"), 0);
  }
  const Numbering number{"000123", "20240506100000"};
  Value made = cash(cardIdx, "0123", "1000", kCashPassword, mac, number);
  EXPECT_EQ(platform::stringOf(made, "respCode"), "0000") << made.dump();
  expectPaidOut(1000, 1, "1000", number);
}

// A state of an earlier version has no table of the withdrawals' answers
// and may keep answers by text-message code: it gains the one, and the
// other answers nothing.
TEST_F(WithdrawalActionsTest, AStateOfAnEarlierVersionGainsTheWithdrawalsAnswers) {
  keepStateInFile();
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  const Value first = cash(cardIdx, "0123", "1000", kCashPassword, code());
  ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
  const std::string live = code();
  restart(false, [&] {
    editState(
        "DROP TABLE withdrawal_answers;"
        "CREATE TABLE code_answers (mobileNo TEXT NOT NULL, appType TEXT NOT NULL, code TEXT NOT NULL,"
        " usedFor TEXT NOT NULL, answer TEXT NOT NULL, PRIMARY KEY (mobileNo, appType, code));"
        "INSERT INTO code_answers VALUES ('" + std::string(kCashMember) + "', 'TivoxCash', '" + live +
        "', '1000|" + cardIdx + "|0123', '<RLPay><respCode>0000</respCode></RLPay>');");
  });
  const Numbering number = fresh();
  Value made = cash(cardIdx, "0123", "1000", kCashPassword, live, number);
  ASSERT_EQ(platform::stringOf(made, "respCode"), "0000") << made.dump();
  expectPaidOut(2000, 2, "1000", number);
  EXPECT_EQ(cash(cardIdx, "0123", "1000", "", live, number), made);
  expectPaidOut(2000, 2);
}

// A bound card's number is kept sealed, and a withdrawal keeps it masked:
// once the card is unbound it is in no file of the state's folder, the
// write-ahead log and its index included, whether the bank was killed
// (the log keeps every frame since its last copy) or stopped.
TEST_F(WithdrawalActionsTest, AnUnboundCardsNumberIsInNoFileOfTheStatesFolder) {
  const std::string folder = env.dataRoot() + "/bank";
  std::filesystem::create_directories(folder);
  keepStateInFile(folder + "/payserver.db");
  const std::string number = "6222021234567890123";
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, number), "cardIdx");
  ASSERT_FALSE(cardIdx.empty());
  // The owner is shown the number he bound (the app shows "6222****0123");
  // the card's tag is its last four digits.
  EXPECT_EQ(platform::stringOf(list("01")["resultBean"][0], "accountNo"), number);
  restart(true);
  EXPECT_EQ(platform::stringOf(list("01")["resultBean"][0], "accountNo"), number) << "opened after a kill";
  const Value done = cash(cardIdx, "0123", "1000", kCashPassword, code());
  ASSERT_EQ(platform::stringOf(done, "respCode"), "0000") << done.dump();
  expectPaidOut(1000, 1);
  EXPECT_EQ(platform::stringOf(withdrawals()[0], "accountNo"), "************0123");
  EXPECT_EQ(platform::stringOf(tradeRecords()[0], "account2"), "************0123") << tradeRecords().dump();

  const Value unbound = send({{"application", "BankCardUnBind"}, {"mobileNo", kCashMember}, {"cardIdx", cardIdx}});
  ASSERT_EQ(platform::stringOf(unbound, "respCode"), "0000") << unbound.dump();
  EXPECT_EQ(platform::stringOf(list("01"), "numOfCard"), "0");
  const Value log = server.control({{"get", "log"}});
  EXPECT_EQ(secret_search::findSecrets({{"the request log", log.dump()}}, {everyFormOf(number)}),
            std::vector<std::string>());
  ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
  server.stop();
  ASSERT_TRUE(std::filesystem::exists(folder + "/payserver.db-wal")) << "the killed bank's log is left";
  EXPECT_EQ(numberFoundIn(folder, number), std::vector<std::string>()) << "killed";
  ASSERT_TRUE(server.start(options_)) << server.lastError();
  expectPaidOut(1000, 1);
  server.stop();
  EXPECT_EQ(numberFoundIn(folder, number), std::vector<std::string>()) << "stopped";
}

// An earlier version kept the bound card's number in clear, and the
// withdrawal's in the withdrawal and the member's transactions: opened,
// the state keeps the card's sealed and the withdrawal's masked, and the
// card pays out as before.
TEST_F(WithdrawalActionsTest, AStateOfAnEarlierVersionKeepsTheCardsNumberSealed) {
  const std::string folder = env.dataRoot() + "/bank";
  std::filesystem::create_directories(folder);
  const std::string number = "6222021234567890123";
  keepStateInFile(folder + "/payserver.db");
  server.stop();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(options_.stateFile.c_str(), &db), SQLITE_OK);
    const Value card = {{"name", "张三"}, {"bankName", "中国工商银行"}, {"bankId", "102"},
                        {"branchBankId", kIcbcShanghaiBranch}, {"accountNo", number}, {"remark", ""}};
    const Value withdrawal = {{"cardIdx", "1"}, {"accountNo", number}, {"cashAmt", "500"}, {"cashType", "0"},
                              {"transLogNo", "000900"}, {"firstSentAt", "20240101120000"}};
    const Value trade = {{"transName", "提现"}, {"amount", "5.00"}, {"account2", number}};
    const std::string sql =
        "DELETE FROM service_records;"
        "INSERT INTO service_records (id, kind, owner, key, value) VALUES (1, 'bankCard', '" +
        std::string(kCashMember) + "', '01', '" + card.dump() + "');"
        "INSERT INTO service_records (kind, owner, key, value) VALUES ('withdrawal', '" + kCashMember +
        "', '000900', '" + withdrawal.dump() + "');"
        "INSERT INTO service_records (kind, owner, key, value) VALUES ('tradeRecord', '" + kCashMember +
        "', '000900', '" + trade.dump() + "');"
        "PRAGMA wal_checkpoint(TRUNCATE);";
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  ASSERT_FALSE(numberFoundIn(folder, number).empty()) << "the earlier state holds the number";
  ASSERT_TRUE(server.start(options_)) << server.lastError();
  EXPECT_EQ(platform::stringOf(list("01")["resultBean"][0], "accountNo"), number);
  EXPECT_EQ(platform::stringOf(withdrawals()[0], "accountNo"), "************0123");
  EXPECT_EQ(platform::stringOf(tradeRecords()[0], "account2"), "************0123");
  const Value done = cash("1", "0123", "1000", kCashPassword, code());
  ASSERT_EQ(platform::stringOf(done, "respCode"), "0000") << done.dump();
  ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
  server.stop();
  EXPECT_EQ(numberFoundIn(folder, number), std::vector<std::string>());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(options_.stateFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* kept = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM service_records WHERE id = 1", -1, &kept, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(kept), SQLITE_ROW);
    const Value value = platform::parseJson(reinterpret_cast<const char*>(sqlite3_column_text(kept, 0)))
                            .value_or(Value());
    sqlite3_finalize(kept);
    sqlite3_close(db);
    EXPECT_FALSE(value.contains("accountNo")) << value.dump();
    EXPECT_TRUE(platform::stringOf(value, "accountNoSealed").starts_with("aes-256-gcm-bound$")) << value.dump();
  }
  ASSERT_TRUE(server.start(options_)) << "opened again: " << server.lastError();
  EXPECT_EQ(platform::stringOf(list("01")["resultBean"][0], "accountNo"), number);
}

}  // namespace
