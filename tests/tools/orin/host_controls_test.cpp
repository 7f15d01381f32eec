// What a person touches through the host on the screens where the controls
// live inside table rows, in the bar's title or as picture bar items, what
// it prints of them, and the messages shown since the last screen, walked
// against the stand-in payment server.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

class HostControlsTest : public host_reader_test::ServerHostTest {
 protected:
  // The output of the first `command` until the next command.
  static std::string outputOf(const std::string& out, const std::string& command) {
    auto at = out.find("> " + command + "\n");
    if (at == std::string::npos) return {};
    auto next = out.find("\n> ", at + 1);
    return out.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at);
  }

  struct Shows {
    const char* command;
    const char* shown;
  };
  static void expectEachShows(const std::string& out, std::initializer_list<Shows> cases) {
    for (const auto& c : cases) {
      EXPECT_NE(outputOf(out, c.command).find(c.shown), std::string::npos) << c.command << " shows " << c.shown
                                                                           << "\n" << out;
    }
  }
};

TEST_F(HostControlsTest, FieldsInRowsAreReachedByTheRowsTitleAndPrintedWithTheirNames) {
  std::string out;
  int status = run(
      "sign-in 13800138000 demo123\n"
      "open TransViewController\n"
      "select ATM转账\n"
      "type 收款人卡号 6222021001122334455\n"
      "type \"收款人卡号(确认)\" 6222021001122334455\n"
      "type 转账金额 12\n"
      "clear 转账金额\n"
      "type 转账金额 15\n"
      "open JiFenChargeViewController\n"
      "type 充值金额 100\n"
      "open PassportViewController\n"
      "type 原密码 demo123\n"
      "open TextEditViewController\n"
      "type @textView 水杯\n"
      "clear @textView\n"
      "quit\n",
      out);
  EXPECT_EQ(status, 0) << out;
  expectEachShows(
      out, {
               {"select ATM转账", "    row \"收款人卡号\"\n      text @rowText \"\"\n      button @cardSwipe\n"},
               {"type 收款人卡号 6222021001122334455",
                "    row \"收款人卡号\"\n      text @rowText \"6222 0210 0112 2334 455\"\n"},
               {"type 收款人卡号(确认) 6222021001122334455",
                "    row \"收款人卡号(确认)\"\n      text @rowText \"6222 0210 0112 2334 455\"\n"},
               {"clear 转账金额", "    row \"转账金额\"\n      text @rowText \"\"\n"},
               {"type 转账金额 15", "    row \"转账金额\"\n      text @rowText \"15\"\n"},
               {"type 充值金额 100", "  row \"充值金额\" \"100\"\n    field @amountField \"100\"\n"},
               {"open PassportViewController", "    row \"原密码\" \"请输入原登录密码\"\n      field @oldPwdTxt (请输入原登录密码)\n"},
               {"open PassportViewController", "      field @macTxt (请输入短信验证码)\n"},
               {"type 原密码 demo123", "      field @oldPwdTxt \"•••••••\"\n"},
               {"type @textView 水杯", "text @textView \"水杯\"\n"},
               {"clear @textView", "text @textView \"\"\n"},
           });
}

TEST_F(HostControlsTest, SegmentsInTheTitleAndPictureBarItemsAreTouchedByWhatThePrintShows) {
  std::string out;
  int status = run(
      "sign-in 13800138000 demo123\n"
      "open MessageViewController\n"
      "tap 消息\n"
      "open BankCardInfoViewController\n"
      "bar edit\n"
      "quit\n",
      out);
  EXPECT_EQ(status, 0) << out;
  expectEachShows(out, {
                           {"open MessageViewController", "nav \"消息中心\" [image back@2x.png] | [刷新]\n  segments [公告] 消息\n"},
                           {"tap 消息", "  segments 公告 [消息]\n"},
                           {"open BankCardInfoViewController", "nav \"提现账户设定\" [image back5.png] | [image edit.png]\n"},
                           {"bar edit", "screen BankCardUpdateViewController\n"},
                       });
}

TEST_F(HostControlsTest, MessagesShownSinceTheLastCommandArePrintedBeforeTheScreenEvenWhenGone) {
  std::string out;
  // The wrong code's message, gone by the time the screen is printed, is
  // printed before it.
  int status = run(
      "tab 我的账户\n"
      "tap 快速注册\n"
      "type @phoneTxt 13911112222\n"
      "tap 获取短信验证码\n"
      "type @passwdTxt secret1\n"
      "type @passwdTxt2 secret1\n"
      "type @macTxt 000000\n"
      "tap @registerBtn\n"
      "screen\n"
      "quit\n",
      out);
  EXPECT_EQ(status, 0) << out;
  // The host prints once the answer has come and the notice that says it
  // has gone (the tap waits for both).
  const std::string shown = outputOf(out, "tap @registerBtn");
  const std::string line = "message: 短信验证码错误\n";
  EXPECT_NE(shown.find(line), std::string::npos) << out;
  EXPECT_EQ(shown.find(line), shown.rfind(line)) << "each message is printed once\n" << out;
  EXPECT_EQ(shown.find("hud \"短信验证码错误\""), std::string::npos) << "gone from the screen by then\n" << out;
  EXPECT_EQ(outputOf(out, "screen").find("message:"), std::string::npos) << "each message is printed once\n" << out;
}

}  // namespace
