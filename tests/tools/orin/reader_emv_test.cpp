// A person in the app host with the simulated EMV audio reader: plug it in,
// choose it, and pay an order by a swiped card and by a chip card, typing
// the PIN on the phone and signing. The host runs on the real clock; the
// scripts wait for nothing but what the host waits for by itself (the
// reader being detected, its controller waiting for its answers, the pad
// being found and connected, the payment's request).
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kOwnPaymentUpToTheChooser;
using host_reader_test::kPhonePaymentUpToTheChooser;
using host_reader_test::kPinOnThePhone;
using host_reader_test::kSignature;
using host_reader_test::kSignIn;

class EmvHostTest : public host_reader_test::HostReaderTest {
 protected:
  // Runs the script, which waits for the app only by the host's own idle
  // wait: no command may run on because the host gave up waiting.
  int runHostScript(const std::string& script, std::string& out) {
    const int status = HostReaderTest::runHostScript(script, out);
    EXPECT_EQ(out.find("\nbusy: "), std::string::npos) << "a command ran on past a busy host\n" << out;
    return status;
  }

  // Signs in, plugs the reader (`plug` the words after "reader plug") and
  // opens a payment of 12.50, whose "下一步" reads the card on the reader
  // once it has answered: a phone that met no reader takes the one in the
  // jack for the EMV reader, and one that met it in an earlier run detects
  // it again. The card check waits.
  static std::string upToTheCard(const std::string& plug = "emv") {
    return kSignIn + "reader plug " + plug + "\n" + kPhonePaymentUpToTheChooser;
  }

  // The card at the reader (`card` the words after "reader card"), the PIN
  // typed on the phone and the signature; the person closes the outcome.
  static std::string cardPinAndSignature(const std::string& card) {
    return "reader card " + card + "\n" + kPinOnThePhone + kSignature + "alert 确定\nquit\n";
  }

  // Chooses the PIN pad on the chooser and, once the scan has found it,
  // `name` (as it advertises itself); "下一步" then sets the amount on it.
  static std::string choosePad(const std::string& name) {
    return "select \"DireRuz 蓝牙密码键盘\"\nselect " + name + "\nbar 下一步\n";
  }
};

TEST_F(EmvHostTest, ASwipedCardPays) {
  std::string out;
  const int status =
      runHostScript(upToTheCard() + cardPinAndSignature("swipe 6222021234567890123"), out);
  expectPaidOnce(status, out, "FF");
}

TEST_F(EmvHostTest, AChipCardPays) {
  std::string out;
  const int status =
      runHostScript(upToTheCard() + cardPinAndSignature("insert 6217001234567890"), out);
  expectPaidOnce(status, out, "FC");
}

// The reader with old firmware serves the same payment over its one-byte
// protocol.
TEST_F(EmvHostTest, TheOldReaderPaysASwipedAndAChipCard) {
  struct Case {
    std::string card;
    std::string cardInfoKind;
  };
  // The second run's phone met the reader in the first, and detects it again.
  for (const Case& c : {Case{"swipe 6222021234567890123", "FF"}, Case{"insert 6217001234567890", "FC"}}) {
    SCOPED_TRACE(c.card);
    std::string out;
    const int status = runHostScript(upToTheCard("emv old") + cardPinAndSignature(c.card), out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("alert \"交易成功\""), std::string::npos) << out;
    const auto payments = cardPayments();
    ASSERT_FALSE(payments.empty()) << out;
    EXPECT_EQ(platform::stringOf(payments.back()["fields"], "cardInfo").substr(0, 2), c.cardInfoKind) << out;
  }
  EXPECT_EQ(cardPayments().size(), 2u);
}

TEST_F(EmvHostTest, ThePadShowsTheAmountAndPaysAChipCardWithThePinOnItsKeypad) {
  std::string out;
  const int status = runHostScript("reader pad on\n" + kSignIn + kOwnPaymentUpToTheChooser +
                                       choosePad("DireRuz-R360") +
                                       "reader pad screen\n"
                                       "reader pad amount ok\n"
                                       "reader card insert 6217001234567890\n"
                                       "reader pad keys 123456\n" +
                                       kSignature + "quit\n",
                                   out);
  const auto screen = out.find("> reader pad screen\n");
  ASSERT_NE(screen, std::string::npos) << out;
  EXPECT_EQ(out.find("pad: 金额: ¥15.00", screen), out.find('\n', screen) + 1) << "the amount as the pad shows it\n"
                                                                                   << out;
  const platform::Value payment = expectPaidOnce(status, out, "FA");
  ASSERT_FALSE(payment.is_null());
  const platform::Value paid = paidOrder(payment);
  EXPECT_EQ(platform::stringOf(paid, "pinKind"), "reader") << "the pad took the PIN\n" << paid.dump();
}

