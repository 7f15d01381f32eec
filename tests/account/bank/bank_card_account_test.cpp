// The withdrawal account's set-up, view and change screens against the
// payment server: the card number as it is typed, the save checks in
// order, the choices and what a new one empties, the bind, the view of
// the first withdrawal card and the change of it.
#include "account/bank/bank_card_account_view_controllers.h"

#include <gtest/gtest.h>

#include "account/bank/bank_branch_select_view_controller.h"
#include "app/shell/apps_view_controller.h"
#include "platform/ui/controls.h"
#include "platform/ui/text_input.h"
#include "tests/account/withdrawal/withdrawal_test_support.h"

namespace {

using withdrawal_test::Value;

// Bank and branch records share the keys bankName and bankId, so only the setter a record is given
// to decides which of the two it is.
const Value kBank = {{"bankName", "中国工商银行"}, {"bankId", "102"}};
const Value kProvince = {{"provinceName", "上海市"}, {"provinceCode", "310000"}};
const Value kCity = {{"cityName", "上海市"}, {"cityCode", "310100"}};
const Value kBranch = {{"bankName", "中国工商银行上海市人民路支行"}, {"bankId", "10231010001"}};

class BankAccountTest : public withdrawal_test::WithdrawalTest {
 protected:
  // Opened as the utilities menu opens it.
  template <class T>
  std::shared_ptr<T> openFromMenu(const std::string& className) {
    openMenuItem(*root, Value{{"class", className}, {"title", "提现账户"}});
    env.runUntilIdle();
    // Another screen on top makes this null and records a failure that does not stop the test, so
    // callers assert the pointer before they use it.
    auto screen = std::dynamic_pointer_cast<T>(driver.topScreen());
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }
  // A form with every choice made and the card typed twice.
  void fill(BankAccountForm& form, const std::string& number = "6222021234567890") {
    form.cardNameTextField->setText(withdrawal_test::kWithdrawerName);
    // Set directly, not typed, so no grouping takes place: a test that wants blanks in the number
    // has to pass them in.
    form.cardNoTextField->setText(number);
    form.cardNoConfirmTextField->setText(number);
    // The order matters. A new province empties city and branch, and a new bank or city empties
    // the branch, so the branch must be set last or the form would end up incomplete.
    form.setTheBank(kBank);
    form.setTheProvince(kProvince);
    form.setTheCity(kCity);
    form.setTheBankBranch(kBranch);
  }
  // The message saving shows now, or "" when the bind went out.
  std::string save(BankAccountForm& form) {
    // A message from an earlier save that still showed could be taken for the answer of this one.
    env.advance(3);  // earlier messages go
    // The server's log also holds the binds of earlier saves, so only a growing count proves that
    // this save sent one.
    const auto sent = requestsOf("BankCardBind").size();
    form.saveBankInfo(*form.cardNoTextField);
    env.runUntilIdle();
    if (requestsOf("BankCardBind").size() > sent) return "";
    for (const char* message : {"银行账户名称不得为空", "银行卡号不得为空", "请输入正确卡号",
                                "两次卡号不一致", "收款银行不得为空", "收款银行省份不得为空",
                                "收款银行城市不得为空", "开户行网点名称不得为空"}) {
      if (showsHud(message)) return message;
    }
    // Neither a bind nor a known message. The value equals no expected text, so the comparison in
    // the test fails instead of passing as a sent bind.
    return "?";
  }
};

TEST_F(BankAccountTest, TypingGroupsTheNumberByFourAndDeletionsAreLeftAlone) {
  auto form = openFromMenu<BankCardAddViewController>("BankCardAddViewController");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "提现账户设定");
  EXPECT_EQ(form->phoneTextField->text(), withdrawal_test::kWithdrawer);
  EXPECT_EQ(form->cardNameTextField->text(), withdrawal_test::kWithdrawerName)
      << "the verified name to start with";
  EXPECT_TRUE(form->hidesBottomBarWhenPushed());
  driver.type("@cardNoTextField", "12345");
  // The fifth character opens a new group: 1234, a blank, then 5.
  EXPECT_EQ(form->cardNoTextField->text(), "1234 5");
  // Typed at the end of "1234 5": 678 fills the second group, then a blank and a9 follow.
  driver.type("@cardNoTextField", "678a9");
  EXPECT_EQ(form->cardNoTextField->text(), "1234 5678 a9") << "any character is taken";
  // The three deletions take 9, a and the blank before them, one character each. What is left ends
  // in a full group, and the blank is not put back.
  ASSERT_TRUE(form->cardNoTextField->deleteBackward());
  ASSERT_TRUE(form->cardNoTextField->deleteBackward());
  ASSERT_TRUE(form->cardNoTextField->deleteBackward());
  EXPECT_EQ(form->cardNoTextField->text(), "1234 5678") << "no blank is taken away";
  driver.type("@cardNoConfirmTextField", "123456");
  EXPECT_EQ(form->cardNoConfirmTextField->text(), "1234 56");
}

