// The host's reader commands refuse wrong words without changing anything:
// the reader that was in the jack or in range before a refused command is
// still there after it, and takes the next card.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kSignIn;
using host_reader_test::kTerminalOrderUpToTheCard;
using ReaderRefusalHostTest = host_reader_test::HostReaderTest;

struct Refusal {
  const char* before;   // brings a reader in
  const char* refused;  // a command with wrong words
  const char* said;     // what the host says to it
  const char* after;    // reaches the reader that came in, if it is still there
};

TEST_F(ReaderRefusalHostTest, ARefusedCommandLeavesTheReaderThatIsIn) {
  const std::string swipe = "reader swipe 6222021234567890123 2512";
  const Refusal cases[] = {
      {"reader plug swiper", "reader plug tavro 3", "a Tavro audio reader is model 1, 2 or 17", swipe.c_str()},
      {"reader plug swiper", "reader plug emv new", "reader plug emv takes old or no more words", swipe.c_str()},
      {"reader plug tavro 17", "reader plug swiper now", "reader plug swiper takes no more words", swipe.c_str()},
      {"reader plug swiper", "reader unplug now", "reader unplug takes no more words", swipe.c_str()},
      {"reader ble add tavro BT-0001", "reader ble add tavro", "a Tavro Bluetooth reader needs its module's name",
       "reader insert"},
      {"reader ble add tavro BT-0001", "reader ble remove now", "reader ble remove takes no more words",
       "reader insert"},
      {"reader pad on", "reader pad off now", "reader pad off takes no more words", "reader pad screen"},
      // A service code has three digits, and goes with a swiped card only.
      {"reader pad on", "reader card swipe 6222021234567890123 22", "reader card takes swipe PAN [SERVICECODE]",
       "reader pad screen"},
      {"reader pad on", "reader card insert 6217001234567890 220", "reader card takes swipe PAN [SERVICECODE]",
       "reader pad screen"},
      {"reader plug emv old", "reader card insert 6217001234567890 id",
       "the EMV reader with old firmware asks for no holder's ID", "reader unplug"},
      // What a person cannot do: pull a card that is not in, fail a read
      // nobody asked for.
      {"reader plug emv", "reader card remove", "no card is in the EMV reader", "reader unplug"},
      {"reader plug emv old", "reader card remove", "no card is in the EMV reader with old firmware",
       "reader unplug"},
      {"reader pad on", "reader card remove", "no card is in the EMV reader", "reader pad screen"},
      {"reader pad on old", "reader card remove", "no card is in the PIN pad with old firmware", "reader pad off"},
      {"reader plug swiper", "reader swipe-error", "the swiper waits for no swipe: nothing to fail",
       "reader unplug"},
  };
  for (const Refusal& c : cases) {
    std::string out;
    runHostScript(std::string(c.before) + "\n" + c.refused + "\n" + c.after + "\nquit\n", out);
    const std::string refused = host_reader_test::outputOf(out, c.refused);
    EXPECT_NE(refused.find(std::string("error: ") + c.said), std::string::npos) << c.refused << "\n" << out;
    EXPECT_EQ(host_reader_test::outputOf(out, c.after).find("error:"), std::string::npos)
        << "after " << c.refused << " the reader is still in\n"
        << out;
  }
}

// A refused key command presses none of its keys: the PIN keyed next is
// the whole PIN.
TEST_F(ReaderRefusalHostTest, ARefusedTerminalKeyCommandPressesNoKey) {
  std::string out;
  runHostScript("terminal on\n" + kSignIn + kTerminalOrderUpToTheCard +
                    "terminal insert\n"
                    "terminal keys 123456 nosuch\n"
                    "terminal keys 123456 confirm\n"
                    "quit\n",
                out);
  EXPECT_NE(host_reader_test::outputOf(out, "terminal keys 123456 nosuch")
                .find("error: unknown key nosuch (digits, confirm or esc)"),
            std::string::npos)
      << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000") << "the right PIN\n" << payments[0].dump();
}

}  // namespace
