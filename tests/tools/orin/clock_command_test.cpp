// The host's "clock": the payment server's clock and the phone's move
// together, so that the phone's requests after the move are of the
// server's time (a gift pack's crediting day is reached that way).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/date_format.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "tests/support/device_time_zone.h"
#include "tests/support/payserver_process.h"
#include "tests/tools/child_process.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

// Seconds since the Unix epoch, fraction kept: the form in which the server's clock option and
// formatDate are given times here.
double systemSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Members are built in the order they are declared and destroyed in reverse: the zone comes first,
// config needs env's data root, and the server goes before env does.
class HostClockTest : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test's body, so no test runs against a server
  // that did not start.
  void SetUp() override {
    ASSERT_TRUE(PayServerProcess::pkiAvailable()) << PayServerProcess::missingPkiText();
    PayServerProcess::Options options;
    // The host runs on the real clock.
    options.clock = systemSeconds();
    ASSERT_TRUE(server.start(options)) << server.lastError();
    // The gift pack's sender and its receiver. Both wallets start at 0, so a credit shows as the
    // whole balance.
    for (const char* mobile : {"13800138000", "13900139000"}) {
      platform::Value user = {{"mobileNo", mobile}, {"password", "demo123"}, {"balance", 0}};
      ASSERT_TRUE(platform::boolOf(server.control({{"user", user}}), "ok")) << mobile;
    }
    // Comes after the start, since the configuration holds the port the server listens on.
    host_reader_test::writeHostConfig(config, server.port());
  }

  // The host is told where the server wrote its control secret, as
  // scripts/run tells it.
  int runClockScript(const std::string& script, std::string& out) {
    // The extra arguments are appended to the command line as they stand, hence the leading space.
    return host_reader_test::runHostScript(env, script, config, out,
                                           " --control-secret " + server.controlSecretFile());
  }

  double serverClock() { return platform::doubleOf(server.control({{"get", "clock"}}), "now"); }

  // One code for each logged request of the action, in the log's order, so comparing the whole
  // list checks the number of requests as well as their answers.
  std::vector<std::string> answerCodesOf(const std::string& action) {
    std::vector<std::string> codes;
    platform::Value log = server.control({{"get", "log"}})["log"];
    for (const auto& entry : log) {
      if (platform::stringOf(entry, "action") == action) codes.push_back(platform::stringOf(entry, "respCode"));
    }
    return codes;
  }

  // The dates of the phone's requests, of the gift pack and of the host's
  // clock command are read in one zone.
  DeviceTimeZone zone{"Asia/Shanghai"};
  platform::TestEnvironment env;
  PayServerProcess server;
  std::string config = env.dataRoot() + "/server.json";
};

TEST_F(HostClockTest, ThePhoneFollowsTheServersClockSoRequestsAfterTheMovePassAndTheGiftPackIsCredited) {
  // Read once, so that the pack's dates and the moved time derive from the same instant however
  // long the script runs.
  const double now = systemSeconds();
  const std::string today = platform::formatDate(now, "yyyyMMdd");
  const std::string tomorrow = platform::formatDate(now + 86400, "yyyyMMdd");
  // An opened pack, credited to the friend's wallet on its planned day.
  ASSERT_TRUE(platform::boolOf(server.control({{"giftPack",
                                                {{"bagid", "GB1"},
                                                 {"sender", "13800138000"},
                                                 {"recever", "13900139000"},
                                                 {"bagamount", "8.80"},
                                                 {"status", "2"},
                                                 {"sendbagdate", today},
                                                 {"sendbagtime", "090000"},
                                                 {"openbagdate", today},
                                                 {"openbagtime", "091000"},
                                                 {"planonintoaccountdate", tomorrow}}}}),
                               "ok"));
  // Ten in the morning of the next day is 10 to 34 hours ahead, whatever the hour of the run: from
  // 23:00 it is 11 hours, from 01:00 it is 33. The move is therefore forward, which the "(+" below
  // expects.
  const std::string moved = platform::formatDate(now + 86400, "yyyy-MM-dd") + " 10:00:00";
  std::string out;
  // One sign-in before the move, one on the moved day and one after the return; the bare clock
  // between them only shows the time.
  int status = runClockScript("sign-in 13900139000 demo123\n"
                              "clock \"" + moved + "\"\n"
                              "sign-in 13900139000 demo123\n"
                              "clock\n"
                              "clock now\n"
                              "sign-in 13900139000 demo123\n"
                              "quit\n",
                              out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("clock: the phone and the payment server at " + moved + " (+"), std::string::npos) << out;
  // The first 13 characters are the date and the hour, as in "2026-01-03 10", because the clock
  // runs on between the two commands.
  EXPECT_NE(out.find("clock: the phone at " + moved.substr(0, 13)), std::string::npos)
      << "both clocks shown, on the moved day\n" << out;
  EXPECT_NE(out.find("clock: the phone and the payment server at " + platform::formatDate(now, "yyyy-MM-dd")),
            std::string::npos)
      << "back to the system's time\n" << out;
  // Three codes mean that each sign-in reached the server and was accepted.
  EXPECT_EQ(answerCodesOf("UserLogin"), (std::vector<std::string>{"0000", "0000", "0000"}))
      << "no request of the phone is stale after either move\n" << out;

  // Read after the clock went back, so the credit outlasts the return. The pack's 8.80 yuan is 880
  // in the balance, which is kept in fen.
  platform::Value friendUser = server.control({{"get", "user"}, {"mobile", "13900139000"}})["user"];
  EXPECT_EQ(platform::doubleOf(friendUser, "balance"), 880) << friendUser.dump();
  // A minute allows for the run's own delays, while a clock still moved would be off by hours.
  EXPECT_LT(std::fabs(serverClock() - systemSeconds()), 60) << "the server's clock is back";
}

// Tries a word that is no date, a month 13 with a day 45, and a valid time followed by one word
// too many. The script goes on after each refusal, so the sign-in still runs.
TEST_F(HostClockTest, ARefusedClockMovesNeitherClock) {
  std::string out;
  int status = runClockScript("clock tomorrow\n"
                              "clock \"2026-13-45 10:00:00\"\n"
                              "clock \"2026-01-02 10:00:00\" extra\n"
                              "sign-in 13800138000 demo123\n"
                              "quit\n",
                              out);
  EXPECT_EQ(status, 1) << "the refused commands fail the script\n" << out;
  // The quotes make date and time one word, so "extra" is the second that the usage error counts.
  for (const char* refusal :
       {"error: clock needs a date and time", "error: clock takes at most 1 word, not 2; usage:\n  clock [TIME|now]"}) {
    EXPECT_NE(out.find(refusal), std::string::npos) << refusal << "\n" << out;
  }
  // The phone's request is still accepted, as it would be with both clocks left alone.
  EXPECT_EQ(answerCodesOf("UserLogin"), std::vector<std::string>{"0000"}) << out;
  EXPECT_LT(std::fabs(serverClock() - systemSeconds()), 60) << "the server's clock stays";
}

}  // namespace
