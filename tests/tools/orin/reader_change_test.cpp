// A person who changes readers pays with the new one: the swiper's payment,
// then, over the same data (the swiper remembered), the printing Tavro
// reader's, each chosen on the chooser. A phone that met no reader, with
// the EMV reader in the jack, asks for the card at the first "下一步".
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

// The payment with the audio swiper, as the README shows it.
const std::string kSwiperPayment =
    "sign-in 13800138000 demo123\n"
    "reader plug swiper\n"
    "open PaymentViewController\n"
    "type @recvPhoneTxt 13800138000\n"
    "type @recvPhoneTxt2 13800138000\n"
    "type @moneyTxt 12.5\n"
    "tap @payTypeBtn\n"
    "tap Done\n"
    "tap 下一步\n"
    "alert 确定\n"
    "bar 下一步\n"
    "select \"ZEZUD 音频磁条刷卡器\"\n"
    "bar 下一步\n"
    "reader swipe 6222021234567890123 2512\n"
    "type @psdTextField 123456\n"
    "bar Done\n"
    "sign\n"
    "tap Done\n";

// The payment with the printing Tavro reader, as the README shows it.
const std::string kTavroPrinterPayment =
    "sign-in 13800138000 demo123\n"
    "reader plug tavro 17\n"
    "open PaymentViewController\n"
    "tap 本人\n"
    "type @moneyTxt 15.00\n"
    "tap @reasonBtn\n"
    "tap Done\n"
    "tap @payTypeBtn\n"
    "tap Done\n"
    "tap 下一步\n"
    "alert 确定\n"
    "bar 下一步\n"
    "select \"Tavro 打印刷卡器\"\n"
    "bar 下一步\n"
    "reader swipe 6222021234567890 2512\n"
    "reader pin 123456\n"
    "sign\n"
    "tap Done\n"
    "reader printout\n";

class ReaderChangeHostTest : public host_reader_test::HostReaderTest {};

TEST_F(ReaderChangeHostTest, TheSwiperThenThePrintingTavroReaderOverTheSameDataBothPay) {
  std::string first;
  EXPECT_EQ(runHostScript(kSwiperPayment, first), 0) << first;
  ASSERT_NE(first.find("alert \"交易成功\""), std::string::npos) << first;

  std::string second;
  EXPECT_EQ(runHostScript(kTavroPrinterPayment, second), 0) << second;
  EXPECT_EQ(second.find("设备连接失败"), std::string::npos) << second;
  EXPECT_NE(second.find("alert \"交易成功\""), std::string::npos) << second;

  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 2u) << second;
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000") << payments[0].dump();
  EXPECT_TRUE(platform::stringOf(payments[0]["fields"], "cardInfo").starts_with("FF")) << payments[0].dump();
  EXPECT_EQ(platform::stringOf(payments[1], "respCode"), "0000") << payments[1].dump();
  EXPECT_TRUE(platform::stringOf(payments[1]["fields"], "cardInfo").starts_with("FD00"))
      << "the printing reader's card data\n"
      << payments[1].dump();
}

TEST_F(ReaderChangeHostTest, OneNextAsksForTheCardOnTheEmvReaderOfAFreshPhone) {
  std::string out;
  runHostScript(host_reader_test::kSignIn + "reader plug emv\n" + host_reader_test::kOwnPaymentUpToTheChooser +
                    "quit\n",
                out);
  const std::string next = host_reader_test::outputOf(out, "bar 下一步");
  EXPECT_NE(next.find("screen SwipeViewController"), std::string::npos) << out;
  EXPECT_NE(next.find("请刷卡或插卡"), std::string::npos) << out;
}

}  // namespace
