// The host's reader commands refuse wrong words without changing anything:
// the reader that was in the jack or in range before a refused command is
// still there after it, and takes the next card.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/test_environment.h"
#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::kSignIn;
using host_reader_test::kTerminalOrderUpToTheCard;
using ReaderRefusalHostTest = host_reader_test::HostReaderTest;

struct Refusal {
  const char* before;     // brings a reader in
  const char* refused;    // a command with wrong words
  const char* said;       // what the host says to it
  const char* after;      // reaches the reader that came in, if it is still there
  const char* afterSays;  // what that reader says to it ("": nothing wrong)
};

TEST_F(ReaderRefusalHostTest, ARefusedCommandLeavesTheReaderThatIsIn) {
  // A card swiped on an idle reader is refused by the reader that is in,
  // naming it.
  const char* swipe = "reader swipe 6222021234567890123 4912";
  const char* swiperIsIn = "reader swipe: nothing was waiting for it (the swiper waits for no swipe)";
  const char* bleIsIn = "reader insert: nothing was waiting for it (the Tavro Bluetooth reader reads no card now)";
  const Refusal cases[] = {
      {"reader plug swiper", "reader plug tavro 3", "a Tavro audio reader is model 1, 2 or 17", swipe, swiperIsIn},
      {"reader plug swiper", "reader plug emv new", "reader plug emv takes old or no more words", swipe, swiperIsIn},
      {"reader plug tavro 17", "reader plug swiper now", "reader plug swiper takes no more words", swipe,
       "reader swipe: nothing was waiting for it (the Tavro 17 reads no card now)"},
      {"reader plug swiper", "reader unplug now", "reader unplug takes no more words", swipe, swiperIsIn},
      {"reader ble add tavro BT-0001", "reader ble add tavro", "a Tavro Bluetooth reader needs its module's name",
       "reader insert", bleIsIn},
      {"reader ble add tavro BT-0001", "reader ble remove now", "reader ble remove takes no more words",
       "reader insert", bleIsIn},
      {"reader pad on", "reader pad off now", "reader pad off takes no more words", "reader pad screen", ""},
      // A service code has three digits, and goes with a swiped card only.
      {"reader pad on", "reader card swipe 6222021234567890123 22", "reader card takes swipe PAN [SERVICECODE]",
       "reader pad screen", ""},
      {"reader pad on", "reader card insert 6217001234567890 220", "reader card takes swipe PAN [SERVICECODE]",
       "reader pad screen", ""},
      {"reader plug emv old", "reader card insert 6217001234567890 id",
       "the EMV reader with old firmware asks for no holder's ID", "reader unplug", ""},
      // What a person cannot do: pull a card that is not in.
      {"reader plug emv", "reader card remove", "no card is in the EMV reader", "reader unplug", ""},
      {"reader plug emv old", "reader card remove", "no card is in the EMV reader with old firmware",
       "reader unplug", ""},
      {"reader pad on", "reader card remove", "no card is in the EMV reader", "reader pad screen", ""},
      {"reader pad on old", "reader card remove", "no card is in the PIN pad with old firmware", "reader pad off", ""},
  };
  for (const Refusal& c : cases) {
    std::string out;
    runHostScript(std::string(c.before) + "\n" + c.refused + "\n" + c.after + "\nquit\n", out);
    const std::string refused = host_reader_test::outputOf(out, c.refused);
    EXPECT_NE(refused.find(std::string("error: ") + c.said), std::string::npos) << c.refused << "\n" << out;
    const std::string after = host_reader_test::outputOf(out, c.after);
    if (*c.afterSays) {
      EXPECT_NE(after.find(std::string("error: ") + c.afterSays), std::string::npos)
          << "after " << c.refused << " the reader is still in\n" << out;
    } else {
      EXPECT_EQ(after.find("error:"), std::string::npos) << "after " << c.refused << " the reader is still in\n"
                                                        << out;
    }
  }
}

