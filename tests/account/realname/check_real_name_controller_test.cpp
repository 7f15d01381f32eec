// The real-name status and data screens: the status words and the next
// step by status, the masks of the numbers and names, and the user types.
#include "account/realname/check_real_name_controller.h"

#include <gtest/gtest.h>

#include <string>

#include "account/realname/upload_photo_view_controller.h"
#include "account/realname/userinfo_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/controls.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "tests/account/account_test_support.h"

namespace {

using platform::Value;

// Feeds the two screens through the session alone: each case rewrites the identity entries of the
// signed-in user, pushes the screen by its class name over the account tab, and reads its labels
// and buttons once the loop is idle. Sign-in happens on the first push of a test; later pushes
// reuse the same root, so a test that opens several screens pops back to that root between them.
// Expected texts are written out literally, so a change to a mask or a status word has to be made
// here too.
constexpr const char* kStatusMember = "13600136000";

class RealNameStatusTest : public account_test::AccountTest {
 protected:
  // Signed in, the account tab, the session's entries set, then the screen
  // of the class pushed over the tab.
  template <class Screen>
  std::shared_ptr<Screen> openWith(const std::string& className, const Value& entries) {
    // Google Test builds a fresh fixture for every test, so root is null just on a test's first
    // call; later calls skip the sign-in and push over the same tab.
    if (!root) {
      signedIn({{"mobileNo", kStatusMember}});
      driver.tab("我的账户");
      root = driver.topScreen();
    }
    Value session = ModelUserInfo::getUserInfoDic();
    // Entries left by the sign-in or by the previous case would otherwise leak in. With them gone,
    // the case with an empty object really opens the screen without an authenFlag.
    for (const char* key : {"authenFlag", "remark", "certPid", "realName", "userType", "certType"})
      session.erase(key);
    for (const auto& [k, v] : entries.items()) session[k] = v;
    ModelUserInfo::setUserInfoDic(session);
    // The cast gives null when the class name yields another type. The expectation below records
    // that without stopping the test, so callers assert the pointer before they use it.
    auto screen = std::dynamic_pointer_cast<Screen>(pushAccountScreen(*root, className));
    env.runUntilIdle();
    EXPECT_TRUE(screen) << driver.screen();
    return screen;
  }

  void backToRoot() {
    root->navigationController()->popToRootViewController(false);
    env.runUntilIdle();
  }

  std::shared_ptr<ui::ViewController> root;
};

TEST_F(RealNameStatusTest, TheStatusInWordsAndWhetherTheNextStepIsUsable) {
  struct Case {
    Value entries;
    const char* text;
    bool usable;
    bool framed;
  } cases[] = {
      {{{"authenFlag", "0"}}, "未认证", true, false},
      {{{"authenFlag", "1"}}, "未认证", true, false},
      {{{"authenFlag", "5"}}, "未认证", true, false},
      {{{"authenFlag", "6"}}, "未认证", true, false},
      {Value::object(), "未认证", true, false},
      {{{"authenFlag", "2"}}, "待审核", false, false},
      {{{"authenFlag", "3"}}, "已认证", false, true},
      {{{"authenFlag", "4"}, {"remark", "照片模糊"}}, "驳回:照片模糊", true, false},
      {{{"authenFlag", "4"}}, "驳回:", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries.dump());
    auto screen = openWith<CheckRealNameController>("CheckRealNameController", c.entries);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "实名认证");
    EXPECT_EQ(screen->stateLabel->text(), c.text);
    EXPECT_EQ(screen->userCardTypeLabel->text(), "身份证");
    EXPECT_EQ(screen->nextBtn->isEnabled(), c.usable);
    // Two null images would also compare equal, so the next assertion makes sure that the named
    // picture exists and the comparison means something.
    EXPECT_EQ(screen->startBgView->image() == ui::Image::named("frame.png"), c.framed);
    ASSERT_TRUE(ui::Image::named("frame.png")) << "resources/frame.png is made by tools/images/make_identity_images.py";
    backToRoot();
  }
}

