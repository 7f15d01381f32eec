// The real-name form in its two entries: the checks, the locked and
// editable states, the registered user's way on to the card list, and the
// registration at the stand-in payment server.
#include "account/realname/withdraw_user_info_view_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "account/centre/personal_view_controller.h"
#include "app/widgets/jx_text_field.h"
#include "app/widgets/long_number_field.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "tests/account/account_test_support.h"

namespace {

using platform::Value;

constexpr const char* kFormMember = "13800138000";
// Exactly 18 characters, the length the form accepts. The table of refused entries drops the last
// character for 17 and doubles it for 19.
constexpr const char* kIdentity18 = "11010519491231002X";

class RealNameFormTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // An ASSERT that fails in the base SetUp leaves just that function, so this one has to stop by
    // itself before it uses a half-built fixture.
    if (HasFatalFailure()) return;
    for (const char* name : {"WithdrawCardTableViewController", "UploadPhotoViewController",
                             "CheckRealNameController", "WithProtocolViewController"})
      account_test::standIn(name);
  }

  // The member signed in (the server's record `user`), the security centre
  // open, the session's status entries set to `status` (a missing key
  // removed), and the form pushed over the centre in one of its entries.
  std::shared_ptr<WithdrawUserInfoViewController> openForm(bool getCash, const Value& user,
                                                           const Value& status) {
    // The number goes in first and the caller's entries after it, so an entry with the same key
    // would win over the default.
    Value fields = {{"mobileNo", kFormMember}};
    for (const auto& [k, v] : user.items()) fields[k] = v;
    signedIn(fields);
    driver.tab("我的账户");
    // The function returns a value, so ASSERT cannot be used in it. A wrong screen is recorded
    // with ADD_FAILURE and null is returned, which is why the callers assert on the form before
    // touching it.
    auto centre = std::dynamic_pointer_cast<PersonalViewController>(driver.topScreen());
    if (!centre) {
      ADD_FAILURE() << driver.screen();
      return nullptr;
    }
    centre->securityCenter();
    env.runUntilIdle();
    securityCentre = driver.topScreen();
    // The session is written after sign-in and before the push, because the form takes its texts
    // and its locked state from it. Both keys are erased first: a status left over from sign-in
    // would otherwise stand in for the missing one that a test asks for.
    Value session = ModelUserInfo::getUserInfoDic();
    for (const char* key : {"authenFlag", "userType"}) session.erase(key);
    for (const auto& [k, v] : status.items()) session[k] = v;
    ModelUserInfo::setUserInfoDic(session);
    auto form = std::dynamic_pointer_cast<WithdrawUserInfoViewController>(pushAccountScreen(
        *securityCentre, "WithdrawUserInfoViewController", [getCash](ui::ViewController& screen) {
          auto f = static_cast<WithdrawUserInfoViewController*>(&screen);
          // Only the verification entry is configured here. The withdrawal entry runs on the
          // form's own title and isGetCash, so a change of those defaults shows up in the tests
          // that pass true.
          if (!getCash) {
            f->setTitle("实名认证");
            f->isGetCash = false;
          }
        }));
    env.runUntilIdle();
    EXPECT_TRUE(form) << driver.screen();
    return form;
  }

  // Sets the texts directly, without pressing keys, so a test can put in any text whatever the
  // keyboard would offer.
  void fill(WithdrawUserInfoViewController& form, const std::string& name, const std::string& number,
            const std::string& email) {
    form.realNameTxt->setText(name);
    form.usrCardNoField->setText(number);
    form.emailTxt->setText(email);
  }

  std::string topName() {
    auto top = driver.topScreen();
    return top->className() == "TargetStandIn" ? top->title() : top->className();
  }

  // Set anew by each openForm that reaches the centre. Comparisons made after a second openForm
  // therefore refer to the newer centre.
  std::shared_ptr<ui::ViewController> securityCentre;
};