// A person's step that nothing reads (a card swiped or inserted while no
// read waits, keys or a PIN nobody asks for, a key that ends a read that
// does not run) fails where it is, naming the step and what the device
// does instead, rather than being lost.
TEST(ReaderStepsNothingReadsTest, EachIsRefusedNamingTheStep) {
  struct Unread {
    const char* before;  // brings the device in (idle)
    const char* step;
    const char* named;  // the step as the refusal names it
    const char* now;    // what the device does instead
  } cases[] = {
      {"reader plug swiper", "reader swipe 6222021234567890123 4912", "reader swipe", "the swiper waits for no swipe"},
      {"", "reader swipe-error", "reader swipe-error", "the swiper waits for no swipe"},
      {"reader plug tavro 17", "reader swipe 6222021234567890123 4912", "reader swipe",
       "the Tavro 17 reads no card now"},
      {"", "reader pin 123456", "reader pin", "the Tavro 17 asks for no PIN now"},
      {"", "reader cancel", "reader cancel", "the Tavro 17 reads no card now"},
      {"reader plug tavro 1", "reader swipe 6222021234567890123 4912", "reader swipe", "the Tavro 1 reads no card now"},
      {"reader ble add tavro BT-0001", "reader swipe 6222021234567890123 4912", "reader swipe",
       "the Tavro Bluetooth reader reads no card now"},
      {"", "reader insert", "reader insert", "the Tavro Bluetooth reader reads no card now"},
      {"", "reader cancel", "reader cancel", "the Tavro Bluetooth reader reads no card now"},
      {"reader ble remove\nreader plug emv", "reader card swipe 6222021234567890123", "reader card swipe",
       "the EMV reader waits for no card"},
      {"", "reader card head-failure", "reader card head-failure", "the EMV reader waits for no card"},
      {"reader plug emv old", "reader card swipe 6222021234567890123", "reader card swipe",
       "the EMV reader with old firmware waits for no card"},
      {"", "reader card no-response", "reader card no-response", "the EMV reader with old firmware waits for no card"},
      {"reader unplug\nreader pad on", "reader card swipe 6222021234567890123", "reader card swipe",
       "the EMV reader waits for no card"},
      {"", "reader pad keys 123456", "reader pad keys", "the PIN pad asks for no keys now"},
      {"", "reader pad amount ok", "reader pad amount", "the PIN pad shows no amount to answer"},
      {"", "reader pad cancel", "reader pad cancel", "the PIN pad takes no PIN or phone number now"},
      {"reader pad off\nterminal on", "terminal swipe", "terminal swipe", "the terminal reads no card now"},
      {"", "terminal insert", "terminal insert", "the terminal reads no card now"},
      {"", "terminal remove", "terminal remove", "no chip card's pass runs on the terminal"},
      {"", "terminal keys 123456 confirm", "terminal keys", "the terminal asks for no keys now"},
      {"", "terminal keys esc", "terminal keys", "the terminal asks for no keys now"},
  };
  // One run: each device comes in as the one before goes, and each step
  // is looked for after the one before.
  std::string script;
  for (const auto& c : cases) script += std::string(*c.before ? c.before : "//") + "\n" + c.step + "\n";
  platform::TestEnvironment env;
  std::string out;
  EXPECT_EQ(host_reader_test::runHostScript(env, script + "quit\n", env.dataRoot() + "/none.json", out), 1) << out;
  std::size_t at = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    at = out.find("> " + std::string(c.step) + "\n", at);
    ASSERT_NE(at, std::string::npos) << out;
    at = out.find('\n', at) + 1;
    EXPECT_EQ(out.substr(at, out.find('\n', at) - at),
              "error: " + std::string(c.named) + ": nothing was waiting for it (" + c.now + ")")
        << out;
  }
}

// A refused key command presses none of its keys: the PIN keyed next is
// the whole PIN.
TEST_F(ReaderRefusalHostTest, ARefusedTerminalKeyCommandPressesNoKey) {
  std::string out;
  runHostScript("terminal on\n" + kSignIn + kTerminalOrderUpToTheCard +
                    "terminal keys 1\n"
                    "terminal insert\n"
                    "terminal keys 123456 nosuch\n"
                    "terminal keys 123456 confirm\n"
                    "quit\n",
                out);
  EXPECT_NE(host_reader_test::outputOf(out, "terminal keys 123456 nosuch")
                .find("error: unknown key nosuch (digits, confirm or esc)"),
            std::string::npos)
      << out;
  // While the terminal reads the card, only esc is read.
  EXPECT_NE(host_reader_test::outputOf(out, "terminal keys 1")
                .find("error: terminal keys: nothing was waiting for it (the terminal reads a card: it takes "
                      "only esc)"),
            std::string::npos)
      << out;
  const auto payments = cardPayments();
  ASSERT_EQ(payments.size(), 1u) << out;
  EXPECT_EQ(platform::stringOf(payments[0], "respCode"), "0000") << "the right PIN\n" << payments[0].dump();
}

}  // namespace