TEST_F(BankAccountTest, SavingChecksTheFormInOrderAndStopsAtTheFirstFailure) {
  auto form = openFromMenu<BankCardAddViewController>("BankCardAddViewController");
  ASSERT_TRUE(form);
  // Each entry spoils one field of a filled form, and the entries stand in the order of the
  // checks. The second and third also make the two numbers differ, yet expect their own message,
  // because the comparison of the numbers comes later.
  struct Case {
    std::function<void(BankAccountForm&)> change;
    const char* message;
  } cases[] = {
      {[](BankAccountForm& f) { f.cardNameTextField->setText(""); }, "银行账户名称不得为空"},
      {[](BankAccountForm& f) { f.cardNoTextField->setText(""); }, "银行卡号不得为空"},
      {[](BankAccountForm& f) { f.cardNoTextField->setText("1234 5678 9"); }, "请输入正确卡号"},
      {[](BankAccountForm& f) { f.cardNoConfirmTextField->setText("6222 0212 3456 7891"); },
       "两次卡号不一致"},
      {[](BankAccountForm& f) { f.bankTextField->setText(""); }, "收款银行不得为空"},
      {[](BankAccountForm& f) { f.provinceTextField->setText(""); }, "收款银行省份不得为空"},
      {[](BankAccountForm& f) { f.cityTextField->setText(""); }, "收款银行城市不得为空"},
      {[](BankAccountForm& f) { f.bankBranchTextField->setText(""); }, "开户行网点名称不得为空"},
  };
  // Each failure on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Filled anew for each case, so that the failure of the case before does not remain and hide
    // this one.
    fill(*form, "6222 0212 3456 7890");
    c.change(*form);
    EXPECT_EQ(save(*form), c.message);
  }
  // Failures added from the last to the first: the first one is said.
  fill(*form, "6222 0212 3456 7890");
  // The form is not refilled between the steps. The first step spoils only the branch, the next
  // the city as well, and so on up to the account name. Each new failure lies earlier in the order
  // of checks than those already there, so its message must replace theirs.
  for (auto c = std::rbegin(cases); c != std::rend(cases); ++c) {
    SCOPED_TRACE(c->message);
    c->change(*form);
    EXPECT_EQ(save(*form), c->message);
  }
  // None of the 16 saves above, eight in each loop, may have reached the server.
  EXPECT_TRUE(requestsOf("BankCardBind").empty());
}

TEST_F(BankAccountTest, TwelveCharactersWithBlanksPassAndElevenDoNot) {
  server.control({{"keepSecrets", true}});  // the log shows the card number that arrived
  auto form = openFromMenu<BankCardAddViewController>("BankCardAddViewController");
  ASSERT_TRUE(form);
  // Nine digits and two blanks make 11 characters, one short of the limit.
  fill(*form, "1234 5678 9");
  EXPECT_EQ(save(*form), "请输入正确卡号");
  // One digit more gives ten digits and two blanks, 12 characters.
  fill(*form, "1234 5678 90");
  EXPECT_EQ(save(*form), "") << "12 characters, blanks counted, pass the check";
  // The blanks count for the length check but are taken out before sending, so ten digits arrive.
  EXPECT_EQ(platform::stringOf(lastFields("BankCardBind"), "accountNo"), "1234567890");
}

