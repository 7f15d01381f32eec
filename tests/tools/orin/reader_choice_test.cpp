// The reader chooser at the host. A person who changes readers pays with the
// new one: the swiper's payment, then, over the same data (the swiper
// remembered), the printing Tavro reader's, each chosen on the chooser. A
// phone that met no reader, with the EMV reader in the jack, asks for the
// card at the first "下一步". A reader that is not there ends the wait with
// a message and holds no command.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/readme_blocks.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

// The payments with the audio swiper and with the printing Tavro reader,
// as the host's reference (docs/host.md) shows them.
const std::string kSwiperPaymentBlock = "ACardPaymentWithTheAudioSwiper";
const std::string kTavroPrinterPaymentBlock = "ACardPaymentWithATavroAudioReader";

// A search with no reader in range ends by its time-out (15 s), which the
// host does not wait for: the script waits for the chooser's failure.
const std::string kUntilTheSearchEnds = "wait until 设备连接失败 25\n";

class ReaderChoiceHostTest : public host_reader_test::HostReaderTest {
 protected:
  // The output of the script: a command the application held past the
  // idle limit says "busy:".
  std::string runForTheOutput(const std::string& script) {
    std::string out;
    host_reader_test::runHostScript(env, script, config, out);
    return out;
  }
};

TEST_F(ReaderChoiceHostTest, TheSwiperThenThePrintingTavroReaderOverTheSameDataBothPay) {
  const std::string swiperPayment = readme::hostScript(kSwiperPaymentBlock);
  const std::string tavroPrinterPayment = readme::hostScript(kTavroPrinterPaymentBlock);
  ASSERT_FALSE(swiperPayment.empty())
      << "no block " << kSwiperPaymentBlock << " in " << readme::documentNames();
  ASSERT_FALSE(tavroPrinterPayment.empty())
      << "no block " << kTavroPrinterPaymentBlock << " in " << readme::documentNames();

  std::string first;
  EXPECT_EQ(runHostScript(swiperPayment, first), 0) << first;
  ASSERT_NE(first.find("alert \"交易成功\""), std::string::npos) << first;

  std::string second;
  EXPECT_EQ(runHostScript(tavroPrinterPayment, second), 0) << second;
  EXPECT_EQ(second.find("设备连接失败"), std::string::npos) << second;
  EXPECT_NE(second.find("alert \"交易成功\""), std::string::npos) << second;

  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 2u) << second;
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000") << payments[0].dump();
  EXPECT_TRUE(platform::stringOf(payments[0]["fields"], "cardInfo").starts_with("FF"))
      << payments[0].dump();
  EXPECT_EQ(platform::stringOf(payments[1], "respCode"), "0000") << payments[1].dump();
  EXPECT_TRUE(platform::stringOf(payments[1]["fields"], "cardInfo").starts_with("FD00"))
      << "the printing reader's card data\n"
      << payments[1].dump();
}

TEST_F(ReaderChoiceHostTest, OneNextAsksForTheCardOnTheEmvReaderOfAFreshPhone) {
  std::string out;
  runHostScript(host_reader_test::kSignIn + "reader plug emv\n" +
                    host_reader_test::kOwnPaymentUpToTheChooser + "quit\n",
                out);
  const std::string next = host_reader_test::outputOf(out, "bar 下一步");
  EXPECT_NE(next.find("screen SwipeViewController"), std::string::npos) << out;
  EXPECT_NE(next.find("请刷卡或插卡"), std::string::npos) << out;
}

TEST_F(ReaderChoiceHostTest, AJackReaderChosenWithNothingPluggedSaysSoAndHoldsNothing) {
  const std::string out = runForTheOutput(host_reader_test::kSignIn +
                                          host_reader_test::kOwnPaymentUpToTheChooser +
                                          "select \"ZEZUD 音频磁条刷卡器\"\n"
                                          "alert 确定\n"
                                          "back\n"
                                          "quit\n");
  EXPECT_NE(
      host_reader_test::outputOf(out, "select ZEZUD 音频磁条刷卡器").find("alert \"请插入设备\""),
      std::string::npos)
      << out;
  EXPECT_NE(host_reader_test::outputOf(out, "back").find("screen RequestOrderViewController"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("busy:"), std::string::npos) << out;
}

TEST_F(ReaderChoiceHostTest, ABluetoothReaderTypeWithNoneInRangeEndsWithTheFailureAndHoldsNothing) {
  const std::string out = runForTheOutput(host_reader_test::kSignIn +
                                          host_reader_test::kOwnPaymentUpToTheChooser +
                                          "select \"Tavro 蓝牙刷卡器\"\n" +
                                          kUntilTheSearchEnds +
                                          "alert 确定\n"
                                          "select \"ZF200 蓝牙终端\"\n" +
                                          kUntilTheSearchEnds +
                                          "alert 确定\n"
                                          "select \"DireRuz 蓝牙密码键盘\"\n"
                                          "back\n"
                                          "alert 确定\n"
                                          "quit\n");
  host_reader_test::expectEachShows(out, {{"select Tavro 蓝牙刷卡器", "搜索中..."},
                                          {"select ZF200 蓝牙终端", "搜索中..."},
                                          {"select DireRuz 蓝牙密码键盘", "搜索中..."}});
  // Each search ends with the chooser's failure: by its time, or left.
  std::size_t at = 0;
  for (const std::string& end : {"> " + kUntilTheSearchEnds, "> " + kUntilTheSearchEnds, std::string("> back\n")}) {
    at = out.find(end, at);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string shown = out.substr(at, out.find("\n> ", at + 1) - at);
    EXPECT_NE(shown.find("alert \"设备连接失败，请选择您所使用的设备类型后重试\""),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("screen SelectPOSViewController"), std::string::npos) << shown;
    ++at;
  }
  EXPECT_EQ(out.find("busy:"), std::string::npos) << out;
}

}  // namespace