// The order shows in rows with two wrong entries: in the fourth the number has 19 characters and
// the address is empty, and the message is about the number. The last two rows lack the @ and the
// dot after it.
TEST_F(RealNameFormTest, EntriesAreCheckedInOrderBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    const char* number;
    const char* email;
    const char* shown;
  } cases[] = {
      {"", kIdentity18, "a@b.cn", "请填写真实姓名"},
      {"张三", "", "a@b.cn", "请填写身份证号码"},
      {"张三", "11010519491231002", "a@b.cn", "用户证件号码错误"},
      {"张三", "11010519491231002XX", "", "用户证件号码错误"},
      {"张三", kIdentity18, "", "请填写电子邮箱"},
      {"张三", kIdentity18, "ab.cn", "请填写正确的邮箱"},
      {"张三", kIdentity18, "a@bcn", "请填写正确的邮箱"},
  };
  auto form = openForm(false, {{"authenFlag", "0"}}, {{"authenFlag", "0"}});
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "实名认证");
  EXPECT_FALSE(form->mainScrl->isHidden()) << "the verification entry shows the form at once";
  // The query for a registered user belongs to the withdrawal entry; the verification entry must
  // open without it.
  EXPECT_TRUE(requestsOf("QueryUserCash").empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fill(*form, c.name, c.number, c.email);
    driver.tap("@nextBtn");
    EXPECT_TRUE(showsHud(c.shown)) << driver.screen();
    // Lets the message go before the next row. Neighbouring rows expect the same text, so one
    // still on screen would pass for the answer to the next tap.
    env.advance(2);
  }
  // Asked once after the loop, since the log would still hold a request sent by any of the rows.
  EXPECT_TRUE(requestsOf("UserUpdateInfo").empty());
}

