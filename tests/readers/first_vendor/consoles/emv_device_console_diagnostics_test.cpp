// The unified console's debug timer, log clearing and test buttons.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/process.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

using EmvDeviceConsoleDiagnosticsTest = EmvDeviceConsoleTest;

// 2024-05-06 10:00:00 in Shanghai, the test clock's start.
constexpr const char* kStart = "2024-05-06 10:00:00.000";

TEST_F(EmvDeviceConsoleDiagnosticsTest, APrintPutsTheDurationAboveTheFinishAboveTheStart) {
  ASSERT_TRUE(console->switchEnableDebugLog->isOn());
  console->startDebugTimer();
  EXPECT_EQ(log(), std::string("****** Start date: ") + kStart + " ******\n\n\n");
  env.advance(1.5);
  console->printDebugTimer();
  // The print repeats the start under the finish, with two spaces before "Start date", and leaves
  // the line written by startDebugTimer below it. The finish is the start plus the 1.5 seconds
  // advanced.
  EXPECT_EQ(log(), std::string("****** Duration: 1.500s ******\n") +
                       "****** Finish date: 2024-05-06 10:00:01.500 ******\n" +
                       "******  Start date: " + kStart + " ******\n" +
                       "****** Start date: " + kStart + " ******\n\n\n");
  EXPECT_TRUE(logged("Duration : 1.500s"));

  // A second print measures from the same start.
  env.advance(0.5);
  // 1.5 and 0.5 seconds add up to 2.000: printing does not reset the start.
  console->printDebugTimer();
  // 31 is the length of the first line with its line break, so the blocks below are left out of
  // the comparison.
  EXPECT_EQ(log().substr(0, 31), "****** Duration: 2.000s ******\n");
  EXPECT_TRUE(logged("Duration : 2.000s"));
}

TEST_F(EmvDeviceConsoleDiagnosticsTest, WhileTheDeviceInfoLoopRunsItsCountStandsOnTop) {
  // Flag and count are set directly; the timer just reads them, and no request has to be answered.
  console->isLoopGetDeviceInfo = true;
  console->loopCounter_GetDeviceInfo = 7;
  console->startDebugTimer();
  env.advance(0.25);
  console->printDebugTimer();
  // The inner find gives the first line break and the outer one the second, so the piece compared
  // is exactly the top two lines.
  EXPECT_EQ(log().substr(0, log().find('\n', log().find('\n') + 1) + 1),
            "Success loop count: 7\n****** Duration: 0.250s ******\n");
}

TEST_F(EmvDeviceConsoleDiagnosticsTest, WithTheSwitchOffNothingIsWrittenButTheStartIsTaken) {
  driver.tap("@switchEnableDebugLog");
  ASSERT_FALSE(console->switchEnableDebugLog->isOn());
  // Moves the clock away from the moment the console opened. The 10:00:04 expected below can then
  // only be the start taken while the switch was off.
  env.advance(4);
  console->startDebugTimer();
  env.advance(0.75);
  console->printDebugTimer();
  EXPECT_EQ(log(), "");
  EXPECT_TRUE(logged("Duration : 0.750s")) << "the console log still hears it";

  // Switched on before the answer: the whole block.
  driver.tap("@switchEnableDebugLog");
  env.advance(0.25);
  console->printDebugTimer();
  // 0.75 and 0.25 seconds make 1.000. The line that startDebugTimer would have written is missing,
  // because the switch was off at that time.
  EXPECT_EQ(log(), std::string("****** Duration: 1.000s ******\n") +
                       "****** Finish date: 2024-05-06 10:00:05.000 ******\n" +
                       "******  Start date: 2024-05-06 10:00:04.000 ******\n");
}

TEST_F(EmvDeviceConsoleDiagnosticsTest, APrintWithoutAStartMeasuresFromTheScreensLoad) {
  // The fixture opens the console before the test body runs and the clock stands still until
  // advanced, so exactly 3 seconds have passed.
  env.advance(3);
  console->printDebugTimer();
  EXPECT_TRUE(logged("Duration : 3.000s"));
}

TEST_F(EmvDeviceConsoleDiagnosticsTest, ClearingTheLogHandsTheChannelSwitchToTheControllerFirst) {
  for (bool channel : {true, false}) {
    newCalls();
    console->switchIsLogChannelCommand->setOn(channel);
    // Fills the log and, with the next two lines, both labels, so that finding them empty later
    // means something.
    console->appendCallbackNameToScrollView("onEmvDeviceReturnKsn");
    console->lblError->setText("ErrorType_DeviceBusy");
    console->setGeneralText("Idle");
    driver.tap("Clear Log");
    EXPECT_EQ(newCalls(), (Calls{channel ? "setLogChannelCommand YES" : "setLogChannelCommand NO"}));
    EXPECT_EQ(log(), "");
    EXPECT_EQ(console->lblError->text(), "");
    EXPECT_EQ(status(), "");
  }
}

TEST_F(EmvDeviceConsoleDiagnosticsTest, TheMemoryWarningButtonEndsTheProcessThreeSecondsLater) {
  driver.tap("Memory Warning");
  env.advance(2.9);
  EXPECT_FALSE(logged("testMemoryWarning"));
  // The process class records a termination instead of carrying it out, which lets the test go on
  // and look at it.
  EXPECT_FALSE(platform::Process::lastTermination());
  env.advance(0.1);
  EXPECT_TRUE(logged("testMemoryWarning"));
  EXPECT_EQ(platform::Process::lastTermination(), 9) << "the kill signal, nothing saved";
  EXPECT_EQ(platform::Process::terminationCount(), 1u);
}

TEST_F(EmvDeviceConsoleDiagnosticsTest, TheFixedCardCheckAndTheButtonsThatOnlySayTheirName) {
  newCalls();
  driver.tap("Temp Test");
  EXPECT_EQ(newCalls(), (Calls{R"(checkCard {"checkCardTimeout":26,"randomNumber":"0001020304050607"})"}));
  struct Case {
    const char* button;
    const char* name;
  } cases[] = {{"Test Cmd", "btnAction_TestCmd:"}, {"Reset Controller", "btnAction_ResetEmvDeviceController:"}};
  for (const auto& c : cases) {
    driver.tap(c.button);
    EXPECT_TRUE(logged(c.name)) << c.button;
    // Despite their captions, neither button makes a call to the controller.
    EXPECT_EQ(newCalls(), Calls{}) << c.button;
  }
}

}  // namespace
