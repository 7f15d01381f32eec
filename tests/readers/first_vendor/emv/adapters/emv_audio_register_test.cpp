// What the register of work in progress holds during a chip payment with
// the simulated EMV audio reader at the checkout (reader type 6), in
// virtual time: the reader's waits for the card and for the PIN on the
// phone are waits for a person, and from the PIN typed to the payment's
// request the phone's work is held with no pause at all: the reader's
// next frame after each step it acknowledged is waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/work_in_progress.h"
#include "tests/readers/first_vendor/emv/adapters/emv_audio_checkout.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"

namespace {

class EmvAudioRegisterTest : public EmvAudioCheckoutTest {
 protected:
  std::shared_ptr<sim::AudioLinkReader> readerForTheJack() override {
    reader->cards();
    return reader;
  }

  std::shared_ptr<sim::EmvAudioReader> reader = std::make_shared<sim::EmvAudioReader>();
};

TEST_F(EmvAudioRegisterTest, AChipPaymentSaysWhatTheReaderWaitsForAndHoldsItsStepsFromThePinToThePayment) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  startReading();
  ASSERT_TRUE(waitFor([] { return !platform::WorkInProgress::forPerson().empty(); }, 3));
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{"the EMV reader waits for a card"});
  env.advance(1);
  env.runUntilIdle();
  EXPECT_EQ(platform::WorkInProgress::underWay(), std::vector<std::string>{})
      << "nothing but the person is waited for";

  reader->cards().insert(sim::emvChipCard());
  ASSERT_TRUE(waitFor([&] { return driver.exists("@psdTextField"); }, 5)) << driver.screen();
  EXPECT_EQ(platform::WorkInProgress::forPerson(),
            std::vector<std::string>{"the EMV reader waits for the PIN on the phone"});

  driver.type("@psdTextField", "123456");
  driver.tapBarItem("Done");
  // Sampled every 20 ms until the payment's request goes out.
  constexpr double kStep = 0.02;
  double quiet = 0;
  double longestQuiet = 0;
  bool requested = false;
  for (double t = 0; t < 10 && !requested; t += kStep) {
    env.runUntilIdle();
    requested = !requestsOf("TivoxCardPay").empty();
    quiet = platform::WorkInProgress::underWay().empty() ? quiet + kStep : 0;
    longestQuiet = std::max(longestQuiet, quiet);
    env.advance(kStep);
  }
  ASSERT_TRUE(requested) << driver.screen();
  EXPECT_EQ(longestQuiet, 0) << "a pause with nothing under way";
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{});
}

}  // namespace
