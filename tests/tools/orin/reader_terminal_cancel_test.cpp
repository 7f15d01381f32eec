// The Bluetooth terminal at the host as a tester drives it: a cancel on
// the phone while the terminal reads the card ends the terminal's read at
// once, and the next "下一步" reads the next card and pays.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kSignIn;
using host_reader_test::kTerminalOrderUpToTheCard;
using TerminalCancelHostTest = host_reader_test::HostReaderTest;

// The output of the last `command` until the next command.
std::string lastOutputOf(const std::string& out, const std::string& command) {
  const auto at = out.rfind("> " + command + "\n");
  if (at == std::string::npos) return {};
  return out.substr(at, out.find("\n> ", at + 1) - at);
}

TEST_F(TerminalCancelHostTest, ACancelOnThePhoneWhileTheTerminalReadsEndsItsReadAndTheNextTryPays) {
  std::string out;
  runHostScript("terminal on\n" + kSignIn + kTerminalOrderUpToTheCard +
                    "terminal swipe\n"
                    "terminal screen\n"
                    "back\n"
                    "terminal screen\n"
                    "alert 知道了\n"
                    "bar 下一步\n"
                    "terminal screen\n"
                    "terminal swipe\n"
                    "terminal keys confirm\n"
                    "terminal keys 123456 confirm\n"
                    "quit\n",
                out);
  host_reader_test::expectEachShows(out, {{"terminal screen", "请确认卡号,卡号："}, {"back", "已取消"}});
  // The terminal stopped at once, and reads again for the next try.
  EXPECT_NE(host_reader_test::outputBefore(out, "alert 知道了").find("terminal: 用户停止刷卡"), std::string::npos)
      << out;
  const std::string nextTry = lastOutputOf(out, "bar 下一步");
  EXPECT_NE(nextTry.find("请刷卡或插卡"), std::string::npos) << out;
  EXPECT_NE(lastOutputOf(out, "terminal screen").find("请刷磁条卡或者插IC卡"), std::string::npos) << out;
  EXPECT_EQ(out.find("设备未连接或者设备处于操作中"), std::string::npos) << out;
  EXPECT_EQ(out.find("调取刷卡初始化失败"), std::string::npos) << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000") << payments[0].dump();
}

}  // namespace
