// Passwords never show on screen: every password field of the account
// screens prints its text masked, whichever way it was typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/text_input.h"
#include "tests/account/centre/centre_test_support.h"

namespace {

class PasswordFieldsTest : public centre_test::CentreTest {};

TEST_F(PasswordFieldsTest, EveryPasswordFieldShowsItsTextMasked) {
  const std::string typed = "pw4711x";
  const struct Screen {
    const char* className;
    std::vector<std::string> fields;
  } screens[] = {
      {"PassportViewController", {"oldPwdTxt", "newPasswdTxt", "newPasswdTxt2"}},
      {"ResetPasswordViewController", {"psdField1", "psdField2"}},
      {"CardAddViewController", {"cardPwdTxt"}},
      {"WithdrawNextViewController", {"passwordText"}},
  };
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.className);
    auto shownScreen = open<ui::ViewController>(screen.className);
    ASSERT_TRUE(shownScreen);
    for (const auto& name : screen.fields) {
      SCOPED_TRACE(name);
      // Some of the fields sit in table rows, out of the driver's reach.
      auto field = std::dynamic_pointer_cast<ui::TextField>(shownScreen->view()->viewNamed(name));
      ASSERT_TRUE(field);
      field->typeText(typed);
      env.runUntilIdle();
      EXPECT_EQ(field->text(), typed);
      EXPECT_TRUE(field->isSecureTextEntry());
    }
    const std::string shown = driver.screen();
    EXPECT_EQ(shown.find(typed), std::string::npos) << shown;
    EXPECT_NE(shown.find("•••••••"), std::string::npos) << shown;
    driver.back();
    env.runUntilIdle();
  }
}

}  // namespace
