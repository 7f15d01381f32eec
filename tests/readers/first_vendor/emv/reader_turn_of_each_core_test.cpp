// The one interface every reader core answers, core by core, on the
// virtual clock: a request taken makes the core wait for it and refuse the
// next by name; its token lets it go unless it was sent; whoever waits for
// the core is told once it is free, not before.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "readers/first_vendor/emv/emv_device_controller.h"
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_controller.h"
#include "readers/first_vendor/link/audio/ae1_audio_controller.h"
#include "tests/support/orin_test.h"

namespace {

class ReaderTurnTest : public OrinTest {
 protected:
  void SetUp() override {
    AE1_AudioController::ForceResetMagRecorderHasAudioSessionInitializedAfterKillMediaserverd();
  }
};

struct Core {
  const char* name;
  std::function<std::shared_ptr<ReaderTurn>()> make;
  const char* answer;  // what a request waits for, after its name
  std::function<void()> idle;
};

std::vector<Core> eachCore() {
  return {
      {"unified", [] { return std::shared_ptr<ReaderTurn>(EmvDeviceController::sharedController()); },
       " waits for the reader's answer",
       [] { EmvDeviceController::sharedController()->updateControllerState(EmvDeviceController::kStateIdle); }},
      {"old audio reader", [] { return std::shared_ptr<ReaderTurn>(RezUzova0Controller::sharedController()); },
       " waits for the reader's answer",
       [] { RezUzova0Controller::sharedController()->updateControllerState(RezUzova0Controller::kStateIdle); }},
      {"old PIN pad", [] { return std::shared_ptr<ReaderTurn>(DireRuz0Controller::sharedController()); },
       " waits for the pad's answer",
       [] { DireRuz0Controller::sharedController()->updateControllerState(DireRuz0Controller::kStateIdle); }},
  };
}

TEST_F(ReaderTurnTest, EachCoreTakesOneRequestLetsItGoUnlessSentAndSaysWhenItIsFree) {
  const std::vector<Core> cores = eachCore();
  for (const Core& c : cores) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<ReaderTurn> turn = c.make();
    c.idle();
    env.runUntilIdle();
    EXPECT_EQ(turn->waitsFor(), "");

    bool told = false;
    {
      ReaderTake first = turn->takeRequest("Get KSN");
      ASSERT_TRUE(first.taken());
      EXPECT_TRUE(first.token.holds());
      EXPECT_EQ(turn->waitsFor(), std::string("Get KSN") + c.answer);
      // A second request is refused naming itself and what waits.
      const ReaderTake second = turn->takeRequest("Device Info");
      ASSERT_FALSE(second.taken());
      EXPECT_EQ(second.refusal->request, "Device Info");
      EXPECT_EQ(second.refusal->waitsFor, std::string("Get KSN") + c.answer);
      EXPECT_EQ(second.refusal->words(), std::string("Device Info is refused: Get KSN") + c.answer);
      turn->whenFree([&told] { told = true; });
      env.advance(5);
      env.runUntilIdle();
      EXPECT_FALSE(told) << "the core still waits";
    }
    // The token went unsent: the request is let go, and the waiter told.
    EXPECT_EQ(turn->waitsFor(), "");
    env.runUntilIdle();
    EXPECT_TRUE(told);

    // A request sent keeps the core waiting after its token goes.
    {
      ReaderTake taken = turn->takeRequest("Print");
      ASSERT_TRUE(taken.taken());
      taken.token.sent();
    }
    EXPECT_EQ(turn->waitsFor(), std::string("Print") + c.answer);
    bool toldAgain = false;
    turn->whenFree([&toldAgain] { toldAgain = true; });
    env.runUntilIdle();
    EXPECT_FALSE(toldAgain);
    c.idle();  // as the answer sets it
    env.runUntilIdle();
    EXPECT_TRUE(toldAgain);
  }
}

// A token outlives its request: the reader answered on its own and a
// second request was taken meanwhile. Letting the first token go must not
// let the second request go, or a third would be taken beside it.
TEST_F(ReaderTurnTest, AStaleTokenLetsNothingGo) {
  for (const Core& c : eachCore()) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<ReaderTurn> turn = c.make();
    c.idle();
    env.runUntilIdle();
    ReaderTake first = turn->takeRequest("Device Info");
    ASSERT_TRUE(first.taken());
    c.idle();  // a frame of the reader's own ends the wait
    ReaderTake second = turn->takeRequest("Get KSN");
    ASSERT_TRUE(second.taken());
    first = ReaderTake{};  // the first token goes, unsent
    EXPECT_EQ(turn->waitsFor(), std::string("Get KSN") + c.answer);
    const ReaderTake third = turn->takeRequest("Print");
    EXPECT_FALSE(third.taken()) << "two requests would be in flight";
    second.token.sent();
    c.idle();
    env.runUntilIdle();
  }
}

}  // namespace