TEST_F(BankAccountTest, ANewProvinceEmptiesCityAndBranchAndANewBankOrCityEmptiesTheBranch) {
  auto form = openFromMenu<BankCardAddViewController>("BankCardAddViewController");
  ASSERT_TRUE(form);
  fill(*form);
  // City and branch depend on the province, so both lose their shown text and their id together.
  // An id left behind could be sent with a choice the user no longer sees.
  form->setTheProvince({{"provinceName", "浙江省"}, {"provinceCode", "330000"}});
  EXPECT_EQ(form->provinceId, "330000");
  EXPECT_EQ(form->cityTextField->text(), "");
  EXPECT_EQ(form->cityId, "");
  EXPECT_EQ(form->bankBranchTextField->text(), "");
  EXPECT_EQ(form->branchId, "");
  // City and branch are both empty now; the city is checked first, so its message is the one
  // shown.
  EXPECT_EQ(save(*form), "收款银行城市不得为空");

  fill(*form);
  // A branch belongs to a bank and a city. A new bank therefore empties the branch but has no
  // effect on the city.
  form->setTheBank({{"bankName", "中国建设银行"}, {"bankId", "105"}});
  EXPECT_EQ(form->bankId, "105");
  EXPECT_EQ(form->cityTextField->text(), "上海市") << "the city stays";
  EXPECT_EQ(form->bankBranchTextField->text(), "");
  EXPECT_EQ(form->branchId, "");
  EXPECT_EQ(save(*form), "开户行网点名称不得为空");

  fill(*form);
  form->setTheCity({{"cityName", "杭州市"}, {"cityCode", "330100"}});
  EXPECT_EQ(form->cityId, "330100");
  EXPECT_EQ(form->bankBranchTextField->text(), "");
  EXPECT_EQ(form->branchId, "");
}

TEST_F(BankAccountTest, TheSetUpBindsTheChosenBranchAndShowsTheAccount) {
  server.control({{"keepSecrets", true}});  // the log shows the card number that arrived
  auto form = openFromMenu<BankCardAddViewController>("BankCardAddViewController");
  ASSERT_TRUE(form);
  // Here the choices are made through the real lists instead of the setters, so the way back from
  // each list to the form is tested too.
  driver.tap("@selectBank");
  ASSERT_EQ(driver.topScreen()->className(), "BankSelectViewController") << driver.screen();
  driver.select("中国工商银行");
  driver.tap("@selectProvince");
  driver.select("上海市");
  driver.tap("@selectCity");
  // Province and city have the same name in this example; the list that is open decides which of
  // the two is chosen.
  driver.select("上海市");
  driver.tap("@selectBranch");
  auto branches = std::dynamic_pointer_cast<BankBranchSelectViewController>(driver.topScreen());
  ASSERT_TRUE(branches) << driver.screen();
  ASSERT_FALSE(branches->tableData.empty());
  // The record is copied before the selection, so the form and the sent request are compared with
  // exactly the row that was tapped.
  const Value branch = branches->tableData[0];
  driver.select(platform::stringOf(branch, "bankName"));
  ASSERT_EQ(driver.topScreen(), form);
  EXPECT_EQ(form->bankTextField->text(), "中国工商银行");
  EXPECT_EQ(form->branchId, platform::stringOf(branch, "bankId"));

  // Typing groups the digits on the screen, yet the request below must carry the 16 digits without
  // blanks.
  driver.type("@cardNoTextField", "6222021234567890");
  driver.type("@cardNoConfirmTextField", "6222021234567890");
  driver.tap("保存");
  Value sent = lastFields("BankCardBind");
  EXPECT_EQ(platform::stringOf(sent, "bankId"), platform::stringOf(branch, "bankId"));
  EXPECT_EQ(platform::stringOf(sent, "accountNo"), "6222021234567890");
  // A set-up sends "00" here, whereas a change sends the index of the existing card.
  EXPECT_EQ(platform::stringOf(sent, "cardIdx"), "00");
  EXPECT_EQ(platform::stringOf(sent, "bindType"), "01");
  auto view = std::dynamic_pointer_cast<BankCardInfoViewController>(driver.topScreen());
  ASSERT_TRUE(view) << driver.screen();
  // The view puts a blank after every full group of four, the last one included. Sixteen digits
  // are four full groups, hence the blank at the end.
  EXPECT_EQ(view->cardNoTextField->text(), "6222 0212 3456 7890 ")
      << "a trailing blank after 16 digits";
  EXPECT_EQ(serverCards().size(), 1u);
}

