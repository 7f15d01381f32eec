// The withdrawal-card form against the payment server: the order of the
// choices (a new bank, province or city drops the branch chosen before),
// the checks, the confirmation and the binding, the number read by the
// card reader from its own thread, and the way back past the agreement.
#include "account/bank/withdraw_card_add_view_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "account/bank/with_protocol_view_controller.h"
#include "account/withdrawal/withdraw_card_table_view_controller.h"
#include "account/withdrawal/withdraw_next_view_controller.h"
#include "account/withdrawal/withdraw_view_controller.h"
#include "app/widgets/long_number_field.h"
#include "app/widgets/money_text_field.h"
#include "checkout/swipe_view_controller.h"
#include "platform/ui/image.h"
#include "platform/ui/text_input.h"
#include "tests/account/withdrawal/withdrawal_test_support.h"

namespace {

using withdrawal_test::Value;

const Value kIcbc = {{"bankId", "102"}, {"bankName", "中国工商银行"}};
const Value kCcb = {{"bankId", "105"}, {"bankName", "中国建设银行"}};
const Value kShanghai = {{"provinceName", "上海市"}, {"provinceCode", "310000"},
                         {"citys", Value::array({{{"cityName", "上海市"}, {"cityCode", "310100"}}})}};
const Value kShanghaiCity = {{"cityName", "上海市"}, {"cityCode", "310100"}};
const Value kZhejiang = {{"provinceName", "浙江省"}, {"provinceCode", "330000"}};
const Value kHangzhou = {{"cityName", "杭州市"}, {"cityCode", "330100"}};
// The branch has an id of its own under bankId, the same key its bank uses; the binding sends this
// one, 10231010001, and not 102.
const Value kIcbcBranch = {{"bankId", "10231010001"}, {"bankName", "中国工商银行上海市人民路支行"}};

// Drives the form in two ways: chooseAll hands it rows directly, through the calls the choosers
// would make, while the driver taps and types as a person does. submit turns what the form then
// shows into one string, so the tests can compare plain text.
class CardFormTest : public withdrawal_test::WithdrawalTest {
 protected:
  std::shared_ptr<WithdrawCardAddViewController> openForm() {
    return open<WithdrawCardAddViewController>("WithdrawCardAddViewController");
  }
  // Every choice made, as the choosers hand them over.
  void chooseAll(WithdrawCardAddViewController& form) {
    // The branch comes last, because a bank, province or city set after it would drop it again. In
    // itemDidSelected the type tells the rows apart: 0 is a province, 1 a city, 2 a bank.
    form.setTheBank(kIcbc);
    form.itemDidSelected(kShanghai, 0);
    form.itemDidSelected(kShanghaiCity, 1);
    form.setTheBankBranch(kIcbcBranch);
  }
  void typeNumbers(WithdrawCardAddViewController& form, const std::string& number, const std::string& again) {
    // Typing adds to what a field holds, so both are emptied first. Typed digits are grouped in
    // fours, whereas setText puts the text in as it is.
    form.cardNo->setText("");
    form.cardNoConfirm->setText("");
    driver.type("@cardNo", number);
    driver.type("@cardNoConfirm", again);
  }
  // The message shown after a tap on submit, or the confirmation's text.
  std::string submit() {
    driver.tap("提交");
    // The alert is looked for first: it appears once the checks have passed, and its title and
    // text are joined with a bar.
    if (auto alert = shownAlert()) return alert->title() + "|" + alert->message();
    for (const char* message : {"请选择开户行省份", "请选择开户行城市", "请选择开户银行", "请选择开户支行",
                                "请输入正确的银行卡号", "两次银行账号不一致"}) {
      if (showsHud(message)) {
        // Lets the message go, or the next submit could find it and return the wrong text.
        env.advance(2);
        return message;
      }
    }
    return "?";
  }
  void tapCardReader(WithdrawCardAddViewController& form) {
    auto button = std::dynamic_pointer_cast<ui::Button>(form.cardNo->rightView());
    // An ASSERT here ends this helper alone; the calling test runs on.
    ASSERT_TRUE(button) << "no card reader button";
    ASSERT_TRUE(button->currentImage());
    EXPECT_EQ(button->currentImage()->name(), "cardSwipe.png");
    button->simulateTap();
    env.runUntilIdle();
  }
};

TEST_F(CardFormTest, AChoiceWaitsForTheOneBeforeIt) {
  auto form = openForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "增加银行卡");
  EXPECT_EQ(form->userNameLabel->text(), "张三");
  // The order is bank, province, city, branch, and a tap made too early names the step directly
  // before it: with just a bank chosen, the branch asks for the city, though the province is
  // missing as well.
  driver.tap("@provinceChoice");
  EXPECT_TRUE(showsHud("请先选择开户银行"));
  EXPECT_EQ(driver.topScreen(), form);
  env.advance(2);
  form->setTheBank(kIcbc);
  driver.tap("@branchChoice");
  EXPECT_TRUE(showsHud("请先选择开户行城市"));
  EXPECT_EQ(driver.topScreen(), form);
  env.advance(2);
  driver.tap("@cityChoice");
  EXPECT_TRUE(showsHud("请先选择开户行省份"));
  EXPECT_EQ(driver.topScreen(), form);
}

