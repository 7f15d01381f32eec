// The login-password change from the security centre: the checks with
// their two kinds of message, and the change at the stand-in payment
// server with the session kept.
#include "account/centre/passport_view_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "account/centre/personal_sec_view_controller.h"
#include "account/centre/personal_view_controller.h"
#include "app/widgets/sms_button.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/text_input.h"
#include "tests/account/account_test_support.h"

namespace {

using platform::Value;

constexpr const char* kChangingMember = "13700137000";

// Every test starts from openPassport, which walks to the form by way of the account tab and keeps
// the screen below it in securityCentre. A successful change can then be checked to land on that
// same object, not merely on a screen of the same class.
class PassportTest : public account_test::AccountTest {
 protected:
  // Signed in, the security centre, then its password row.
  std::shared_ptr<PassportViewController> openPassport() {
    signedIn({{"mobileNo", kChangingMember}, {"password", "old123"}});
    driver.tab("我的账户");
    auto centre = std::dynamic_pointer_cast<PersonalViewController>(driver.topScreen());
    // An ASSERT cannot stand in a function that returns a value, so a wrong screen is recorded
    // here and null goes back. The callers stop on it with their own ASSERT_TRUE.
    if (!centre) {
      ADD_FAILURE() << driver.screen();
      return nullptr;
    }
    centre->securityCenter();
    env.runUntilIdle();
    // Read after the push has settled and before the row is selected, while the security centre
    // itself is still on top.
    securityCentre = driver.topScreen();
    driver.select("修改登录密码");
    auto screen = std::dynamic_pointer_cast<PassportViewController>(driver.topScreen());
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  // Sets all four entries at once, so nothing typed for an earlier case stays behind in a later
  // one.
  void fill(PassportViewController& screen, const std::string& old, const std::string& fresh,
            const std::string& again, const std::string& code) {
    screen.oldPwdTxt->setText(old);
    screen.newPasswdTxt->setText(fresh);
    screen.newPasswdTxt2->setText(again);
    screen.macTxt->setText(code);
  }

  std::shared_ptr<ui::ViewController> securityCentre;
};

TEST_F(PassportTest, TheRowsAreTheLayoutsFourCellsInTwoSections) {
  auto screen = openPassport();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->title(), "修改密码");
  auto& table = *screen->passwdTbl;
  ASSERT_EQ(screen->numberOfSectionsInTableView(table), 2);
  EXPECT_EQ(screen->tableViewNumberOfRowsInSection(table, 0), 1);
  EXPECT_EQ(screen->tableViewNumberOfRowsInSection(table, 1), 3);
  // forRow takes the row first and the section second: (2, 1) is the third row of the second
  // section.
  EXPECT_EQ(table.cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)), screen->oldPasswdCell);
  EXPECT_EQ(table.cellForRowAtIndexPath(ui::IndexPath::forRow(2, 1)), screen->macCell);
  EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(table, ui::IndexPath::forRow(1, 1)), 50);
  EXPECT_EQ(screen->bgViews.size(), 3u);
  EXPECT_TRUE(screen->oldPwdTxt->isVisibleInTree()) << driver.screen();
}

TEST_F(PassportTest, ChecksComeInOrderAsMessageBoxesOrShortMessages) {
  // Each case passes the checks before the one it names. "12345" against "99999" is both too short
  // and unequal and gets the length message, so length is checked before equality. A lone tab is
  // also too short but counts as blank, so the blank check comes before length.
  struct Case {
    const char* old;
    const char* fresh;
    const char* again;
    const char* code;
    const char* shown;
    bool box;  // a message box "出错了" / "确认", else a short message
  } cases[] = {
      {"  ", "new456", "new456", "1234", "请填写原密码", true},
      {"old123", "\t", "\t", "1234", "请填写新密码", true},
      {"old123", "12345", "12345", "1234", "密码不能少于6位", false},
      {"old123", "12345", "99999", "1234", "密码不能少于6位", false},
      {"old123", "new456", "new789", "1234", "两次密码不匹配", true},
      {"old123", "old123", "old123", "1234", "新密码和原密码不能一样!", true},
      {"old123", "new456", "new456", "", "请填写短信验证码", false},
  };
  auto screen = openPassport();
  ASSERT_TRUE(screen);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fill(*screen, c.old, c.fresh, c.again, c.code);
    driver.tap("@nextBtn");
    if (c.box) {
      // The alert is read below, so a missing one has to end the test here.
      auto alert = shownAlert();
      ASSERT_TRUE(alert) << driver.screen();
      EXPECT_EQ(alert->title(), "出错了");
      EXPECT_EQ(alert->message(), c.shown);
      EXPECT_EQ(alert->numberOfButtons(), 1);
      driver.alert("确认");
    } else {
      EXPECT_FALSE(shownAlert());
      EXPECT_TRUE(showsHud(c.shown)) << driver.screen();
      // Two neighbouring cases expect the same short message. The clock moves on so that the first
      // one's message is not taken for the second's.
      env.advance(2);
    }
    EXPECT_EQ(screen->oldPwdTxt->text(), c.old) << "the entries stay";
  }
  EXPECT_TRUE(requestsOf("UserUpdatePwd").empty());
}

