// A console asked for while a payment holds the reader does not open: the
// payment keeps the reader, and the card inserted for it pays it.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kPhonePaymentUpToTheChooser;
using host_reader_test::kPinOnThePhone;
using host_reader_test::kSignature;
using host_reader_test::kSignIn;
using host_reader_test::outputOf;

class ConsoleOverPaymentTest : public host_reader_test::HostReaderTest {};

TEST_F(ConsoleOverPaymentTest, AConsoleDoesNotOpenOverAPaymentWaitingForItsCard) {
  std::string out;
  const int status = runHostScript(kSignIn + "reader plug emv\n" + kPhonePaymentUpToTheChooser +
                                       "console emv\n"
                                       "reader card insert 6217001234567890\n" +
                                       kPinOnThePhone + kSignature + "quit\n",
                                   out);
  EXPECT_EQ(status, 1) << "the refused console fails the script\n" << out;
  const std::string console = outputOf(out, "console emv");
  EXPECT_NE(console.find("error: "), std::string::npos) << console;
  EXPECT_NE(console.find("a payment holds the reader"), std::string::npos) << console;
  EXPECT_EQ(console.find("EmvDevice_ViewController"), std::string::npos) << "no console came up\n" << console;
  // The card goes to the payment, which is paid once.
  EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000");
}

}  // namespace
