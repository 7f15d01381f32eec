/*
 * Covers both modes of the test face. With it on, a request to end the process only leaves a
 * record, the last signal and a count; with it off, the signal really kills the process. The
 * record lasts as long as one test environment.
 */
#include "platform/foundation/process.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "tests/support/orin_test.h"

namespace platform {
namespace {

class ProcessTest : public OrinTest {};

TEST_F(ProcessTest, UnderTheTestFaceARequestIsRecordedAndTheProcessGoesOn) {
  EXPECT_EQ(Process::lastTermination(), std::nullopt);
  EXPECT_EQ(Process::terminationCount(), 0u);

  Process::terminateSelf(SIGKILL);
  EXPECT_EQ(Process::lastTermination(), SIGKILL);
  EXPECT_EQ(Process::terminationCount(), 1u);

  // Turning the face on when it is on already keeps the record: the count goes on from 1 to 2.
  Process::setTestFace(true);
  Process::terminateSelf(SIGTERM);
  EXPECT_EQ(Process::lastTermination(), SIGTERM);
  EXPECT_EQ(Process::terminationCount(), 2u);
}

TEST(ProcessRecordsTest, TheRecordsGoWithTheTestWorld) {
  {
    TestEnvironment env;
    Process::terminateSelf(SIGKILL);
    ASSERT_EQ(Process::terminationCount(), 1u);
  }
  TestEnvironment next;
  EXPECT_EQ(Process::lastTermination(), std::nullopt);
  EXPECT_EQ(Process::terminationCount(), 0u);
}

TEST_F(ProcessTest, WithoutTheTestFaceTheSignalEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The face is turned off inside the child process only, so the runner keeps its own.
  EXPECT_EXIT(
      {
        Process::setTestFace(false);
        Process::terminateSelf(SIGKILL);
        std::exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGKILL), "");
}

}  // namespace
}  // namespace platform