TEST_F(PassportTest, TheChangeIsMadeAndTheSessionGoesOn) {
  auto screen = openPassport();
  ASSERT_TRUE(screen);
  // Taken before the change for the comparison at the end. A missing token becomes an empty text,
  // which does not equal an absent value, so that comparison would still fail.
  const std::string token = ModelUserInfo::valueOfUserInfoDicForKey("token").value_or("");
  SMSButton::sharedSMSButton()->simulateTap();  // inside its row
  env.runUntilIdle();
  // The server is asked which code it sent to this number. The appType shows that the code was
  // requested for this operation and not for another one.
  Value sent = server.control({{"mobileMac", kChangingMember}});
  ASSERT_EQ(platform::stringOf(sent, "appType"), "UserUpdatePwd") << sent.dump();
  env.advance(2);
  // Has to come before the tap: the checks below read the decrypted passwords from the recorded
  // request.
  server.control({{"keepSecrets", true}});
  fill(*screen, "old123", "new456", "new456", platform::stringOf(sent, "code"));
  driver.tap("@nextBtn");

  auto requests = requestsOf("UserUpdatePwd");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["respCode"], "0000") << requests[0].dump();
  EXPECT_EQ(requests[0]["fields"]["mobileNo"], kChangingMember);
  for (const char* block : {"password", "newPassword"}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(requests[0]["secrets"][block]["ok"], true) << "decrypted at the server";
  }
  EXPECT_EQ(requests[0]["secrets"]["password"]["password"], "old123");
  EXPECT_EQ(requests[0]["secrets"]["newPassword"]["password"], "new456");
  EXPECT_TRUE(showsHud("密码修改成功")) << driver.screen();
  // The two steps bracket two seconds: at 1.9 the form is still on top under its message, at 2.1
  // it has gone back.
  env.advance(1.9);
  EXPECT_EQ(driver.topScreen(), screen);
  env.advance(0.2);
  EXPECT_EQ(driver.topScreen(), securityCentre) << driver.screen();

  EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("token"), token);
  Value enquiry = send({{"application", "TivoxAcctEnquiry"}, {"mobileNo", kChangingMember}});
  EXPECT_EQ(enquiry["respCode"], "0000") << "the session's token still serves";
  EXPECT_TRUE(serverTakesPassword(kChangingMember, "new456"));
}

TEST_F(PassportTest, TheServerRefusesAWrongOldPasswordOrCode) {
  // Each case has exactly one wrong entry, so the message shows which of the two the server
  // refused.
  struct Case {
    const char* old;
    bool rightCode;
    const char* respDesc;
  } cases[] = {
      {"wrong1", true, "原密码错误"},
      {"old123", false, "短信验证码错误"},
  };
  auto screen = openPassport();
  ASSERT_TRUE(screen);
  SMSButton::sharedSMSButton()->simulateTap();  // inside its row
  env.runUntilIdle();
  const std::string code = platform::stringOf(server.control({{"mobileMac", kChangingMember}}), "code");
  env.advance(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.respDesc);
    fill(*screen, c.old, "new456", "new456", c.rightCode ? code : "000000");
    driver.tap("@nextBtn");
    EXPECT_TRUE(showsHud(c.respDesc)) << driver.screen();
    // Longer than the two seconds after which a successful change leaves the form, so a form still
    // on top means that the refusal did not close it.
    env.advance(3);
    EXPECT_EQ(driver.topScreen(), screen);
  }
  EXPECT_TRUE(serverTakesPassword(kChangingMember, "old123"));
}

}  // namespace
