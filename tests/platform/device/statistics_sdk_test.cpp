/*
 * Starts the statistics SDK with a configuration and reads back through StatisticsRecorder what it
 * was started with. A start with an application key is recorded and becomes the current one, while
 * a start without a key is refused and leaves no trace.
 */
#include "platform/device/statistics_sdk.h"

#include <gtest/gtest.h>

#include "tests/support/orin_test.h"

namespace {

using device::Statistics;
using device::StatisticsConfiguration;
using device::StatisticsRecorder;

class StatisticsTest : public OrinTest {};

TEST_F(StatisticsTest, RecordsWhatItWasStartedWith) {
  EXPECT_FALSE(Statistics::isStarted());
  StatisticsConfiguration c;
  c.appKey = "a7e02f5c18";
  c.channelId = "100_奥林付";
  c.logEnabled = true;
  EXPECT_TRUE(Statistics::startWithConfiguration(c));
  ASSERT_TRUE(Statistics::isStarted());
  auto current = StatisticsRecorder::current();
  // Fatal, because the lines below dereference the result.
  ASSERT_TRUE(current);
  EXPECT_EQ(current->appKey, "a7e02f5c18");
  EXPECT_EQ(current->channelId, "100_奥林付");
  EXPECT_TRUE(current->logEnabled);
  EXPECT_TRUE(current->crashReportEnabled) << "defaults stay";
  EXPECT_FALSE(current->wifiOnly);
  EXPECT_EQ(current->sessionContinueSeconds, 30);

  c.channelId = "100_other";
  EXPECT_TRUE(Statistics::startWithConfiguration(c));
  // The second start is added to the list rather than replacing the first; only current() moves
  // on.
  EXPECT_EQ(StatisticsRecorder::starts().size(), 2u);
  EXPECT_EQ(StatisticsRecorder::current()->channelId, "100_other") << "the later start is in force";
}

TEST_F(StatisticsTest, WithoutAnAppKeyNothingStarts) {
  EXPECT_FALSE(Statistics::startWithConfiguration({}));
  EXPECT_FALSE(Statistics::isStarted());
  EXPECT_TRUE(StatisticsRecorder::starts().empty());
}

}  // namespace