TEST_F(BankAccountTest, ARefusedSetUpShowsTheReasonAndTheFormStaysFilled) {
  auto form = openFromMenu<BankCardAddViewController>("BankCardAddViewController");
  ASSERT_TRUE(form);
  fill(*form);
  // Only the id is replaced; the branch's text stays. The form's checks look at the text, so they
  // pass and the refusal has to come from the server.
  form->branchId = "99999999999";  // a branch the server does not know
  // Empty means that the bind was sent, not that it was accepted.
  EXPECT_EQ(save(*form), "");
  EXPECT_TRUE(showsHud("开户行不存在")) << driver.screen();
  EXPECT_EQ(driver.topScreen(), form);
  EXPECT_EQ(form->cardNoTextField->text(), "6222021234567890");
}

TEST_F(BankAccountTest, TheViewShowsTheFirstCardGroupedAndItsBackGoesToTheRoot) {
  seedCard({{"name", "张三"},
            {"bankName", "中国工商银行"},
            {"bankId", "102"},
            {"bankProvince", "上海市"},
            {"bankProvinceId", "310000"},
            {"bankCity", "上海市"},
            {"bankCityId", "310100"},
            {"branchBankName", "中国工商银行上海市人民路支行"},
            {"branchBankId", "10231010001"},
            {"accountNo", "6222021234567890123"}});
  // A second card, so that showing the first is a choice and not the only possibility.
  seedCard({{"name", "张三"}, {"bankName", "中国建设银行"}, {"accountNo", "6227001234567894321"}});
  // Puts another screen between the root and the view. Without it, going back one step and going
  // back to the root would end at the same place.
  pushAccountScreen(*root, "WithdrawCardTableViewController");
  env.runUntilIdle();
  auto view = openFromMenu<BankCardInfoViewController>("BankCardInfoViewController");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->title(), "提现账户设定");
  Value sent = lastFields("GetBankCardList2");
  EXPECT_EQ(platform::stringOf(sent, "cardIdx"), "0");
  // One card is asked for, starting at index 0, although two are stored.
  EXPECT_EQ(platform::stringOf(sent, "cardNum"), "1");
  EXPECT_EQ(platform::stringOf(sent, "bindType"), "01");
  EXPECT_EQ(view->phoneTextField->text(), withdrawal_test::kWithdrawer);
  EXPECT_EQ(view->cardNameTextField->text(), "张三");
  EXPECT_EQ(view->proviceTextField->text(), "上海市");
  EXPECT_EQ(view->bankBranchTextField->text(), "中国工商银行上海市人民路支行");
  // Nineteen digits are four full groups and a rest of three. The rest is not a full group, so no
  // blank follows it.
  EXPECT_EQ(view->cardNoTextField->text(), "6222 0212 3456 7890 123");
  ASSERT_EQ(view->navigationItem().leftBarButtonItems().size(), 2u);
  // On both sides the first item is checked for its width only; the button that reacts is the
  // second one, which is why index 1 is triggered below.
  EXPECT_EQ(view->navigationItem().leftBarButtonItems()[0]->width(), 8);
  EXPECT_EQ(view->navigationItem().rightBarButtonItems()[0]->width(), 10);

  view->navigationItem().leftBarButtonItems()[1]->trigger();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), root) << "the root, not the screen below";
}

