// The PIN pad console's device functions against a scripted controller:
// the device line and its loop, the key-injection loop, the fixed test
// data the buttons send, the answers and the battery warnings.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/readers/first_vendor/consoles/dire_ruz_console_fixture.h"

namespace {

// Drives the device buttons of the PIN pad's console and gives the pad's answers by hand: a press
// is compared with the calls it makes on the fake controller, then a callback delivers the answer
// and the status and logs are read. The device information loop and the key-injection loop share
// the flag isLoopGetDeviceInfo and the success count in the status line. In the information loop
// each answer triggers the next request, so newCalls() is read after every step to tell a request
// made by a press from one made by an answer.
class DireRuzConsoleDeviceTest : public DireRuzConsoleTest {
 protected:
  void SetUp() override {
    open();
    newCalls();
  }
  // A full answer of the pad; `tracks` the three track flags.
  static platform::Value deviceInfo(bool track1 = true, bool track2 = true, bool track3 = true) {
    // The battery level is a text and the percentage a number, yet both end up in the same line,
    // as 4.012V (87%). The charging flag is shown as 1 or 0.
    return platform::Value{{"bootLoaderVersion", "1.0.3"},  {"firmwareVersion", "2.1.0"},
                           {"hardwareVersion", "3.0"},      {"isCharging", true},
                           {"batteryLevel", "4.012"},       {"batteryPercentage", 87},
                           {"isSupportedTrack1", track1},   {"isSupportedTrack2", track2},
                           {"isSupportedTrack3", track3},   {"pinKsn", "FFFF9876543210E00001"}};
  }
  static std::string deviceLine(const std::string& tracks) {
    return "BootL.:1.0.3, FW Ver: 2.1.0\nCharge: 1, Batt: 4.012V (87%)\n HW Ver: 3.0, Track: " + tracks;
  }
  void answer(const platform::Value& info = deviceInfo()) {
    // Requests are only recorded by the fake, so a test decides when, and whether, the answer
    // arrives.
    console->onDireRuzReturnDeviceInfo(info);
    env.runUntilIdle();
  }
};

TEST_F(DireRuzConsoleDeviceTest, ThePressShowsTheDeviceLineUnderTheCountAndLeavesTheLogEmpty) {
  platform::Value trackTwoMissing = deviceInfo();
  // A flag that is absent is not the same as one that is false: absent gives Unknown, while three
  // false flags give an empty list.
  trackTwoMissing.erase("isSupportedTrack2");
  struct Case {
    const char* name;
    platform::Value info;
    std::string line;
  } cases[] = {
      {"all tracks", deviceInfo(true, true, true), deviceLine("T1,T2,T3")},
      {"tracks 1 and 2", deviceInfo(true, true, false), deviceLine("T1,T2")},
      {"tracks 2 and 3", deviceInfo(false, true, true), deviceLine("T2,T3")},
      {"tracks 1 and 3", deviceInfo(true, false, true), deviceLine("")},
      {"no track", deviceInfo(false, false, false), deviceLine("")},
      {"a track flag missing", trackTwoMissing, deviceLine("Unknown")},
      {"nothing reported", platform::Value::object(),
       "BootL.:(null), FW Ver: (null)\nCharge: 0, Batt: (null)V ((null)%)\n HW Ver: (null), Track: Unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts text in the log before each press, so that finding it empty afterwards shows the press
    // cleared it.
    console->txtDebugMessage->setText("older\n");
    driver.tap("Device Info");
    EXPECT_EQ(status(), "Getting device info ...");
    EXPECT_EQ(debugLog(), "");
    // Also takes the request off the list, so that the check after the answer sees only what the
    // answer caused.
    EXPECT_EQ(newCalls(), (Calls{"getDeviceInfo"}));
    answer(c.info);
    EXPECT_EQ(status(), "Success loop count: 1\n" + c.line) << "each press counts from 0";
    EXPECT_EQ(debugLog(), "") << "the answer writes nothing to the on-screen log";
    EXPECT_TRUE(newCalls().empty()) << "one press, one request";
  }
  EXPECT_TRUE(loggedPart("deviceInfo: {\"bootLoaderVersion\":\"1.0.3\""));
}

TEST_F(DireRuzConsoleDeviceTest, TheLoopAsksAgainAtEachAnswerAndEachStartCountsFromZero) {
  // The second start comes while the first loop is still running, with its count at 3, and has to
  // bring the count back to 0.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    driver.tap("Loop Device Info");
    EXPECT_EQ(status(), "Success loop count: 0");
    EXPECT_TRUE(console->isLoopGetDeviceInfo);
    EXPECT_EQ(newCalls(), (Calls{"getDeviceInfo"}));
    // The press made the first request; from then on each answer raises the count by one and makes
    // exactly one more.
    for (int count = 1; count <= 3; ++count) {
      env.advance(0.5);
      answer();
      EXPECT_EQ(status(), "Success loop count: " + std::to_string(count) + "\n" + deviceLine("T1,T2,T3"));
      EXPECT_EQ(newCalls(), (Calls{"getDeviceInfo"})) << "no delay, no limit";
      // rfind with position 0 matches only at the start of the text. The newest entry is therefore
      // at the top of the log, and the duration that follows is left unchecked.
      EXPECT_EQ(debugLog().rfind("Success loop count: " + std::to_string(count) + "\n****** Duration: ", 0), 0u)
          << debugLog();
    }
  }
}

// Whatever ends the loop, the answer already asked for is shown once.
TEST_F(DireRuzConsoleDeviceTest, StoppingTheLoopShowsTheOutstandingAnswerAndAsksNoMore) {
  // The calls are those the button makes for itself. Stop Loop makes none, while the others end
  // the loop by starting something else.
  struct Case {
    const char* button;
    Calls calls;
  } cases[] = {
      {"Stop Loop", {}},
      {"Device Info", {"getDeviceInfo"}},
      {"Check Card", {kCheckCardModeZero}},
      {"Start EMV", {"startEmv 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    driver.tap("Loop Device Info");
    // Drops the request made by starting the loop. Its answer is still outstanding and is given
    // below, after the button.
    newCalls();
    driver.tap(c.button);
    EXPECT_EQ(newCalls(), c.calls);
    EXPECT_FALSE(console->isLoopGetDeviceInfo);
    answer();
    // The count goes from 0 to 1 and the line is shown even though the loop has ended; the empty
    // list after it shows that the answer asked for nothing more.
    EXPECT_EQ(status(), "Success loop count: 1\n" + deviceLine("T1,T2,T3"));
    EXPECT_TRUE(newCalls().empty());
  }
}

TEST_F(DireRuzConsoleDeviceTest, StopLoopAlsoEndsTheTransactionLoopButStartingTheDeviceLoopDoesNot) {
  // The two loops have separate flags. Starting the device loop leaves this one set, unlike
  // starting key injection, which clears it.
  console->isLoopTransaction = true;
  driver.tap("Loop Device Info");
  EXPECT_TRUE(console->isLoopTransaction);
  driver.tap("Stop Loop");
  EXPECT_FALSE(console->isLoopTransaction);
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
}

TEST_F(DireRuzConsoleDeviceTest, KeyInjectionPreparesTheDataOfTheControlsAndSendsNothing) {
  std::string counting;
  // The remainder by 255 makes the bytes run from 00 to FE and start over: 254 gives FE, 255 gives
  // 00 and 256 gives 01.
  for (int i = 0; i < 257; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", i % 255);
    counting += pair;
  }
  // Checks the expected text itself before it is used: digit 508 is where byte 254 begins, so the
  // last three bytes are FE, 00 and 01.
  ASSERT_EQ(counting.substr(508), "FE0001");
  struct Case {
    const char* field;
    int segment;
    std::string line;
  } cases[] = {
      {"4", 0, "keyInjectionData [Length of byte: 4]: AAAAAAAA"},
      {"3", 1, "keyInjectionData [Length of byte: 3]: BBBBBB"},
      {"2", 2, "keyInjectionData [Length of byte: 2]: CCCC"},
      {"257", 3, "keyInjectionData [Length of byte: 257]: " + counting},
      {"", 0, "keyInjectionData [Length of byte: 0]: "},
      {"-2", 1, "keyInjectionData [Length of byte: 0]: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // Set again in each round, because the press clears it and the next round has to see that
    // happen anew.
    console->isLoopTransaction = true;
    console->txtKeyInjectionOption->setText(c.field);
    console->segmentedControlKeyInjectionOption->setSelectedSegmentIndex(c.segment);
    consoleLines.clear();
    driver.tap("Loop Key Injection");
    // An empty or negative count still logs a line, with length 0 and no data after the colon, and
    // the loop starts all the same.
    EXPECT_TRUE(logged(c.line));
    EXPECT_EQ(status(), "Success loop count: 0");
    EXPECT_TRUE(console->isLoopGetDeviceInfo);
    EXPECT_FALSE(console->isLoopTransaction);
    EXPECT_TRUE(newCalls().empty()) << "the controller has no key-injection operation";
  }
}

TEST_F(DireRuzConsoleDeviceTest, AKeyInjectionAnswerCountsAndAFailureEndsTheLoop) {
  console->txtKeyInjectionOption->setText("2");
  console->segmentedControlKeyInjectionOption->setSelectedSegmentIndex(0);
  driver.tap("Loop Key Injection");
  // The press has already logged the same data once. Clearing the lines makes sure that the one
  // found below was prepared by the answer.
  consoleLines.clear();
  console->onDireRuzReturnKeyInjectionResult(true);
  EXPECT_EQ(status(), "Success loop count: 1");
  EXPECT_TRUE(logged("keyInjectionData [Length of byte: 2]: AAAA")) << "the loop prepares the next data";
  EXPECT_TRUE(console->isLoopGetDeviceInfo);

  consoleLines.clear();
  // A failure counts as well, so the status goes on to 2, but it ends the loop and adds the
  // timeout text under the count.
  console->onDireRuzReturnKeyInjectionResult(false);
  EXPECT_EQ(status(), "Success loop count: 2\nWait 0x91 Timeout!!!");
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
  EXPECT_FALSE(loggedPart("keyInjectionData")) << "no next data after a failure";
  EXPECT_TRUE(newCalls().empty());
}

TEST_F(DireRuzConsoleDeviceTest, EachButtonSendsItsFixedDataAndSaysSo) {
  std::string twinData;
  // Ten runs of 480 digits, from 1 up to 9 and then 0, followed by 16 more of 1: 4800 + 16 = 4816
  // characters. The whole text is compared with what encryptData receives.
  for (char digit : std::string("1234567890")) twinData += std::string(480, digit);
  twinData += std::string(16, '1');
  struct Case {
    const char* button;
    std::string call;
    const char* shown;
  } cases[] = {
      {"Session Key",
       R"(injectSessionKey {"encSK":"9a1c47e0d25bf386a0c5e17b94d28f03","kcv":"8e1a04","index":1})",
       "Setting session key ..."},
      {"Encrypt Data", "encryptData " + twinData, "Encrypting ..."},
      {"EMV Card Data", "getEmvCardData", "getEmvCardData ..."},
      {"Get Phone", "startGetPhoneNumber", "GetPhoneNumber"},
      {"Cancel Phone", "cancelGetPhoneNumber", "CancelGetPhoneNumber"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    driver.tap(c.button);
    EXPECT_EQ(newCalls(), (Calls{c.call}));
    EXPECT_EQ(status(), c.shown);
  }
  EXPECT_EQ(twinData.size(), 4816u);
  // The length is logged in bytes, half the number of hex digits, with one decimal: 4816 / 2 =
  // 2408.0.
  EXPECT_TRUE(logged("data [Length of byte: 2408.0]"));
  EXPECT_TRUE(logged("btnAction_SetSessionKey:"));
}

TEST_F(DireRuzConsoleDeviceTest, TheAnswersAreShownInTheGeneralLabel) {
  struct Case {
    const char* name;
    std::function<void()> answer;
    const char* shown;
  } cases[] = {
      {"session key, success", [&] { console->onDireRuzReturnInjectSessionKeyResult(true); },
       "onDireRuzReturnInjectSessionKeyResult - result: 1"},
      {"session key, failure", [&] { console->onDireRuzReturnInjectSessionKeyResult(false); },
       "onDireRuzReturnInjectSessionKeyResult - result: 0"},
      {"encrypted data", [&] { console->onDireRuzReturnEncryptDataResult("8F3A", "FFFF9876543210E00002"); },
       "onReturnEncryptDataResult\nksn: FFFF9876543210E00002"},
      {"EMV card data", [&] { console->onDireRuzReturnEmvCardDataResult("9F1A020156"); },
       "onDireRuzReturnEmvCardDataResult"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.answer();
    EXPECT_EQ(status(), c.shown);
  }
  // The label showed only that the data came, and for encrypted data the ksn; the contents
  // themselves are found in the log.
  EXPECT_TRUE(loggedPart("9F1A020156")) << "the card data's TLV goes to the console log";
  EXPECT_TRUE(loggedPart("8F3A"));
  EXPECT_TRUE(newCalls().empty());
}

TEST_F(DireRuzConsoleDeviceTest, APhoneNumberAnswerNamesItsResult) {
  const std::pair<int, const char*> cases[] = {
      {0, "DireRuzPhoneEntryResult_Entered"}, {1, "DireRuzPhoneEntryResult_Timeout"},
      {2, "DireRuzPhoneEntryResult_WrongLength"}, {3, "DireRuzPhoneEntryResult_Cancel"},
      {4, "DireRuzPhoneEntryResult_Bypass"}, {5, ""}, {-1, ""},
  };
  for (const auto& [result, name] : cases) {
    SCOPED_TRACE(result);
    // Results 5 and -1 both log an empty name, so without clearing, the line of the first would
    // satisfy the check of the second.
    consoleLines.clear();
    console->onDireRuzReturnPhoneNumber(result, "13800138000");
    EXPECT_TRUE(logged(std::string("resultString: ") + name));
    // The status gives the number of the result, not its name, and shows the phone number whatever
    // the result is, even for one without a name.
    EXPECT_EQ(status(), "result: " + std::to_string(result) + "\nphoneNumber: 13800138000");
  }
}

TEST_F(DireRuzConsoleDeviceTest, ABatteryWarningSetsBothLabelsAndAVeryLowOneResetsTheScreenFirst) {
  struct Case {
    int batteryStatus;
    std::string shown;  // "" for no change
    bool reset;
  } cases[] = {
      {1, text("onBatteryLow_VeryLowBattery"), true},
      {0, text("onBatteryLow_LowBattery"), false},
      {2, "", false},
      {-1, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batteryStatus);
    // Shows the amount and fills all three labels before each warning, so that both a reset and
    // the absence of any change can be seen.
    console->showAmountView();
    console->lblAmount->setText("Amount: $1.00");
    console->lblGeneralData->setText("before");
    console->lblError->setText("before");
    console->onDireRuzBatteryLow(c.batteryStatus);
    env.runUntilIdle();
    EXPECT_EQ(status(), c.shown.empty() ? "before" : c.shown);
    EXPECT_EQ(label("@lblError"), c.shown.empty() ? "before" : c.shown);
    // Only status 1 hides the amount and empties its label. Status 0 changes just the two texts,
    // and 2 and -1 leave everything as it was.
    EXPECT_EQ(console->viewAmount->isHidden(), c.reset);
    EXPECT_EQ(console->lblAmount->text(), c.reset ? "" : "Amount: $1.00");
  }
  // If both warnings had the same text, the checks above could not tell one from the other.
  EXPECT_NE(text("onBatteryLow_VeryLowBattery"), text("onBatteryLow_LowBattery"));
}

}  // namespace