TEST_F(CardFormTest, ANewBankProvinceOrCityDropsTheBranchChosenBefore) {
  struct Case {
    const char* change;
    std::function<void(WithdrawCardAddViewController&)> choose;
    // False for the province alone: a new province drops the city too, since a city belongs to its
    // province, while a new bank leaves the region as it was.
    bool cityKept;  // a city is chosen afterwards
  } cases[] = {
      {"province", [](WithdrawCardAddViewController& f) { f.itemDidSelected(kZhejiang, 0); }, false},
      {"city", [](WithdrawCardAddViewController& f) { f.itemDidSelected(kHangzhou, 1); }, true},
      {"bank by the bank chooser", [](WithdrawCardAddViewController& f) { f.setTheBank(kCcb); }, true},
      {"bank by the list", [](WithdrawCardAddViewController& f) { f.itemDidSelected(kCcb, 2); }, true},
  };
  auto form = openForm();
  ASSERT_TRUE(form);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    chooseAll(*form);
    ASSERT_EQ(form->bankNameTxt->text(), "中国工商银行上海市人民路支行");
    c.choose(*form);
    EXPECT_TRUE(form->subbank.is_null());
    EXPECT_EQ(form->bankNameTxt->text(), "");
    EXPECT_EQ(form->city.is_null(), !c.cityKept);
  }
}

TEST_F(CardFormTest, SubmitChecksRunInTheirOrder) {
  // Choices stay on the form, so the case without them must come first. Its numbers are valid,
  // which shows that the region is checked before the number. Eleven digits are refused and twelve
  // pass; twelve that differ in the last digit reach the comparison of the two fields.
  struct Case {
    bool chosen;
    const char* number;
    const char* again;
    const char* shown;
  } cases[] = {
      {false, "6222021234567890", "6222021234567890", "请选择开户行省份"},
      {true, "", "", "请输入正确的银行卡号"},
      {true, "62220212345", "62220212345", "请输入正确的银行卡号"},
      {true, "622202123456", "622202123457", "两次银行账号不一致"},
      {true, "622202123456", "622202123456",
       "友情提示|您确认所输入的银行卡号(6222 0212 3456)持卡人姓名为【张三】吗？"},
  };
  auto form = openForm();
  ASSERT_TRUE(form);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    if (c.chosen) chooseAll(*form);
    typeNumbers(*form, c.number, c.again);
    EXPECT_EQ(submit(), c.shown);
    if (shownAlert()) driver.alert("取消");
  }
  // Numbers that differ only in their blanks are the same number.
  form->cardNoConfirm->setText("622202123456");
  // cardNo still holds 6222 0212 3456 from the typing and cardNoConfirm the bare digits, so the
  // comparison has to ignore the blanks.
  EXPECT_EQ(submit(), "友情提示|您确认所输入的银行卡号(6222 0212 3456)持卡人姓名为【张三】吗？");
  driver.alert("取消");
  env.runUntilIdle();
  EXPECT_TRUE(requestsOf("BankCardBind").empty());
}

