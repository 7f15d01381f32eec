/*
 * Builds bank card records in three ways, empty, from a dictionary of the card list and from a
 * comma-separated text, and reads them back through the getters. The dictionary path also derives
 * values: the tag comes from the remark or the account number, and a missing bank name is looked
 * up in the bank list kept in the user defaults. The text path either gives a whole record or
 * nothing.
 */
#include "server/models/model_bank_card.h"

#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

namespace {

using ModelBankCardTest = OrinTest;

// A complete list item in which only the remark and the account number vary, because the tag is
// worked out from these two. Tests for missing fields erase or blank entries in the result.
platform::Value item(std::string remark, std::string accountNo) {
  return {{"cardIdx", "B01"},         {"name", "张三"},
          {"bankProvince", "广东省"}, {"bankProvinceId", "440000"},
          {"bankCity", "深圳市"},     {"bankCityId", "440300"},
          {"branchBankId", "308584"}, {"bankName", "招商银行"},
          {"bankId", "308"},          {"branchBankName", "深圳分行"},
          {"accountNo", accountNo},   {"remark", remark}};
}

TEST_F(ModelBankCardTest, ANewRecordIsEmptyWithAnEmptyRepaymentDay) {
  ModelBankCard card;
  EXPECT_EQ(card.repaymentDate(), "");
  EXPECT_EQ(card.cardIdx(), "");
  card.setRepaymentDate("15");
  card.setCardCardNo("6225880000000000");
  EXPECT_EQ(card.repaymentDate(), "15");
  EXPECT_EQ(card.cardCardNo(), "6225880000000000");
}

TEST_F(ModelBankCardTest, FieldsComeFromTheListItem) {
  // Several keys differ from the getters: name is read as cardUserName, accountNo as cardCardNo
  // and bankProvince as cardProv. Different values throughout make a swapped pair visible.
  const ModelBankCard card =
      ModelBankCard::cardWithDictionary(item("工资卡", "6225880112345678901"));
  EXPECT_EQ(card.cardIdx(), "B01");
  EXPECT_EQ(card.cardUserName(), "张三");
  EXPECT_EQ(card.cardProv(), "广东省");
  EXPECT_EQ(card.cardProvId(), "440000");
  EXPECT_EQ(card.cardCity(), "深圳市");
  EXPECT_EQ(card.bankCityId(), "440300");
  EXPECT_EQ(card.branchBankId(), "308584");
  EXPECT_EQ(card.cardBankName(), "招商银行");
  EXPECT_EQ(card.bankId(), "308");
  EXPECT_EQ(card.cardBranchName(), "深圳分行");
  EXPECT_EQ(card.cardCardNo(), "6225880112345678901");
  EXPECT_EQ(card.remark(), "工资卡");
  EXPECT_EQ(card.repaymentDate(), "");
}

// A remark that is not empty wins whatever the number is. Otherwise the number must have more than
// four characters: 12345 gives 2345, but 1234 gives an empty tag and is not shown whole.
TEST_F(ModelBankCardTest, TheTagIsTheRemarkElseTheLastFourOfALongEnoughNumber) {
  struct Case {
    const char* remark;
    const char* accountNo;
    const char* tag;
  };
  for (const Case& c : {Case{"", "6225880112345678901", "8901"}, Case{"", "12345", "2345"},
                        Case{"", "1234", ""}, Case{"", "", ""},
                        Case{"房贷", "6225880112345678901", "房贷"}, Case{"房贷", "12", "房贷"}}) {
    EXPECT_EQ(ModelBankCard::cardWithDictionary(item(c.remark, c.accountNo)).cardTag(), c.tag)
        << c.remark << "/" << c.accountNo;
  }
  platform::Value noRemark = item("", "6225880112345678901");
  // A missing remark counts the same as an empty one: the tag falls back to 8901 and the remark
  // reads as an empty text.
  noRemark.erase("remark");
  const ModelBankCard card = ModelBankCard::cardWithDictionary(noRemark);
  EXPECT_EQ(card.cardTag(), "8901");
  EXPECT_EQ(card.remark(), "");
}

TEST_F(ModelBankCardTest, AnItemWithoutBankNameIsNamedFromTheBankList) {
  platform::Value unnamed = item("", "6225880112345678901");
  unnamed["bankName"] = "";
  // Must run before the list is stored below, as it checks that a lookup without any list leaves
  // the name empty.
  EXPECT_EQ(ModelBankCard::cardWithDictionary(unnamed).cardBankName(), "") << "no bank list";

  platform::UserDefaults::standard()->setObject(
      "BankList", platform::Value::parse(R"([{"bankId": "102", "bankName": "中国工商银行"},
                                             {"bankId": "308", "bankName": "招商银行"}])"));
  // The lookup goes by bankId: 308 matches the second entry, so taking simply the first one would
  // give the wrong bank.
  EXPECT_EQ(ModelBankCard::cardWithDictionary(unnamed).cardBankName(), "招商银行");
  unnamed.erase("bankName");
  EXPECT_EQ(ModelBankCard::cardWithDictionary(unnamed).cardBankName(), "招商银行");
  // An id that the list does not hold leaves the name empty.
  unnamed["bankId"] = "999";
  EXPECT_EQ(ModelBankCard::cardWithDictionary(unnamed).cardBankName(), "");
}

}  // namespace

namespace {

// The text holds fourteen parts whose meaning depends on position alone. The tag is the eighth
// part and is taken as written, while the remark is the thirteenth, empty here, so the tag is not
// derived from it. The repayment day comes last.
TEST_F(ModelBankCardTest, ARecordFromItsTextForm) {
  auto card = ModelBankCard::cardWithString(
      "B01,张三,广东省,深圳市,招商银行,深圳分行,6225880112345678901,工资卡,440000,440300,308584,308,,15");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->cardIdx(), "B01");
  EXPECT_EQ(card->cardUserName(), "张三");
  EXPECT_EQ(card->cardProv(), "广东省");
  EXPECT_EQ(card->cardCity(), "深圳市");
  EXPECT_EQ(card->cardBankName(), "招商银行");
  EXPECT_EQ(card->cardBranchName(), "深圳分行");
  EXPECT_EQ(card->cardCardNo(), "6225880112345678901");
  EXPECT_EQ(card->cardTag(), "工资卡");
  EXPECT_EQ(card->cardProvId(), "440000");
  EXPECT_EQ(card->bankCityId(), "440300");
  EXPECT_EQ(card->branchBankId(), "308584");
  EXPECT_EQ(card->bankId(), "308");
  EXPECT_EQ(card->remark(), "");
  EXPECT_EQ(card->repaymentDate(), "15");

  // The number of parts decides, not their content: three, fifteen or an empty text give no
  // record, while thirteen commas make fourteen empty parts and are accepted. Empty parts must
  // therefore be counted when splitting.
  EXPECT_FALSE(ModelBankCard::cardWithString("B01,张三,广东省"));
  EXPECT_FALSE(ModelBankCard::cardWithString(",,,,,,,,,,,,,,"));  // fifteen parts
  EXPECT_TRUE(ModelBankCard::cardWithString(",,,,,,,,,,,,,"));    // fourteen empty parts
  EXPECT_FALSE(ModelBankCard::cardWithString(""));
}

}  // namespace