TEST_F(BankAccountTest, WithoutACardTheViewShowsEmptyFields) {
  // No card was seeded, so the empty answer must leave the fields blank and bankCardInfo without
  // entries.
  auto view = openFromMenu<BankCardInfoViewController>("BankCardInfoViewController");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->cardNameTextField->text(), "");
  EXPECT_EQ(view->cardNoTextField->text(), "");
  EXPECT_EQ(view->bankTextField->text(), "");
  EXPECT_TRUE(view->bankCardInfo.empty());
}

TEST_F(BankAccountTest, AChangeSendsTheRecordsBranchUntilAnotherIsChosenAndARefusalStays) {
  // The index is kept because the change has to name this card when it is sent.
  const std::string cardIdx = seedCard({{"name", "张三"},
                                        {"bankName", "中国工商银行"},
                                        {"bankId", "102"},
                                        {"bankProvince", "上海市"},
                                        {"bankProvinceId", "310000"},
                                        {"bankCity", "上海市"},
                                        {"bankCityId", "310100"},
                                        {"branchBankName", "中国工商银行上海市人民路支行"},
                                        {"branchBankId", "10231010001"},
                                        {"accountNo", "6222021234567890"}});
  auto view = openFromMenu<BankCardInfoViewController>("BankCardInfoViewController");
  ASSERT_TRUE(view);
  view->navigationItem().rightBarButtonItems()[1]->trigger();
  env.runUntilIdle();
  auto change = std::dynamic_pointer_cast<BankCardUpdateViewController>(driver.topScreen());
  ASSERT_TRUE(change) << driver.screen();
  // Both number fields start with the card's number in the same form, so the comparison of the two
  // passes without typing anything.
  EXPECT_EQ(change->cardNoTextField->text(), "6222 0212 3456 7890 ");
  EXPECT_EQ(change->cardNoConfirmTextField->text(), "6222 0212 3456 7890 ");
  EXPECT_EQ(change->bankBranchTextField->text(), "中国工商银行上海市人民路支行");
  EXPECT_EQ(change->provinceId, "310000");

  // A refusal: the reason, and the form stays.
  answerOnceWith(R"(<RLPay application="BankCardBind.Rsp"><respCode>0031</respCode>)"
                 R"(<respDesc>该卡有未完成的提款</respDesc></RLPay>)");
  // The prepared refusal holds for one answer. The second save further down is answered by the
  // server itself.
  driver.tap("保存修改");
  // No branch was chosen on this screen yet, so the id must come from the record's branchBankId.
  EXPECT_EQ(platform::stringOf(lastFields("BankCardBind"), "bankId"), "10231010001");
  EXPECT_EQ(platform::stringOf(lastFields("BankCardBind"), "cardIdx"), cardIdx);
  EXPECT_TRUE(showsHud("该卡有未完成的提款")) << driver.screen();
  EXPECT_EQ(driver.topScreen(), change);

  driver.tap("@selectBranch");
  auto branches = std::dynamic_pointer_cast<BankBranchSelectViewController>(driver.topScreen());
  ASSERT_TRUE(branches) << driver.screen();
  // The second row is chosen below, so the list needs at least two.
  ASSERT_GE(branches->tableData.size(), 2u);
  const Value other = branches->tableData[1];
  driver.select(platform::stringOf(other, "bankName"));
  // Lets the refusal's message disappear before saving again.
  env.advance(3);
  driver.tap("保存修改");
  EXPECT_EQ(platform::stringOf(lastFields("BankCardBind"), "bankId"),
            platform::stringOf(other, "bankId"));
  auto after = std::dynamic_pointer_cast<BankCardInfoViewController>(driver.topScreen());
  ASSERT_TRUE(after) << "a good change shows the account again\n" << driver.screen();
  // The account shown after the change must have the new branch, not the one the view was first
  // opened with.
  EXPECT_EQ(after->bankBranchTextField->text(), platform::stringOf(other, "bankName"));
}

}  // namespace
