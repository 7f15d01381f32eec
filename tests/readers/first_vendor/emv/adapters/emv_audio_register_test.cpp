// What the register of work in progress holds during a chip payment with
// the simulated EMV audio reader at the checkout (reader type 6), in
// virtual time: the reader's waits for the card and for the PIN on the
// phone are waits for a person, and from the card inserted to the PIN
// asked, and from the PIN typed to the payment's request, the phone's work
// is held with no pause at all: the reader's next frame after each step it
// acknowledged is waited for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/foundation/work_in_progress.h"
#include "tests/readers/first_vendor/emv/adapters/emv_audio_checkout.h"
#include "tests/sim/first_vendor/emv_reader/emv_audio_reader.h"
#include "tests/sim/persons_act.h"

namespace {

class EmvAudioRegisterTest : public EmvAudioCheckoutTest {
 protected:
  std::shared_ptr<sim::AudioLinkReader> readerForTheJack() override {
    reader->cards();
    return reader;
  }

  // Runs the checkout in steps of 20 ms of virtual time until `done`
  // (at most 10 s); answers the longest time on end with nothing under
  // way, or -1 when `done` never came.
  template <typename Done>
  double longestQuietUntil(Done done) {
    constexpr double kStep = 0.02;
    double quiet = 0;
    double longestQuiet = 0;
    for (double t = 0; t < 10; t += kStep) {
      env.runUntilIdle();
      if (done()) return longestQuiet;
      quiet = platform::WorkInProgress::underWay().empty() ? quiet + kStep : 0;
      longestQuiet = std::max(longestQuiet, quiet);
      env.advance(kStep);
    }
    return -1;
  }

  std::shared_ptr<sim::EmvAudioReader> reader = std::make_shared<sim::EmvAudioReader>();
};

TEST_F(EmvAudioRegisterTest, AChipPaymentSaysWhatTheReaderWaitsForAndHoldsItsStepsFromTheCardToThePayment) {
  ASSERT_TRUE(openCheckout({.fen = 2050}));
  startReading();
  ASSERT_TRUE(waitFor([] { return !platform::WorkInProgress::forPerson().empty(); }, 3));
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{"the EMV reader waits for a card"});
  env.advance(1);
  env.runUntilIdle();
  EXPECT_EQ(platform::WorkInProgress::underWay(), std::vector<std::string>{})
      << "nothing but the person is waited for";

  {
    // As the app host inserts it: the reader's answer to the card is held
    // from the insertion.
    const sim::PersonsAct act("the simulated reader answers what was done at it");
    reader->cards().insert(sim::emvChipCard());
  }
  // The amount the reader asks for is sent and taken; the PIN's request
  // follows.
  ASSERT_EQ(longestQuietUntil([&] { return driver.exists("@psdTextField"); }), 0)
      << "a pause with nothing under way, or no PIN asked\n"
      << driver.screen();
  EXPECT_EQ(platform::WorkInProgress::forPerson(),
            std::vector<std::string>{"the EMV reader waits for the PIN on the phone"});

  driver.type("@psdTextField", "123456");
  driver.tapBarItem("Done");
  EXPECT_EQ(longestQuietUntil([&] { return !requestsOf("TivoxCardPay").empty(); }), 0)
      << "a pause with nothing under way, or no payment asked\n"
      << driver.screen();
  EXPECT_EQ(platform::WorkInProgress::forPerson(), std::vector<std::string>{});
}

}  // namespace
