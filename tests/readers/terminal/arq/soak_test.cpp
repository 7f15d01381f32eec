// Many exchanges over a link with random faults: each ends with the right
// answer, or with -1 by its time-out, never with a wrong answer.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "readers/terminal/arq/arq_misc.h"
#include "tests/readers/terminal/arq/terminal_fixture.h"

using platform::bytes::Bytes;
using Faults = sim::SimZF200::Faults;

namespace {

// Reads random stretches of the terminal's NVRAM through the loopback link, with link faults drawn
// anew for each exchange. The terminal, its memory and the clock carry over from one round to the
// next, so a late answer of one round could meet the next request; the loop therefore lets it
// arrive first. Each round predicts from its faults whether the answer must be lost, then checks
// the result, the bytes and the time taken against that prediction.
class TerminalSoakTest : public TerminalTest {};

TEST_F(TerminalSoakTest, SeededExchangesWithRandomFaultsNeverGiveAWrongAnswer) {
  constexpr int kExchanges = 10000;
  constexpr double kTimeOut = 3.0;
  // The fixed seed makes a failing round repeat with the same standard library; the trace of i
  // names the round.
  std::mt19937 random(20240506);
  const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const auto chance = [&](int percent) { return uniform(1, 100) <= percent; };
  const auto randomBytes = [&](int n, bool startByteAllowed) {
    Bytes bytes(static_cast<std::size_t>(n));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(uniform(0, 255));
    // Needs n of at least 1, since bytes[0] is read. Only the first byte is kept from being 0x02;
    // later ones may still be.
    if (!startByteAllowed && bytes[0] == 0x02) bytes[0] = 0x03;
    return bytes;
  };

  ArqMisc misc(link);
  const Bytes nv = terminal->nvMemory();  // nothing writes it here
  int right = 0, timedOut = 0;
  for (int i = 0; i < kExchanges; ++i) {
    SCOPED_TRACE(i);
    // Mostly short reads, sometimes up to the largest answer assembled.
    const int offset = uniform(0, 4000);
    // Stays inside the 4096 bytes: at offset 4000 a long read is at most 96 bytes, and a short one
    // ends by 4060.
    const int count = chance(10) ? uniform(0, std::min(1009, 4096 - offset)) : uniform(0, 60);
    Faults f;
    if (chance(60)) {
      f.split = chance(50) ? uniform(1, 64) : 0;
      if (chance(15)) f.garbageBefore = randomBytes(uniform(1, 30), false);
      if (chance(15)) f.garbageAfter = randomBytes(uniform(1, 30), true);
      if (chance(10)) f.otherFirst = true;
      if (chance(10)) f.twice = true;
      // The steps avoid a tie with the time-out: 2.75 s is still in time, 3.25 s is too late.
      if (chance(15)) f.lateSeconds = uniform(0, 11) * 0.5 + 0.25;  // 0.25 to 5.75 s
      if (chance(8)) f.drop = true;
      if (chance(8)) f.corruptAt = uniform(0, 14 + count);
      if (chance(4)) f.endOfService = true;
    }
    // Splits, garbage, a foreign answer first and a doubled answer are left out on purpose: the
    // exchange must succeed in spite of them.
    const bool lost = f.drop || f.corruptAt >= 0 || f.endOfService || f.lateSeconds > kTimeOut;
    terminal->setSwappedHeaders(chance(20));
    terminal->injectFaults(f);

    auto pending = start([&] {
      std::optional<Bytes> bytes;
      const int result = misc.readNvSramOffset(offset, count, bytes);
      return std::pair(result, bytes);
    });
    env.runUntilIdle();
    // Three seconds bring either the late answer or the time-out, so no exchange is still waiting
    // afterwards.
    if (!pending->result) env.advance(kTimeOut);
    ASSERT_TRUE(pending->result);
    const auto& [result, bytes] = *pending->result;
    if (result == -1) {
      ++timedOut;
      EXPECT_TRUE(lost) << "a good answer was lost";
      // The end of the service releases the wait at once, even when the answer was also dropped or
      // corrupted.
      EXPECT_DOUBLE_EQ(pending->took(), f.endOfService ? 0 : kTimeOut);
    } else {
      ++right;
      ASSERT_EQ(result, count) << "a wrong answer";
      if (count > 0) {
        ASSERT_EQ(bytes, Bytes(nv.begin() + offset, nv.begin() + offset + count)) << "a wrong answer";
      }
      EXPECT_FALSE(lost);
      EXPECT_DOUBLE_EQ(pending->took(), f.lateSeconds);
    }
    // What is still on its way arrives while nothing waits.
    if (f.lateSeconds > 0) env.advance(f.lateSeconds);
  }
  // Both floors guard against a run that tests nothing. By the chances above about 15 percent of
  // the rounds lose their answer, some 1,500 against the 500 asked for.
  EXPECT_GT(right, kExchanges / 2);
  EXPECT_GT(timedOut, kExchanges / 20);
}

}  // namespace
