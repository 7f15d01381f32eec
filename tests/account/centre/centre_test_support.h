// The account tab's own screens as a person meets them: a member signed in
// at the stand-in payment server with 100.00 yuan, the account tab showing,
// and the screens under test pushed over it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/account/account_test_support.h"

namespace centre_test {

using platform::Value;

inline constexpr const char* kMember = "13900139000";
inline constexpr const char* kMemberPassword = "pass135";
inline constexpr std::int64_t kMemberBalance = 10000;

class CentreTest : public account_test::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    if (HasFatalFailure()) return;
    signedIn({{"mobileNo", kMember},
              {"password", kMemberPassword},
              {"realName", "张三"},
              {"authenFlag", "3"},
              {"balance", kMemberBalance}},
             {{"realName", "张三"}, {"authenFlag", "3"}});
    driver.tab("我的账户");
    root = driver.topScreen();
    ASSERT_TRUE(root && root->navigationController()) << driver.screen();
  }

  std::shared_ptr<ui::NavigationController> nav() const { return root->navigationController(); }

  // Pushes the screen of the class over the account tab.
  template <class T>
  std::shared_ptr<T> open(const std::string& className) {
    auto screen = std::dynamic_pointer_cast<T>(pushAccountScreen(*root, className));
    env.runUntilIdle();
    EXPECT_TRUE(screen) << className << "\n" << driver.screen();
    return screen;
  }

  std::shared_ptr<ui::ViewController> root;
};

}  // namespace centre_test
