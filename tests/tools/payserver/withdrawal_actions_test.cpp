// The withdrawal actions of the stand-in payment server: binding cards in
// the one store of bound cards ("BankCardBind"), the banks and their
// branches ("GetBankHeadQuarter", "GetBankBranch"), the card count of the
// card list, and the withdrawal ("TivoxCash") with what it refuses: both
// need a registered real name. A withdrawal sent again with its code,
// amount and card gets the first answer.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/value.h"
#include "tests/support/connected_payserver.h"

namespace {

using platform::Value;

constexpr const char* kCashMember = "13900139000";
constexpr const char* kCashPassword = "pass135";
constexpr const char* kStrangerMobile = "13700137000";
constexpr const char* kIcbcShanghaiBranch = "10231010001";

class WithdrawalActionsTest : public ConnectedPayServerTest {
 protected:
  void SetUp() override {
    ConnectedPayServerTest::SetUp();
    if (HasFatalFailure()) return;
    useServerKeys();
    Value other = server.control({{"user", {{"mobileNo", kStrangerMobile}, {"password", "x12345"}}}});
    ASSERT_TRUE(platform::boolOf(other, "ok")) << other.dump();
    signIn({{"mobileNo", kCashMember}, {"password", kCashPassword}, {"realName", "张三"},
            {"authenFlag", "3"}, {"balance", 10000}, {"cashBalance", 6000}});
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
  // Without the password when `password` is empty.
  Value cash(const std::string& cardIdx, const std::string& cardTag, const std::string& fen,
             const std::string& password, const std::string& mobileMac) {
    Value params = {{"application", "TivoxCash"}, {"mobileNo", kCashMember}, {"cardIdx", cardIdx},
                    {"cardTag", cardTag},         {"cashAmt", fen},          {"mobileMac", mobileMac},
                    {"cashType", "0"}};
    if (!password.empty()) {
      params["password"] = password;
      params["encodetype"] = "userpassword";
    }
    return send(params);
  }
  Value member() { return server.control({{"get", "user"}, {"mobile", kCashMember}})["user"]; }
  Value withdrawals() {
    return server.control({{"get", "withdrawals"}, {"mobile", kCashMember}})["withdrawals"];
  }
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

TEST_F(WithdrawalActionsTest, AWithdrawalSentAgainWithItsCodeGetsTheFirstAnswer) {
  const std::string cardIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890123"), "cardIdx");
  const std::string otherIdx = platform::stringOf(bind(kIcbcShanghaiBranch, "6222021234567890456"), "cardIdx");

  // A refusal once the code was checked uses the code, and is the answer
  // however the balance changes.
  const std::string refusedCode = code();
  Value above = cash(cardIdx, "0123", "6001", kCashPassword, refusedCode);
  ASSERT_EQ(platform::stringOf(above, "respCode"), "0051") << above.dump();
  ASSERT_TRUE(platform::boolOf(server.control({{"user", {{"mobileNo", kCashMember}, {"cashBalance", 8000}}}}), "ok"));
  EXPECT_EQ(cash(cardIdx, "0123", "6001", "", refusedCode), above);
  EXPECT_EQ(platform::int64Of(member(), "cashBalance"), 8000);

  const std::string mac = code();
  Value first = cash(cardIdx, "0123", "1000", kCashPassword, mac);
  ASSERT_EQ(platform::stringOf(first, "respCode"), "0000") << first.dump();
  const Value books = {member(), withdrawals()};
  ASSERT_EQ(books[1].size(), 1u);
  struct Case {
    const char* name;
    std::string cardIdx;
    const char* cardTag;
    const char* fen;
    const char* password;
    bool repeat;
  } cases[] = {
      {"the same again", cardIdx, "0123", "1000", kCashPassword, true},
      {"the same without the password", cardIdx, "0123", "1000", "", true},
      {"the same with a wrong password", cardIdx, "0123", "1000", "wrong1", true},
      {"another amount", cardIdx, "0123", "1001", kCashPassword, false},
      {"another card", otherIdx, "0456", "1000", kCashPassword, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Five times: a repeat counts no wrong try.
    for (int i = 0; i < 5; ++i) {
      Value again = cash(c.cardIdx, c.cardTag, c.fen, c.password, mac);
      if (c.repeat) {
        EXPECT_EQ(again, first);
      } else {
        EXPECT_EQ(platform::stringOf(again, "respCode"), "0056") << again.dump();
        EXPECT_EQ(platform::stringOf(again, "respDesc"), "短信验证码已使用，请重新获取");
      }
    }
    EXPECT_EQ((Value{member(), withdrawals()}), books) << "one withdrawal in the books";
  }
  Value next = cash(cardIdx, "0123", "1000", kCashPassword, code());
  EXPECT_EQ(platform::stringOf(next, "respCode"), "0000") << "a new code, a new withdrawal: " << next.dump();
  EXPECT_EQ(withdrawals().size(), 2u);
}

}  // namespace