TEST_F(RealNameStatusTest, OnceDisabledTheNextStepStaysDisabledAndOtherwiseLeadsToThePhotographs) {
  auto screen = openWith<CheckRealNameController>("CheckRealNameController", {{"authenFlag", "2"}});
  ASSERT_TRUE(screen);
  EXPECT_FALSE(screen->nextBtn->isEnabled());
  // A screen opened afresh with "4" has a usable button, as the table in the test above shows. The
  // disabled one below is therefore left over from "2": showing the screen again renews the text
  // but not the button.
  ModelUserInfo::setValueOfUserInfo("4", "authenFlag");
  screen->viewWillAppear(false);  // shown again with the new status
  EXPECT_EQ(screen->stateLabel->text(), "驳回:");
  EXPECT_FALSE(screen->nextBtn->isEnabled());
  backToRoot();

  auto usable = openWith<CheckRealNameController>("CheckRealNameController", {{"authenFlag", "0"}});
  ASSERT_TRUE(usable);
  driver.tap("@nextBtn");
  auto upload = std::dynamic_pointer_cast<UploadPhotoViewController>(driver.topScreen());
  ASSERT_TRUE(upload) << driver.screen();
  EXPECT_FALSE(upload->isFromUserDetailInfo);
}

TEST_F(RealNameStatusTest, NumbersAndNamesAreMaskedOnBothScreens) {
  struct Case {
    const char* certPid;
    const char* onStatus;
    const char* onData;
  } cases[] = {
      {"12345", "12345", "12345"},
      {"123456", "****56", "****56"},
      {"123456789", "123****89", "123*******89"},
      {"110105199001011234", "110105199001****34", "1101******34"},
  };
  // The status screen masks the four characters before the last two and so keeps the length:
  // 123456789 becomes 123****89. The data screen turns the same number into twelve characters: the
  // first three, seven asterisks and the last two. Five characters stay unmasked on both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.certPid);
    Value entries = {{"authenFlag", "3"}, {"realName", "张三"}, {"certPid", c.certPid},
                     {"userType", "00"}, {"certType", "01"}};
    auto status = openWith<CheckRealNameController>("CheckRealNameController", entries);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->carNoLabel->text(), c.onStatus);
    EXPECT_EQ(status->nameLabel->text(), "张三");
    backToRoot();
    auto data = openWith<UserinfoViewController>("UserinfoViewController", entries);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->usrCardNoLabel->text(), c.onData);
    EXPECT_EQ(data->usrNameLabel->text(), "张三");
    EXPECT_EQ(data->usrCardTypeLabel->text(), "身份证");
    EXPECT_FALSE(data->orgView->isVisibleInTree());
    backToRoot();
  }
}

TEST_F(RealNameStatusTest, TheDataScreenByUserType) {
  auto enterprise = openWith<UserinfoViewController>(
      "UserinfoViewController",
      {{"userType", "01"}, {"realName", "远洋贸易公司"}, {"certPid", "123456789"}, {"certType", "02"}});
  ASSERT_TRUE(enterprise);
  EXPECT_TRUE(enterprise->orgView->isVisibleInTree()) << driver.screen();
  // Of the six characters the last two survive behind four asterisks; the code below gets the same
  // mask as a personal number on this screen.
  EXPECT_EQ(enterprise->orgNameLabel->text(), "****公司");
  EXPECT_EQ(enterprise->orgCodeLabel->text(), "123*******89");
  backToRoot();

  auto personal = openWith<UserinfoViewController>(
      "UserinfoViewController", {{"userType", "00"}, {"realName", "李四"}, {"certPid", "12345"}, {"certType", "02"}});
  ASSERT_TRUE(personal);
  // The wording follows certType, not userType: a personal user with "02" is shown the
  // organisation's certificate.
  EXPECT_EQ(personal->usrCardTypeLabel->text(), "企业机构代码证");
  backToRoot();

  auto other = openWith<UserinfoViewController>("UserinfoViewController", {{"userType", "02"}});
  ASSERT_TRUE(other);
  // The shared pointer keeps the screen object alive after it has left the stack, so the check
  // that follows looks at the stack's top and not at the pointer.
  env.advance(1);
  EXPECT_EQ(driver.topScreen(), root) << "closed at once\n" << driver.screen();
}

}  // namespace