// Marks how little the form insists on: a single space is a name, 18 letters are a number, and so
// are 18 Chinese characters. Those take 54 bytes in UTF-8, so the length has to be counted in
// characters and not in bytes. An address inside other text is enough, and the whole text is sent.
TEST_F(RealNameFormTest, BlanksNumbersOfAnyKindAndAddressesAmongTextPass) {
  server.control({{"keepSecrets", true}});  // the log shows the identity numbers as sent
  struct Case {
    const char* name;
    const char* number;
    const char* email;
  } cases[] = {
      {" ", kIdentity18, "a@b.cn"},
      {"李四", "abcdefghijklmnopqr", "联系我:li.si@example.com 谢谢"},
      {"王五", "一二三四五六七八九十一二三四五六七八", "w5@mail.example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    // The member is set up again with status 0 in each round, because a registration moves the
    // status on and a second one for the same record is refused.
    auto form = openForm(false, {{"authenFlag", "0"}, {"realName", ""}}, {{"authenFlag", "0"}});
    ASSERT_TRUE(form);
    fill(*form, c.name, c.number, c.email);
    driver.tap("@nextBtn");
    auto sent = requestsOf("UserUpdateInfo");
    ASSERT_FALSE(sent.empty());
    // The latest entry is the one this round sent; earlier rounds may have left theirs in the log.
    const Value& fields = sent.back()["fields"];
    EXPECT_EQ(fields["realName"], c.name) << "as typed";
    EXPECT_EQ(fields["certPid"], c.number);
    EXPECT_EQ(fields["email"], c.email);
    EXPECT_EQ(fields["certType"], "01");
    EXPECT_EQ(fields["mobileNo"], kFormMember);
    EXPECT_EQ(sent.back()["respCode"], "0000");
    // openForm expects the account screen on top after choosing its tab, so the round has to end
    // at the root of the stack.
    driver.topScreen()->navigationController()->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// Status 0 opens both the fields and the pickers, and 4 opens the fields but not the pickers. With
// 2, 3 or no status at all everything is locked, so a missing status must not be taken for 0.
TEST_F(RealNameFormTest, TheStatusMakesTheFormEditableOrLocked) {
  struct Case {
    std::optional<std::string> authenFlag;
    bool editable;
    bool pickers;
  } cases[] = {{"0", true, true}, {"4", true, false}, {"2", false, false}, {"3", false, false},
               {std::nullopt, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authenFlag.value_or("absent"));
    // These entries go to the session and are not among the fields given for the server's record,
    // so the texts found in the form must come from the session.
    Value status = {{"userType", "00"}, {"realName", "张三"}, {"certPid", kIdentity18}, {"email", "z@s.cn"}};
    if (c.authenFlag) status["authenFlag"] = *c.authenFlag;
    auto form = openForm(false, {{"authenFlag", "0"}}, status);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->realNameTxt->text(), "张三") << "filled from the session of a personal user";
    EXPECT_EQ(form->usrCardNoField->text(), kIdentity18);
    EXPECT_EQ(form->emailTxt->text(), "z@s.cn");
    EXPECT_EQ(form->realNameTxt->isEnabled(), c.editable);
    EXPECT_EQ(form->usrCardNoField->isEnabled(), c.editable);
    EXPECT_EQ(form->emailTxt->isEnabled(), c.editable);
    // The two views take turns: buttomView shows while the form can be edited, buttom2View while
    // it is locked.
    EXPECT_EQ(form->buttomView->isHidden(), !c.editable);
    EXPECT_EQ(form->buttom2View->isHidden(), c.editable);
    EXPECT_EQ(form->accountTypeLabel->text(), "个人用户");
    EXPECT_TRUE(form->cpyView->isHidden());

    driver.tap("@cardTypeButton");
    // dateView may still be null when no picker has been opened, hence the test before alpha is
    // read. An alpha of 1 means the picker is up.
    EXPECT_EQ(form->dateView && form->dateView->alpha() == 1, c.pickers) << driver.screen();
    if (c.pickers) {
      EXPECT_EQ(form->datePicker->titleForRow(0, 0), "身份证");
      // One picker serves both buttons and changes its rows with the button tapped. The toolbar
      // found here is tapped again after the second opening, so dateView has to be kept and not
      // built anew.
      auto toolbar = std::dynamic_pointer_cast<ui::Toolbar>(form->dateView->viewNamed("pickerToolbar"));
      ASSERT_TRUE(toolbar);
      EXPECT_TRUE(toolbar->tapItem("取消"));
      // Half a second lets the fade run out; the alpha is compared with exactly 0.
      env.advance(0.5);
      EXPECT_EQ(form->dateView->alpha(), 0);
      driver.tap("@accountTypeButton");
      EXPECT_EQ(form->datePicker->titleForRow(0, 0), "个人用户");
      EXPECT_EQ(form->datePicker->numberOfRowsInComponent(0), 1);
      EXPECT_EQ(form->dateView->frame().y(), 268) << "on the tall screen";
      EXPECT_TRUE(toolbar->tapItem("确定"));
      env.advance(0.5);
      // Confirming the single row leaves type at 0 and places buttomView 10 below usrView, the
      // layout for a personal user.
      EXPECT_EQ(form->type, 0);
      EXPECT_EQ(form->buttomView->frame().y(), form->usrView->frame().maxY() + 10);
    }
    driver.topScreen()->navigationController()->popToRootViewController(false);
    env.runUntilIdle();
  }
  // Not a personal user: nothing is filled in.
  auto form = openForm(false, {{"authenFlag", "0"}}, {{"userType", "01"}, {"realName", "张三"}, {"authenFlag", "0"}});
  ASSERT_TRUE(form);
  // The session does hold a name here; it is userType 01 instead of 00 that keeps it out of the
  // field.
  EXPECT_EQ(form->realNameTxt->text(), "");
}

TEST_F(RealNameFormTest, ARegisteredUserGoesOnToTheCardListWithoutSeeingTheForm) {
  auto form = openForm(true, {{"authenFlag", "3"}, {"realName", "张三"}}, {{"authenFlag", "3"}});
  ASSERT_TRUE(form);
  EXPECT_EQ(form->title(), "提款到银行账户");
  auto queries = requestsOf("QueryUserCash");
  // Exactly one query: a second one would mean that the form asks again while it waits to move on.
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0]["fields"]["mobileNo"], kFormMember);
  EXPECT_TRUE(form->mainScrl->isHidden()) << "no form while the answer is awaited and after";
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("realName"), "张三");
  // The move is due 0.4 s after the answer. At 0.39 s the form is still on top, and the last
  // hundredth brings the list, so both a shorter and a longer delay would fail.
  env.advance(0.39);
  EXPECT_EQ(driver.topScreen(), form);
  env.advance(0.01);
  EXPECT_EQ(topName(), "WithdrawCardTableViewController") << driver.screen();
  auto stack = driver.topScreen()->navigationController()->viewControllers();
  EXPECT_EQ(std::count(stack.begin(), stack.end(), form), 0) << "the list took the form's place";
  // The screen right under the list must be the centre, so that going back from the list does not
  // lead through the hidden form.
  EXPECT_EQ(stack[stack.size() - 2], securityCentre);
}

TEST_F(RealNameFormTest, BackingOutBeforeTheCardListComesLeavesTheStackAlone) {
  auto form = openForm(true, {{"authenFlag", "3"}, {"realName", "张三"}}, {{"authenFlag", "3"}});
  ASSERT_TRUE(form);
  // Leaves within the 0.4 s while the move is still pending. The second that follows runs past
  // that moment, and the pending step must then find the form gone and do nothing.
  driver.back();
  ASSERT_EQ(driver.topScreen(), securityCentre);
  env.advance(1);
  EXPECT_EQ(driver.topScreen(), securityCentre) << "nothing pushed, nothing popped\n" << driver.screen();
  // Two screens are left, the account screen and the centre. Looking at the top alone would miss a
  // change further down.
  EXPECT_EQ(securityCentre->navigationController()->viewControllers().size(), 2u);
}

