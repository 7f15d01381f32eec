// The security centre: the status of each verification in its colour, and
// where each row leads by the real-name status.
#include "account/centre/personal_sec_view_controller.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "account/centre/personal_view_controller.h"
#include "account/realname/withdraw_user_info_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "tests/account/account_test_support.h"

namespace {

using platform::Value;

constexpr const char* kSecurityMember = "13800138000";
const ui::Color kStatusRed = ui::Color::rgba(1, 0, 0);
const ui::Color kStatusYellow = ui::Color::rgba(1, 1, 0);
const ui::Color kStatusGreen = ui::Color::rgba(0, 1, 0);

// The tests put status entries straight into the session and then open the security centre, so
// each case controls what the rows read. openCentre can be called repeatedly in one test, provided
// the account tab is back at its own first screen.
class SecurityCentreTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it is checked here
    // before going on.
    if (HasFatalFailure()) return;
    for (const char* name : {"CheckRealNameController", "SeniorCertificationViewController", "PassportViewController"})
      account_test::standIn(name);
  }

  // Signed in with the status entries, the account tab, then its row.
  std::shared_ptr<PersonalSecViewController> openCentre(const Value& status) {
    signedIn({{"mobileNo", kSecurityMember}});
    driver.tab("我的账户");
    // The tab's refresh merged the server's record: the statuses go on top.
    Value session = ModelUserInfo::getUserInfoDic();
    // The three keys go first, so that a status a case leaves out is really absent and not the
    // server's value or the previous case's.
    for (const char* key : {"authenFlag", "vipCert", "remark"}) session.erase(key);
    for (const auto& [k, v] : status.items()) session[k] = v;
    ModelUserInfo::setUserInfoDic(session);
    auto centre = std::dynamic_pointer_cast<PersonalViewController>(driver.topScreen());
    if (!centre) {
      ADD_FAILURE() << driver.screen();
      return nullptr;
    }
    centre->securityCenter();  // its row (the fixture's menu has none)
    env.runUntilIdle();
    auto screen = std::dynamic_pointer_cast<PersonalSecViewController>(driver.topScreen());
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  // Null means either no cell or an accessory that is not a label; the callers assert on it before
  // reading the text.
  std::shared_ptr<ui::Label> status(PersonalSecViewController& screen, int row) {
    auto cell = screen.tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    return cell ? std::dynamic_pointer_cast<ui::Label>(cell->accessoryView()) : nullptr;
  }
};

TEST_F(SecurityCentreTest, TheRowsShowEachStatusInItsColour) {
  // An absent flag looks the same as "0". The senior row follows vipCert alone: with authenFlag
  // "4" the real-name row is red and shows the remark after a colon, while vipCert "1" keeps the
  // senior row yellow.
  struct Case {
    Value session;
    const char* realName;
    ui::Color realNameColour;
    const char* senior;
    ui::Color seniorColour;
  } cases[] = {
      {Value::object(), "未认证", kStatusRed, "未认证", kStatusRed},
      {{{"authenFlag", "0"}, {"vipCert", "0"}}, "未认证", kStatusRed, "未认证", kStatusRed},
      {{{"authenFlag", "2"}, {"vipCert", "1"}}, "待审核", kStatusYellow, "认证中", kStatusYellow},
      {{{"authenFlag", "3"}, {"vipCert", "2"}}, "已认证", kStatusGreen, "已认证", kStatusGreen},
      {{{"authenFlag", "4"}, {"remark", "照片不清晰"}, {"vipCert", "1"}}, "驳回:照片不清晰", kStatusRed, "认证中",
       kStatusYellow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.realName);
    auto screen = openCentre(c.session);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "安全中心");
    ASSERT_EQ(screen->tableView->numberOfRowsInSection(0), 3);
    auto password = screen->tableView->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(password->accessoryView(), nullptr);
    EXPECT_EQ(password->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    auto realName = status(*screen, 1);
    ASSERT_TRUE(realName);
    EXPECT_EQ(realName->text(), c.realName);
    EXPECT_EQ(realName->textColor(), c.realNameColour);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(realName->frame().size, (ui::Size{172, 44}));
    EXPECT_EQ(realName->textAlignment(), ui::TextAlignment::Right);
    auto senior = status(*screen, 2);
    ASSERT_TRUE(senior);
    EXPECT_EQ(senior->text(), c.senior);
    EXPECT_EQ(senior->textColor(), c.seniorColour);
    // Leaves the security centre, since the next openCentre needs the account tab's own screen on
    // top.
    driver.back();
  }
}