TEST_F(CardFormTest, AConfirmedCardIsBoundWithItsBranchAndARefusalKeepsTheEntries) {
  server.control({{"keepSecrets", true}});  // the log shows the card number that arrived
  auto form = openForm();
  ASSERT_TRUE(form);
  // Through the choosers, as a person.
  driver.tap("@bankChoice");
  driver.select("中国工商银行");
  driver.tap("@provinceChoice");
  driver.select("上海市");
  driver.tap("@cityChoice");
  driver.select("上海市");
  driver.tap("@branchChoice");
  driver.select("中国工商银行上海市人民路支行");
  ASSERT_EQ(driver.topScreen(), form) << driver.screen();
  typeNumbers(*form, "6222021234567890123", "6222021234567890123");
  ASSERT_EQ(submit(), "友情提示|您确认所输入的银行卡号(6222 0212 3456 7890 123)持卡人姓名为【张三】吗？");
  driver.alert("确认");
  env.runUntilIdle();
  Value sent = lastFields("BankCardBind");
  // The form sends the branch's id as bankId. The server works out the bank from it, and its
  // record below shows 102.
  EXPECT_EQ(platform::stringOf(sent, "bankId"), "10231010001");
  EXPECT_EQ(platform::stringOf(sent, "accountNo"), "6222021234567890123");
  EXPECT_EQ(platform::stringOf(sent, "bindType"), "01");
  EXPECT_EQ(platform::stringOf(sent, "cardIdx"), "00");
  // No name is sent under either key, yet the bound card carries 张三: the server supplies the
  // holder itself.
  EXPECT_FALSE(platform::member(sent, "name"));
  EXPECT_FALSE(platform::member(sent, "cardName"));
  EXPECT_EQ(driver.topScreen(), root) << "the form went back";
  Value cards = serverCards();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(platform::stringOf(cards[0], "branchBankName"), "中国工商银行上海市人民路支行");
  EXPECT_EQ(platform::stringOf(cards[0], "bankId"), "102");
  EXPECT_EQ(platform::stringOf(cards[0], "name"), "张三");

  // The same card again: the server refuses, the form keeps every entry.
  form = openForm();
  chooseAll(*form);
  typeNumbers(*form, "6222021234567890123", "6222021234567890123");
  submit();
  driver.alert("确认");
  env.runUntilIdle();
  ASSERT_TRUE(shownAlert()) << driver.screen();
  EXPECT_EQ(shownAlert()->title(), "提示");
  EXPECT_EQ(shownAlert()->message(), "该卡已绑定");
  driver.alert("知道了");
  EXPECT_EQ(driver.topScreen(), form);
  EXPECT_EQ(form->bankNameTxt->text(), "中国工商银行上海市人民路支行");
  EXPECT_EQ(form->cardNo->text(), "6222 0212 3456 7890 123");
  EXPECT_EQ(serverCards().size(), 1u);
}

TEST_F(CardFormTest, TheReadNumberFillsBothFieldsAndACardReadCardTakesAWithdrawal) {
  attachReader();
  auto form = openForm();
  ASSERT_TRUE(form);
  // The script reports state 1 twice and holds back the number, so the swipe screen stays up until
  // the test delivers one. The repeated state must not push a second screen, which the look at the
  // stack below proves.
  reader->onGetCardNo([](FakeReaderAdapter& a) {
    // The reader says twice that it waits for the card.
    a.reportState(1, "请刷卡");
    a.reportState(1, "请刷卡");
  });
  struct Case {
    const char* read;
    const char* shown;
  } cases[] = {
      {"6222021234567890", "6222 0212 3456 7890"},
      {"6222021234567890123", "6222 0212 3456 7890 123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    tapCardReader(*form);
    ASSERT_TRUE(std::dynamic_pointer_cast<SwipeViewController>(driver.topScreen())) << driver.screen();
    EXPECT_EQ(nav()->viewControllers().back(), driver.topScreen());
    EXPECT_EQ(nav()->viewControllers()[nav()->viewControllers().size() - 2], form) << "one swipe screen";
    reader->reportCardNo(c.read);
    // The number arrives on the reader's own thread; running the loop lets the form take it up
    // before the fields are read.
    env.runUntilIdle();
    EXPECT_EQ(driver.topScreen(), form);
    EXPECT_EQ(form->cardNo->text(), c.shown);
    // The second case also shows that a new reading replaces the old one: 19 digits stand in place
    // of the 16, not after them.
    EXPECT_EQ(form->cardNoConfirm->text(), c.shown);
  }

  // A failed read: the reader's text, the fields as they were.
  tapCardReader(*form);
  reader->reportCardNoFailed("读卡失败，请重试");
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), form);
  ASSERT_TRUE(shownAlert());
  EXPECT_EQ(shownAlert()->title(), "提示");
  EXPECT_EQ(shownAlert()->message(), "读卡失败，请重试");
  driver.alert("确定");
  EXPECT_EQ(form->cardNo->text(), "6222 0212 3456 7890 123");

  // A cancelled read only comes back.
  tapCardReader(*form);
  // State 2 ends the reading without an alert, in contrast to a failure, which shows the reader's
  // text.
  reader->reportState(2, "已取消");
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), form);
  EXPECT_FALSE(shownAlert());
  EXPECT_EQ(form->cardNo->text(), "6222 0212 3456 7890 123");

  // Bound, then withdrawn to.
  chooseAll(*form);
  submit();
  driver.alert("确认");
  env.runUntilIdle();
  ASSERT_EQ(driver.topScreen(), root) << driver.screen();
  auto list = open<WithdrawCardTableViewController>("WithdrawCardTableViewController");
  ASSERT_TRUE(list);
  driver.select("6222****0123");
  ASSERT_TRUE(std::dynamic_pointer_cast<WithdrawViewController>(driver.topScreen())) << driver.screen();
  driver.type("@withdrawMoneyTxt", "30");
  driver.tap("下一步");
  auto confirmation = std::dynamic_pointer_cast<WithdrawNextViewController>(driver.topScreen());
  ASSERT_TRUE(confirmation) << driver.screen();
  driver.tap("获取短信验证码");
  // The code exists once the tap above has asked for it; the test takes it from the server in
  // place of a text message.
  const std::string code =
      platform::stringOf(server.control({{"mobileMac", withdrawal_test::kWithdrawer}}), "code");
  env.advance(2);
  typeOnKeypad(*confirmation->passwordText, withdrawal_test::kWithdrawerPassword);
  driver.type("@macText", code);
  driver.tap("确认提款");
  EXPECT_EQ(platform::stringOf(requestsOf("TivoxCash").back(), "respCode"), "0000");
  // Balances are kept in hundredths: the 30 typed is 3000, which leaves 7000 of 10000.
  EXPECT_EQ(platform::int64Of(serverUser(withdrawal_test::kWithdrawer), "cashBalance"), 10000 - 3000);
}