TEST_F(EmvHostTest, ThePadWithOldFirmwarePaysTheChipCardInsertedWithThePinItTakesItself) {
  std::string out;
  const int status = runHostScript("reader pad on old\n" + kSignIn + kOwnPaymentUpToTheChooser +
                                       choosePad("DireRuz-P27") +
                                       "reader card insert 6217001234567890\n" +
                                       kSignature + "reader pad screen\nquit\n",
                                   out);
  const platform::Value payment = expectPaidOnce(status, out, "FA");
  ASSERT_FALSE(payment.is_null());
  EXPECT_EQ(platform::stringOf(payment["card"], "number"), "************7890")
      << "the card inserted is the card paid\n" << payment.dump();
  const platform::Value paid = paidOrder(payment);
  EXPECT_EQ(platform::stringOf(paid, "pinKind"), "reader") << "the pad took the PIN\n" << paid.dump();
  // The pad shows the online result.
  EXPECT_NE(host_reader_test::outputOf(out, "reader pad screen").find("pad: 交易成功"), std::string::npos) << out;
}

TEST_F(EmvHostTest, ThePadAndTheCardSayWhatIsWrong) {
  std::string out;
  runHostScript(
      "reader card swipe 6222021234567890123\n"
      "reader pad keys 1234\n"
      "reader pad on\n"
      "reader pad amount maybe\n"
      "reader pad amount ok\n"
      "reader pad keys 1234\n"
      "reader card swipe 12\n"
      "reader plug emv new\n"
      "reader pad off\n"
      "reader pad on new\n"
      "reader pad on old\n"
      "reader pad keys 1234\n"
      "reader card swipe 6222021234567890123\n"
      "reader pad off\n"
      "help\n"
      "quit\n",
      out);
  for (const char* said : {"error: no EMV reader: reader plug emv, or reader pad on",
                           "error: the PIN pad is not on (reader pad on)", "error: reader pad amount takes ok or cancel",
                           "error: reader card takes swipe PAN [SERVICECODE], insert PAN [id|declines] (13 to 19 "
                           "digits, a service code of 3), remove, no-response or head-failure",
                           "error: reader plug emv takes old or no more words",
                           "error: reader pad on takes nothing, or old", "error: the old pad takes the PIN itself",
                           "error: reader pad amount: nothing was waiting for it (the PIN pad shows no amount to "
                           "answer)",
                           "error: reader pad keys: nothing was waiting for it (the PIN pad asks for no keys now)",
                           "error: the PIN pad with old firmware is not connected: select it first"}) {
    EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
  }
  EXPECT_NE(out.find("pad: DireRuz"), std::string::npos) << "the pad's display\n" << out;
}

// "quit" while a reader waits for a person says what it waits for.
TEST_F(EmvHostTest, QuitSaysWhatTheReaderStillWaitsFor) {
  const std::string padUpToTheAmount =
      "reader pad on\n" + kSignIn + kOwnPaymentUpToTheChooser + choosePad("DireRuz-R360");
  const struct {
    std::string script;
    const char* said;
  } cases[] = {
      {upToTheCard() + "quit\n", "at exit: the EMV reader waits for a card"},
      {upToTheCard() + "reader card insert 6217001234567890\nquit\n",
       "at exit: the EMV reader waits for the PIN on the phone"},
      {padUpToTheAmount + "reader pad amount ok\nreader card insert 6217001234567890\nquit\n",
       "at exit: the PIN pad waits for its PIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::string out;
    runHostScript(c.script, out);
    const std::string quit = host_reader_test::outputOf(out, "quit");
    EXPECT_NE(quit.find(std::string(c.said) + "\n"), std::string::npos) << out;
    EXPECT_EQ(quit.find("at exit:"), quit.find(c.said)) << "nothing else is said\n" << out;
    EXPECT_EQ(quit.find("at exit:", quit.find(c.said) + 1), std::string::npos) << "nothing else is said\n" << out;
  }
}

}  // namespace
