// The application's own start-up numbers its server requests: every
// request that brings no log number carries the next one of the log counter.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/orin_app_delegate.h"
#include "platform/foundation/value.h"
#include "server/py_conn.h"
#include "tests/support/connected_payserver.h"

namespace {

using platform::Value;

class AppDelegateLogNumberTest : public PayServerTest {};

TEST_F(AppDelegateLogNumberTest, RequestsAfterTheLaunchCarrySixDigitLogNumbers) {
  auto app = std::make_shared<OrinAppDelegate>();
  app->setDeployment({server.baseUrl(), ""});
  ASSERT_TRUE(ui::Application::shared()->launch(app));

  auto target = std::make_shared<AnswerRecorder>();
  // One after the other, so that the server logs them in their order.
  for (int i = 0; i < 2; ++i) {
    PyConn::AsyncRequest(target, PyConn::baseUrl(), {{"application", "GetMobileMac"}, {"mobileNo", "13800138000"}});
    env.runUntilIdle();
  }

  Value log = server.control({{"get", "log"}})["log"];
  ASSERT_EQ(log.size(), 2u);
  const std::string first = platform::stringOf(log[0]["fields"], "transLogNo");
  const std::string second = platform::stringOf(log[1]["fields"], "transLogNo");
  EXPECT_TRUE(first.size() == 6 && first.find_first_not_of("0123456789") == std::string::npos)
      << first;
  EXPECT_EQ(std::stol(second), std::stol(first) + 1) << second;
  EXPECT_EQ(log[0]["signature"], "ok");
}

}  // namespace