// The real-name row opens the form for an absent flag, "0" or "4", and the check screen for "2" or
// "3". The senior row opens its own screen only for the exact text "3"; "03" and "6" go to the
// check screen and "0" to the form. The password row opens its form even while the status is "2".
TEST_F(SecurityCentreTest, TheStatusDecidesWhereTheVerificationRowsLead) {
  struct Case {
    std::optional<std::string> authenFlag;
    const char* row;
    const char* opens;
  } cases[] = {
      {std::nullopt, "实名认证", "WithdrawUserInfoViewController"},
      {"0", "实名认证", "WithdrawUserInfoViewController"},
      {"4", "实名认证", "WithdrawUserInfoViewController"},
      {"2", "实名认证", "CheckRealNameController"},
      {"3", "实名认证", "CheckRealNameController"},
      {"3", "高级认证", "SeniorCertificationViewController"},
      {"03", "高级认证", "CheckRealNameController"},  // a 3, but not the text "3"
      {"6", "高级认证", "CheckRealNameController"},
      {"0", "高级认证", "WithdrawUserInfoViewController"},
      {"2", "修改登录密码", "PassportViewController"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.authenFlag.value_or("absent"));
    Value session = Value::object();
    if (c.authenFlag) session["authenFlag"] = *c.authenFlag;
    auto screen = openCentre(session);
    ASSERT_TRUE(screen);
    driver.select(c.row);
    auto opened = driver.topScreen();
    ASSERT_NE(opened, screen) << driver.screen();
    EXPECT_EQ(opened->className() == "TargetStandIn" ? opened->title() : opened->className(), c.opens);
    if (auto form = std::dynamic_pointer_cast<WithdrawUserInfoViewController>(opened)) {
      EXPECT_EQ(form->title(), "实名认证");
      EXPECT_FALSE(form->isGetCash) << "the verification entry";
    }
    // Drops the target and the security centre together, so the next case starts from the tab's
    // first screen.
    opened->navigationController()->popToRootViewController(false);
    env.runUntilIdle();
  }
}

TEST_F(SecurityCentreTest, WithoutASessionSignInComesOverTheTab) {
  auto screen = openCentre({{"authenFlag", "3"}});
  ASSERT_TRUE(screen);
  // A plain screen covers the security centre. Popping it after the session is cleared makes the
  // centre appear again, this time with nobody signed in.
  auto extra = std::make_shared<ui::ViewController>();
  screen->navigationController()->pushViewController(extra, false);
  env.runUntilIdle();
  ModelUserInfo::ClearUserInfoDic();
  screen->navigationController()->popViewController(false);
  env.runUntilIdle();
  EXPECT_TRUE(presentedSignIn()) << driver.screen();
  EXPECT_EQ(tabs->selectedIndex(), tabs->accountIndex()) << "the tab stays";
}

class SecurityCentreFixtureTest : public SecurityCentreTest {
 protected:
  void beforeLaunch() override { useFixtureResources(); }
};

TEST_F(SecurityCentreFixtureTest, OnlyTheFirstSectionShows) {
  auto screen = openCentre({{"authenFlag", "0"}});
  ASSERT_TRUE(screen);
  // Both sections are loaded, yet the table reports one, so the second section's row is in the
  // data and not on the screen.
  EXPECT_EQ(screen->listArray.size(), 2u);
  EXPECT_EQ(screen->tableView->numberOfSections(), 1);
  EXPECT_FALSE(driver.exists("第二节的行")) << driver.screen();
}

}  // namespace
