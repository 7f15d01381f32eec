// A person in the app host with the simulated swiper: plug it in, pay an
// order by card, choosing the reader, swiping, typing the PIN, signing.
// The host runs on the real clock: its waits leave the audio time to spare.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kPhonePaymentUpToTheChooser;
using host_reader_test::kPinOnThePhone;
using host_reader_test::kSignature;
using host_reader_test::kSignIn;
using SwiperHostTest = host_reader_test::HostReaderTest;

TEST_F(SwiperHostTest, PlugChooseSwipeTypeThePinAndSignPaysTheOrder) {
  std::string out;
  // A face-to-face payment, which the payer signs.
  const int status = runHostScript(kSignIn + "reader plug swiper\n" + kPhonePaymentUpToTheChooser +
                                       "select \"ZEZUD 音频磁条刷卡器\"\n"
                                       "wait 3\n"
                                       "bar 下一步\n"
                                       "wait 3\n"
                                       "reader swipe 6222021234567890123 4912\n"
                                       "wait 3\n" +
                                       kPinOnThePhone + "wait 2\n" + kSignature + "quit\n",
                                   out);
  const auto chooser = out.find("screen SelectPOSViewController");
  const auto prompt = out.find("nav \"请刷卡\"", chooser);
  const auto pin = out.find("screen PasswordInputViewController", prompt);
  const auto signature = out.find("drawing view \"1 stroke\"", pin);
  const auto paid = out.find("alert \"交易成功\": \"交易成功\" [确定]", signature);
  EXPECT_NE(chooser, std::string::npos) << "no reader known yet: the chooser\n" << out;
  EXPECT_NE(prompt, std::string::npos) << "the swiper detected, the swipe prompt\n" << out;
  EXPECT_NE(pin, std::string::npos) << "the card read, the PIN on the phone\n" << out;
  EXPECT_NE(signature, std::string::npos) << "the payer signs\n" << out;
  EXPECT_NE(paid, std::string::npos) << out;
  expectPaidOnce(status, out, "FF");
}

// The same payment as a person makes it, without a wait: the host waits
// while the chooser detects the reader and while
// the phone and the reader talk on the line, and goes on once the reader
// waits for the card.
TEST_F(SwiperHostTest, ThePaymentRunsWithoutWaitsAsThePersonWaitsForTheReader) {
  std::string out;
  const int status = runHostScript(kSignIn +
                                       "reader plug swiper\n" +
                                       kPhonePaymentUpToTheChooser +
                                       "select \"ZEZUD 音频磁条刷卡器\"\n"
                                       "bar 下一步\n"
                                       "reader swipe 6222021234567890123 4912\n" +
                                       kPinOnThePhone + "sign\ntap Done\nquit\n",
                                   out);
  EXPECT_EQ(out.find("busy:"), std::string::npos) << "no command waited up to the limit\n" << out;
  const std::string chosen = host_reader_test::outputOf(out, "select ZEZUD 音频磁条刷卡器");
  EXPECT_FALSE(chosen.empty()) << out;
  EXPECT_EQ(chosen.find("screen SelectPOSViewController"), std::string::npos)
      << "the chooser went once the swiper was detected\n" << out;
  expectPaidOnce(status, out, "FF");
}

TEST_F(SwiperHostTest, ReaderAndSignCommandsSayWhatIsWrong) {
  std::string out;
  runHostScript(
      "reader swipe 6222021234567890123 4912\n"
      "reader plug nosuch\n"
      "reader plug swiper\n"
      "reader swipe 12 4912\n"
      "reader swipe 6222021234567890123 2599\n"
      "reader swipe 6222021234567890123 2500\n"
      "reader swipe-error 12\n"
      "reader swipe-error FEZ\n"
      "reader swipe-error FE\n"
      "reader unplug\n"
      "reader unplug\n"
      "sign\n"
      "help\n"
      "quit\n",
      out);
  for (const char* said :
       {"error: no reader is plugged in", "error: no reader family \"nosuch\"",
        "error: reader swipe needs the card number (13 to 19 digits) and its expiry as YYMM",
        "error: reader swipe-error takes F0, FD, FE or FF", "error: no signature pad is shown"}) {
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  }
  for (const char* expiry : {"2599", "2500"}) {
    EXPECT_NE(host_reader_test::outputOf(out, std::string("reader swipe 6222021234567890123 ") + expiry)
                  .find("error: reader swipe needs an expiry month from 01 to 12 (YYMM)"),
              std::string::npos)
        << expiry << "\n" << out;
  }
  const auto refusedFez = out.find("> reader swipe-error FEZ\n");
  ASSERT_NE(refusedFez, std::string::npos) << out;
  EXPECT_EQ(out.find("error: reader swipe-error takes", refusedFez), out.find('\n', refusedFez) + 1)
      << "a code with more after it is refused\n"
      << out;
  EXPECT_NE(host_reader_test::outputOf(out, "reader swipe-error FE")
                .find("error: reader swipe-error: nothing was waiting for it (the swiper waits for no swipe)"),
            std::string::npos)
      << "no read waits: there is nothing to fail\n"
      << out;
  const auto secondUnplug = out.rfind("> reader unplug");
  EXPECT_NE(out.find("error: no reader is plugged in", secondUnplug), std::string::npos) << out;
  EXPECT_NE(out.find("  reader plug FAMILY     a simulated card reader goes in (swiper"), std::string::npos)
      << "help lists the reader families\n" << out;
}

// A swipe error answers the read that waits: the read ends, and the
// swiper waits for no other.
TEST_F(SwiperHostTest, ASwipeErrorEndsTheReadThatWaitsAndNoOther) {
  std::string out;
  runHostScript(kSignIn + "reader plug swiper\n" + kPhonePaymentUpToTheChooser +
                    "select \"ZEZUD 音频磁条刷卡器\"\n"
                    "bar 下一步\n"
                    "reader swipe-error FE\n"
                    "reader swipe-error FE\n"
                    "quit\n",
                out);
  const auto first = out.find("> reader swipe-error FE\n");
  const auto second = out.find("> reader swipe-error FE\n", first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.substr(first, second - first).find("error:"), std::string::npos) << "taken\n" << out;
  EXPECT_NE(host_reader_test::outputOf(out.substr(second), "reader swipe-error FE")
                .find("error: reader swipe-error: nothing was waiting for it (the swiper waits for no swipe)"),
            std::string::npos)
      << out;
  EXPECT_EQ(host_reader_test::outputOf(out, "quit").find("the swiper waits for a card"), std::string::npos)
      << out;
}

// "quit" while the swiper waits for the card says so.
TEST_F(SwiperHostTest, QuitSaysTheSwiperStillWaitedForACard) {
  std::string out;
  runHostScript(kSignIn + "reader plug swiper\n" + kPhonePaymentUpToTheChooser +
                    "select \"ZEZUD 音频磁条刷卡器\"\n"
                    "bar 下一步\n"
                    "quit\n",
                out);
  EXPECT_NE(host_reader_test::outputOf(out, "quit").find("at exit: the swiper waits for a card"),
            std::string::npos)
      << out;
}

}  // namespace