TEST_F(RealNameFormTest, AnyOtherAnswerRevealsTheFormWithoutAWord) {
  struct Case {
    const char* what;
    std::optional<std::string> body;  // a raw answer, or the server's own
  } cases[] = {
      {"not registered", std::nullopt},
      {"refused",
       "<RLPay application=\"QueryUserCash.Rsp\"><respCode>0005</respCode><respDesc>拒绝</respDesc></RLPay>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the form opens, because the query goes out during opening. Without a body the
    // server answers from the member's record, which has status 0 and no name.
    if (c.body) server.control({{"fault", "raw"}, {"body", *c.body}});
    auto form = openForm(true, {{"authenFlag", "0"}, {"realName", ""}}, {{"authenFlag", "0"}});
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->mainScrl->isHidden());
    // The refusal carries this text as its description; the form must drop it and show neither a
    // message nor an alert.
    EXPECT_FALSE(showsHud("拒绝"));
    EXPECT_FALSE(shownAlert());
    // One second is well past the 0.4 s of the registered case, so a move started by mistake would
    // have happened by now.
    env.advance(1);
    EXPECT_EQ(driver.topScreen(), form);
    form->navigationController()->popToRootViewController(false);
    env.runUntilIdle();
  }
}

// Follows one registration into the session and the server's record, then a repeated one, then one
// made from the withdrawal entry. What differs between the entries is the screen that follows: the
// upload is pushed over the form, the card list replaces it.
TEST_F(RealNameFormTest, ARegistrationIsStoredAndLeadsOnByTheEntry) {
  // The verification entry: the photo upload follows.
  auto form = openForm(false, {{"authenFlag", "0"}, {"realName", ""}}, {{"authenFlag", "0"}});
  ASSERT_TRUE(form);
  fill(*form, "张三", kIdentity18, "z@s.cn");
  driver.tap("@nextBtn");
  EXPECT_TRUE(showsHud("用户信息更新成功")) << driver.screen();
  EXPECT_EQ(topName(), "UploadPhotoViewController");
  EXPECT_TRUE(std::static_pointer_cast<account_test::TargetStandIn>(driver.topScreen())->fromUserDetailInfo);
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag"), "2");
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("certPid"), kIdentity18);
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("realName"), "张三");
  Value user = serverUser(kFormMember);
  EXPECT_EQ(user["authenFlag"], "2");
  EXPECT_EQ(user["certPid"], kIdentity18);
  EXPECT_EQ(user["email"], "z@s.cn");
  env.advance(2);

  // Again: the server refuses and says the status, which is kept.
  driver.back();
  // Sets the session alone back to 0 while the server's record stays at 2. The form then lets the
  // entries through and the server refuses them as a repeat; its answer brings the session from 0
  // to 2 again.
  ModelUserInfo::setValueOfUserInfo("0", "authenFlag");
  env.runUntilIdle();
  fill(*form, "张三", kIdentity18, "z@s.cn");
  form->viewWillAppear(false);  // as shown again with the status "0"
  driver.tap("@nextBtn");
  EXPECT_TRUE(showsHud("已提交实名注册，请勿重复提交")) << driver.screen();
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag"), "2");
  EXPECT_EQ(driver.topScreen(), form);
  env.advance(2);

  // The withdrawal entry: the card list takes the form's place.
  server.control({{"user", {{"mobileNo", kFormMember}, {"authenFlag", "4"}, {"realName", ""}}}});
  // Status 4 is the other one that leaves the fields open, so a member who has it can send the
  // entries again from here.
  auto withdrawal = openForm(true, {{"authenFlag", "4"}}, {{"authenFlag", "4"}});
  ASSERT_TRUE(withdrawal);
  fill(*withdrawal, "张三", kIdentity18, "z@s.cn");
  driver.tap("@nextBtn");
  EXPECT_EQ(topName(), "WithdrawCardTableViewController") << driver.screen();
  auto stack = driver.topScreen()->navigationController()->viewControllers();
  EXPECT_EQ(std::count(stack.begin(), stack.end(), withdrawal), 0);
}