TEST_F(CardFormTest, WithoutAReaderTheChooserShowsAndTheFieldsStay) {
  auto form = openForm();
  ASSERT_TRUE(form);
  // The script would deliver a number as soon as it was asked. No attachReader call comes before
  // it, so getCardNo must be counted 0 times and the field must stay empty.
  reader->onGetCardNo([](FakeReaderAdapter& a) { a.reportCardNo("6222021234567890"); });
  tapCardReader(*form);
  bool chooserShown = false;
  // The chooser is presented, not pushed, and may lie above other screens, so the walk follows the
  // whole chain from tabs. It is recognised by its class name inside a navigation controller.
  for (auto s = tabs->presentedViewController(); s; s = s->presentedViewController()) {
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(s);
    chooserShown = chooserShown || (presented && presented->topViewController() &&
                                    presented->topViewController()->className() == "SelectPOSViewController");
  }
  EXPECT_TRUE(chooserShown) << driver.screen();
  EXPECT_EQ(reader->count("getCardNo"), 0);
  EXPECT_EQ(form->cardNo->text(), "");
  EXPECT_EQ(nav()->topViewController(), form);
}

TEST_F(CardFormTest, BackFromAFormOpenedByTheAgreementReturnsToTheAgreementsOpener) {
  auto agreement = open<WithProtocolViewController>("WithProtocolViewController");
  ASSERT_TRUE(agreement);
  EXPECT_EQ(agreement->title(), "用户协议");
  EXPECT_TRUE(agreement->navigationItem().hidesBackButton());
  // agree() puts the form over the agreement, so the stack is root, agreement, form. Going back
  // must pass over the agreement, or the user would land on it again.
  agreement->agree();
  env.runUntilIdle();
  auto form = std::dynamic_pointer_cast<WithdrawCardAddViewController>(driver.topScreen());
  ASSERT_TRUE(form) << driver.screen();
  driver.back();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), root) << driver.screen();

  // "同意" leaves the agreement; a form with no agreement below goes one back.
  agreement = open<WithProtocolViewController>("WithProtocolViewController");
  driver.tapBarItem("同意");
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), root);
  auto list = open<WithdrawCardTableViewController>("WithdrawCardTableViewController");
  open<WithdrawCardAddViewController>("WithdrawCardAddViewController");
  driver.back();
  env.runUntilIdle();
  EXPECT_EQ(driver.topScreen(), list);
}

TEST_F(CardFormTest, TheEnterpriseFormStillConfirmsTheVerifiedNameAndSendsNoName) {
  server.control({{"keepSecrets", true}});  // the log shows the card number that arrived
  // Built by hand and not by openForm, because type has to be set before the form is pushed.
  auto form = std::make_shared<WithdrawCardAddViewController>();
  form->type = 1;
  nav()->pushViewController(form, false);
  env.runUntilIdle();
  EXPECT_EQ(form->cardName->placeholder(), "请输入企业全称");
  EXPECT_EQ(form->userNameLabel->text(), "");
  // This name is entered to be ignored: the confirmation names 张三, and the company name must not
  // turn up in the request.
  form->cardName->setText("某某贸易有限公司");
  chooseAll(*form);
  typeNumbers(*form, "622202123456", "622202123456");
  EXPECT_EQ(submit(), "友情提示|您确认所输入的银行卡号(6222 0212 3456)持卡人姓名为【张三】吗？");
  driver.alert("确认");
  env.runUntilIdle();
  Value sent = lastFields("BankCardBind");
  EXPECT_EQ(platform::stringOf(sent, "accountNo"), "622202123456");
  // Looks at every value sent, so the name is caught under whatever key it might travel.
  for (const auto& [key, value] : sent.items()) EXPECT_NE(value, "某某贸易有限公司") << key;
}

}  // namespace
