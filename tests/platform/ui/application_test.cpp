/*
 * Checks that a `telprompt` URL places its call only after the prompt is accepted, while a `tel`
 * URL places it without a prompt.
 */
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include "platform/ui/alert.h"
#include "platform/ui/driver.h"
#include "tests/support/orin_test.h"

namespace {

class ApplicationCallTest : public OrinTest {
 protected:
  ui::Driver driver;
};

TEST_F(ApplicationCallTest, ACallPromptAsksBeforeCallingWhileATelURLCallsAtOnce) {
  auto app = ui::Application::shared();
  EXPECT_TRUE(app->openURL("telprompt:400-820-5566"));
  auto prompt = app->callPrompt();
  ASSERT_TRUE(prompt) << driver.screen();
  EXPECT_EQ(prompt->title(), "400-820-5566");
  EXPECT_EQ(prompt->buttonTitleAtIndex(prompt->cancelButtonIndex()), "取消");
  // `false` declines: the prompt goes away and no call is placed.
  EXPECT_TRUE(app->answerCallPrompt(false));
  env.runUntilIdle();
  EXPECT_FALSE(app->callPrompt());
  EXPECT_TRUE(app->placedCalls().empty());

  EXPECT_TRUE(app->openURL("telprompt://10086"));
  // Presses the prompt's call button through the driver, as `answerCallPrompt(true)` would do in
  // code.
  driver.alert("呼叫");
  env.runUntilIdle();
  EXPECT_TRUE(app->openURL("tel:95588"));
  EXPECT_FALSE(app->callPrompt());
  EXPECT_EQ(app->placedCalls(), (std::vector<std::string>{"10086", "95588"}));
  // Opened URLs are listed even when the prompt was declined, so this list has three entries
  // against two placed calls.
  EXPECT_EQ(app->openedExternalURLs(),
            (std::vector<std::string>{"telprompt:400-820-5566", "telprompt://10086", "tel:95588"}));
  EXPECT_FALSE(app->answerCallPrompt(true)) << "no prompt is up";
}

}  // namespace