TEST_F(RealNameFormTest, ASuccessWithoutStatusOrNameKeepsTheStoredOnes) {
  auto form = openForm(false, {{"authenFlag", "0"}}, {{"authenFlag", "0"}, {"realName", "旧名"}});
  ASSERT_TRUE(form);
  fill(*form, "张三", kIdentity18, "z@s.cn");
  // Set after the form is open, so that this answer meets the update. It reports success but names
  // neither a status nor a name.
  server.control({{"fault", "raw"},
                  {"body", "<RLPay application=\"UserUpdateInfo.Rsp\"><respCode>0000</respCode>"
                           "<respDesc>ok</respDesc></RLPay>"}});
  driver.tap("@nextBtn");
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag"), "0");
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("realName"), "旧名");
  // The number comes from what was typed, since the answer has none. The name typed was 张三, yet
  // the stored 旧名 stays, so the two entries do not follow the same rule.
  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("certPid"), kIdentity18);
  EXPECT_EQ(topName(), "UploadPhotoViewController");
}

TEST_F(RealNameFormTest, AnUnreadableAnswerClosesTheFormTwoSecondsLaterIfItIsStillThere) {
  auto form = openForm(false, {{"authenFlag", "0"}}, {{"authenFlag", "0"}});
  ASSERT_TRUE(form);
  fill(*form, "张三", kIdentity18, "z@s.cn");
  server.control({{"fault", "malformedXml"}});
  driver.tap("@nextBtn");
  EXPECT_TRUE(showsHud("网络错误，请稍后重试")) << driver.screen();
  // Brackets the 2 s: at 1.9 s the form must still be there, and 0.1 s later it must have closed
  // by itself.
  env.advance(1.9);
  EXPECT_EQ(driver.topScreen(), form);
  env.advance(0.1);
  EXPECT_EQ(driver.topScreen(), securityCentre) << driver.screen();

  // Gone before the 2 s: the screen under it stays.
  auto again = openForm(false, {{"authenFlag", "0"}}, {{"authenFlag", "0"}});
  ASSERT_TRUE(again);
  fill(*again, "张三", kIdentity18, "z@s.cn");
  server.control({{"fault", "malformedXml"}});
  driver.tap("@nextBtn");
  // The user leaves before the delayed close is due. A close that did not look at the top screen
  // first would then take the centre away and end at the account screen.
  driver.back();
  env.advance(2);
  EXPECT_EQ(driver.topScreen(), securityCentre) << driver.screen();
}

TEST_F(RealNameFormTest, AgreementStatusScreenAndReturnKey) {
  auto form = openForm(false, {{"authenFlag", "0"}}, {{"authenFlag", "0"}});
  ASSERT_TRUE(form);
  // The box starts out ticked, so the first tap clears it; that makes the tick set by opening the
  // agreement visible.
  driver.tap("@checkButton");
  EXPECT_FALSE(form->checkButton->isSelected());
  driver.tap("《提款服务协议》");
  EXPECT_TRUE(form->checkButton->isSelected()) << "reading the agreement ticks the box";
  ASSERT_EQ(topName(), "WithProtocolViewController");
  const std::string text = std::static_pointer_cast<account_test::TargetStandIn>(driver.topScreen())->text;
  EXPECT_EQ(text, WithdrawUserInfoViewController::agreementText());
  EXPECT_NE(text.find("2、实名注册成功即可提取奥林付账户内的资金到指定银行账户"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  driver.back();

  fill(*form, "张三", "1101", "");
  // The view is hidden while the form can be edited, as with status 0 here, so the test shows it
  // by hand to reach the status link.
  form->buttom2View->setHidden(false);
  driver.tap("查看实名认证状态");
  EXPECT_TRUE(showsHud("请输入证件号码")) << driver.screen();
  env.advance(2);
  // The address stays empty on purpose: the way to the status screen asks for the number and not
  // for the rest of the form.
  fill(*form, "张三", kIdentity18, "");
  driver.tap("查看实名认证状态");
  EXPECT_EQ(topName(), "CheckRealNameController");
  driver.back();

  driver.pressReturn("@realNameTxt");
  // The focus moves a moment after the key, so the clock has to run on before the next field is
  // looked at.
  env.advance(0.1);
  EXPECT_TRUE(form->usrCardNoField->isFirstResponder()) << "the number field that is sent";
  driver.pressReturn("@usrCardNoField");
  env.advance(0.1);
  EXPECT_TRUE(form->emailTxt->isFirstResponder());
  driver.pressReturn("@emailTxt");
  env.advance(0.1);
  EXPECT_TRUE(form->emailTxt->isFirstResponder()) << "the last field keeps the focus";
}

}  // namespace
