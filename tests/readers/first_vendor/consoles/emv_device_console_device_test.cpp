// The unified console's device functions: device information once and in
// a loop, the key-injection loop, the buttons with their fixed data, the
// answers shown, battery warnings and the line of every generic callback.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

// Taps the console's buttons and plays controller callbacks into it, then compares what reached
// the fake controller, the general label, the on-screen log and the console log. The usual pattern
// is to empty what earlier steps left behind, act once and compare the exact result, so that a
// surplus request fails a test as surely as a missing one. Answers arrive in two ways:
// answerDeviceInfo delivers one under its controller name together with the typed callback, while
// generic plays the bare callback with its name in a wrapper. The loop tests carry flags and
// counts from one step to the next, so their steps must keep their order.
class EmvDeviceConsoleDeviceTest : public EmvDeviceConsoleTest {
 protected:
  // A device-information answer as the controller delivers it.
  void answerDeviceInfo(const platform::Value& info) {
    fake->deliver("onReturnDeviceInfo", EmvWrapper{}.set(kKey_Wrapper_DictData, info),
                  Callback::onEmvDeviceReturnDeviceInfo,
                  [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnDeviceInfo(info); });
    env.runUntilIdle();
  }
  // Leaves out versions, battery and charging, so a status built from it shows "(null)" for the
  // texts and 0 for the charge.
  static platform::Value tracks(bool t1, bool t2, bool t3) {
    return platform::Value{{"isSupportedTrack1", t1}, {"isSupportedTrack2", t2}, {"isSupportedTrack3", t3}};
  }
  // The generic callback alone, with the name as the controller writes it.
  void generic(const std::string& callbackName, const std::string& message = "") {
    EmvWrapper w;
    w.set(kKey_Wrapper_CallbackName, callbackName);
    // Without a message the key stays absent from the wrapper rather than holding an empty text.
    if (!message.empty()) w.set(kKey_Wrapper_StringData1, message);
    play(Callback::onEmvDeviceGenericCallback, [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceGenericCallback(w); });
  }
  // For lines that end in a long dump: a test can check the head without fixing the rest.
  bool loggedStartingWith(const std::string& head) const {
    for (const auto& line : consoleLines)
      if (line.starts_with(head)) return true;
    return false;
  }
};

TEST_F(EmvDeviceConsoleDeviceTest, OneAnswerShowsTheDeviceLineUnderTheCountAndTheKeysAboveTheCallbackLines) {
  console->switchIsLogChannelCommand->setOn(true);
  console->txtDebugMessage->setText("older");
  // Drops the calls made while the console opened, so the next look holds those of the tap alone.
  newCalls();
  driver.tap("Device Info");
  EXPECT_EQ(newCalls(), (Calls{"setLogChannelCommand YES", "getDeviceInfo"}));
  EXPECT_EQ(status(), "Getting device info ...");
  EXPECT_EQ(log(), "") << "the log starts empty";

  // No battery percentage: it prints as "(null)".
  const platform::Value info = {{"bootLoaderVersion", "1.00.03"}, {"firmwareVersion", "5.02.07"},
                                {"batteryLevel", "4.012"},        {"isCharging", true},
                                {"hardwareVersion", "2.1"},       {"isSupportedTrack1", true},
                                {"isSupportedTrack2", true},      {"isSupportedTrack3", true}};
  answerDeviceInfo(info);
  EXPECT_EQ(status(), "Success loop count: 1\nBootL.:1.00.03, FW Ver: 5.02.07\nCharge: 1, Batt: 4.012V ((null)%)\n"
                      " HW Ver: 2.1, Track: T1,T2,T3");
  // New text goes on top, so the keys stand in the reverse of the order in which info lists them:
  // isSupportedTrack3 was written last and comes first. The callback lines were there before the
  // keys and end up below them.
  EXPECT_EQ(log(),
            "isSupportedTrack3: 1\nisSupportedTrack2: 1\nisSupportedTrack1: 1\nhardwareVersion: 2.1\nisCharging: 1\n"
            "batteryLevel: 4.012\nfirmwareVersion: 5.02.07\nbootLoaderVersion: 1.00.03\n"
            "\n*** onEmvDeviceReturnDeviceInfo ***\n~~~ onReturnDeviceInfo ~~~\n");
  EXPECT_TRUE(loggedStartingWith("deviceInfoDict: {\"bootLoaderVersion\""));
  EXPECT_EQ(newCalls(), Calls{}) << "one press, one request";
}

TEST_F(EmvDeviceConsoleDeviceTest, TheTrackTextFollowsTheThreeFlags) {
  platform::Value missing = tracks(true, true, true);
  // An absent flag is a different case from a false one: without track 2 the text is "Unknown",
  // while a false track 2 between two true ones gives an empty text.
  missing.erase("isSupportedTrack2");
  const std::pair<platform::Value, const char*> cases[] = {{tracks(true, true, true), "T1,T2,T3"},
                                                           {tracks(true, true, false), "T1,T2"},
                                                           {tracks(false, true, true), "T2,T3"},
                                                           {tracks(true, false, true), ""},
                                                           {tracks(false, false, false), ""},
                                                           {missing, "Unknown"}};
  for (const auto& [flags, text] : cases) {
    driver.tap("Device Info");
    answerDeviceInfo(flags);
    // The count is 1 in every round because each press of "Device Info" starts it again from 0.
    EXPECT_EQ(status(), std::string("Success loop count: 1\nBootL.:(null), FW Ver: (null)\nCharge: 0, Batt: (null)V "
                                    "((null)%)\n HW Ver: (null), Track: ") +
                            text)
        << flags.dump();
  }
}

TEST_F(EmvDeviceConsoleDeviceTest, TheLoopAsksAgainAfterEachAnswerAndRestartsItsCount) {
  // Set by hand so that the check after the tap can tell "left alone" from "never set". It stays
  // set until "Stop Loop" clears it further down.
  console->isLoopTransaction = true;
  newCalls();
  driver.tap("Loop Info");
  // Unlike "Device Info", the loop button sends no setLogChannelCommand ahead of its request.
  EXPECT_EQ(newCalls(), Calls{"getDeviceInfo"});
  EXPECT_EQ(status(), "Success loop count: 0");
  EXPECT_TRUE(console->isLoopTransaction) << "the device loop leaves the transaction loop alone";
  for (int count = 1; count <= 2; ++count) {
    answerDeviceInfo(tracks(true, true, true));
    EXPECT_TRUE(status().starts_with("Success loop count: " + std::to_string(count) + "\nBootL.:")) << status();
    // Nobody tapped here: handling the answer is what sends the next request, so one answer must
    // give exactly one new call.
    EXPECT_EQ(newCalls(), Calls{"getDeviceInfo"}) << count;
  }
  // Pressed again: the count starts from 0.
  driver.tap("Loop Info");
  EXPECT_EQ(status(), "Success loop count: 0");
  EXPECT_EQ(newCalls(), Calls{"getDeviceInfo"});
  answerDeviceInfo(tracks(true, true, true));
  EXPECT_TRUE(status().starts_with("Success loop count: 1\n")) << status();
  EXPECT_EQ(newCalls(), Calls{"getDeviceInfo"});

  // Stopped while that request is out: its answer is shown once, no more.
  driver.tap("Stop Loop");
  EXPECT_EQ(newCalls(), Calls{});
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
  // "Stop Loop" ends both loops, including the transaction loop switched on at the top of this
  // test.
  EXPECT_FALSE(console->isLoopTransaction);
  answerDeviceInfo(tracks(true, true, true));
  // The late answer still raises the count from 1 to 2, but with the loop flag down it triggers no
  // further request.
  EXPECT_TRUE(status().starts_with("Success loop count: 2\n")) << status();
  EXPECT_EQ(newCalls(), Calls{});
}

TEST_F(EmvDeviceConsoleDeviceTest, ASinglePressEndsTheLoop) {
  driver.tap("Loop Info");
  answerDeviceInfo(tracks(true, true, true));
  // Takes away the loop's two requests, the one from the tap and the one from the answer.
  newCalls();
  driver.tap("Device Info");
  // The flag falls at the press and not at the answer, so the answer that follows cannot start the
  // loop again.
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
  EXPECT_EQ(newCalls(), (Calls{"setLogChannelCommand NO", "getDeviceInfo"}));
  answerDeviceInfo(tracks(true, true, true));
  EXPECT_TRUE(status().starts_with("Success loop count: 1\n")) << "counted from 0 again: " << status();
  EXPECT_EQ(newCalls(), Calls{});
}

TEST_F(EmvDeviceConsoleDeviceTest, KeyInjectionPreparesTheDataOfItsFieldsAndSendsNothing) {
  std::string counting;
  // Builds 00 to FE, which is 255 bytes and stops short of FF. The counting pattern starts over
  // after FE, so a length of 257 gives these 255 bytes followed by 00 and 01.
  for (int i = 0; i < 255; ++i) {
    // Two hex digits and the terminating null.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", i);
    counting += hex;
  }
  // One row per pattern of the segmented control, plus two lengths that give no data: an empty
  // field and a negative number. Neither of them keeps the loop from starting.
  struct Case {
    const char* bytes;
    int pattern;
    std::string data;
  } cases[] = {{"4", 0, "AAAAAAAA"}, {"3", 1, "BBBBBB"}, {"2", 2, "CCCC"}, {"257", 3, counting + "0001"},
               {"", 0, ""},          {"-2", 1, ""}};
  for (const auto& c : cases) {
    // Set anew in each round, since the tap of the round before has cleared it.
    console->isLoopTransaction = true;
    console->txtKeyInjectionOption->setText(c.bytes);
    console->segmentedControlKeyInjectionOption->setSelectedSegmentIndex(c.pattern);
    // Both empty-length rows expect the same log line, so without this the second could pass on
    // the line of the first.
    consoleLines.clear();
    newCalls();
    driver.tap("Key Injection Loop");
    EXPECT_EQ(newCalls(), Calls{}) << c.bytes;
    // Two hex characters make a byte: "AAAAAAAA" has 8 characters and is logged with a length of
    // 4.
    EXPECT_TRUE(logged("keyInjectionData [Length of byte: " + std::to_string(c.data.size() / 2) + "]: " + c.data))
        << c.bytes;
    EXPECT_EQ(status(), "Success loop count: 0");
    // The key-injection loop has no flag of its own here; it runs on the one of the
    // device-information loop.
    EXPECT_TRUE(console->isLoopGetDeviceInfo);
    EXPECT_FALSE(console->isLoopTransaction) << "the key-injection loop ends the transaction loop";
  }
}

TEST_F(EmvDeviceConsoleDeviceTest, TheKeyInjectionAnswerCountsOrEndsTheLoop) {
  // Called before the tap, so the check at the end covers the whole test: neither the press nor
  // the two answers may reach the controller.
  newCalls();
  console->txtKeyInjectionOption->setText("2");
  console->segmentedControlKeyInjectionOption->setSelectedSegmentIndex(0);
  driver.tap("Key Injection Loop");
  // The tap has already logged the same data line. Clearing it makes sure that the line found
  // below was written by the answer.
  consoleLines.clear();
  console->onEmvDeviceReturnKeyInjectionResult(true);
  EXPECT_EQ(status(), "Success loop count: 1");
  EXPECT_TRUE(logged("keyInjectionData [Length of byte: 2]: AAAA")) << "the next data prepared";
  EXPECT_TRUE(console->isLoopGetDeviceInfo);

  // A failed answer is counted like a good one, from 1 to 2, before the time-out line is added and
  // the loop flag falls.
  console->onEmvDeviceReturnKeyInjectionResult(false);
  EXPECT_EQ(status(), "Success loop count: 2\nWait 0x91 Timeout!!!");
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
  EXPECT_EQ(newCalls(), Calls{});
}

TEST_F(EmvDeviceConsoleDeviceTest, EachButtonSendsItsFixedData) {
  std::string encryptionData;
  // The bytes 00 to 4F, 160 characters in all.
  for (int i = 0; i < 80; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", i);
    encryptionData += hex;
  }
  std::string otaData;
  // 250 times 20 characters: 5000 characters, or 2500 bytes.
  for (int i = 0; i < 250; ++i) otaData += "AA11BB22CC33DD44EE55";
  // The check-card slider's seconds as its label shows them.
  std::dynamic_pointer_cast<ui::Label>(console->view()->viewWithTag(EmvDevice_ViewController::kTagFirstSliderLabel))
      ->setText("45");
  // A button may send nothing at all: "Session Key" changes the label and has an empty list of
  // calls.
  struct Case {
    const char* button;
    Calls calls;
    const char* shown;  // null: the label stays
  } cases[] = {
      {"Inject Key",
       {R"(injectSessionKey {"encSK":"9a1c47e0d25bf386a0c5e17b94d28f03","kcv":"8e1a04","index":1})"},
       nullptr},
      {"Encrypt Data", {"encryptData " + encryptionData}, "Encrypting ..."},
      {"Encrypt PIN", {"encryptPin 9274 9876543210987654321"}, nullptr},
      {"Echo", {R"(echo_Internal {"dataString":")" + std::string(1198, 'F') + "\"}"}, nullptr},
      {"OTA", {"ota " + otaData}, nullptr},
      {"EMV Card Data", {R"(getEmvCardData {"checkCardTimeout":45,"autoSelectApplication":true})"}, "getEmvCardData ..."},
      {"Mag Card No.", {"getMagStripeCardNumber"}, nullptr},
      {"Init 0x50", {"init0x50"}, nullptr},
      {"Get KSN", {"getKsn"}, nullptr},
      {"Phone No.", {"startGetPhoneNumber"}, "GetPhoneNumber"},
      {"Cancel Phone", {"cancelGetPhoneNumber"}, "CancelGetPhoneNumber"},
      {"Session Key", {}, "Setting session key ..."},
  };
  for (const auto& c : cases) {
    // A marker text: where shown is null, finding "before" afterwards proves that the button did
    // not touch the label.
    console->setGeneralText("before");
    newCalls();
    driver.tap(c.button);
    EXPECT_EQ(newCalls(), c.calls) << c.button;
    EXPECT_EQ(status(), c.shown ? c.shown : "before") << c.button;
  }
  // Here the length is printed with a decimal place, unlike the whole number in the key-injection
  // line.
  EXPECT_TRUE(logged("data [Length of byte: 80.0]"));
}

TEST_F(EmvDeviceConsoleDeviceTest, TheAnswersAreShown) {
  // What the fake hands back when the console asks for a decoding. It holds the full card number,
  // so the masked number in the expected log line is the console's own work: of 4761739001010010
  // the first six and last four digits stay.
  fake->decodedTlv = {{"5A", "4761739001010010"}};
  struct Case {
    const char* name;
    Callback callback;
    std::function<void(EmvDeviceControllerDelegate&)> call;
    const char* shown;
    const char* logLine;
  } cases[] = {
      {"onReturnKsn", Callback::onEmvDeviceReturnKsn,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnKsn(platform::Value{{"pinKsn", "FFFF01"}}); },
       "onEmvDeviceReturnKsn", R"(onEmvDeviceReturnKsn - ksnDict: {"pinKsn":"FFFF01"})"},
      {"onReturnEncryptDataResult", Callback::onEmvDeviceReturnEncryptDataResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnEncryptDataResult("A1B2", "KSN01"); },
       "onReturnEncryptDataResult\nksn: KSN01", "onEmvDeviceReturnEncryptDataResult - encryptedData: A1B2, ksn: KSN01"},
      {"onReturnPhoneNumber", Callback::onEmvDeviceReturnPhoneNumber,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnPhoneNumber(0, "13800138000"); },
       "result: 0\nphoneNumber: 13800138000", "resultString: EmvDevicePhoneEntryResult_Entered"},
      {"onReturnEmvCardDataResult", Callback::onEmvDeviceReturnEmvCardDataResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnEmvCardDataResult("5A084761739001010010"); },
       "onEmvDeviceReturnEmvCardDataResult", R"(decodeTlv: {"5A":"476173******0010"})"},
      {"onReturnMagStripeCardNumber", Callback::onEmvDeviceReturnMagStripeCardNumber,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnMagStripeCardNumber(4, "4761739001010010"); },
       "onEmvDeviceReturnMagStripeCardNumber",
       "onEmvDeviceReturnMagStripeCardNumber - result: 4, cardNumber: 476173******0010"},
  };
  for (const auto& c : cases) {
    // The log must be empty for the exact comparison below, which also proves that the answer's
    // data goes to the label and the console log and not to the on-screen log.
    console->txtDebugMessage->setText("");
    fake->deliver(c.name, EmvWrapper{}, c.callback, c.call);
    env.runUntilIdle();
    EXPECT_EQ(status(), c.shown) << c.name;
    EXPECT_TRUE(logged(c.logLine)) << c.name;
    EXPECT_EQ(log(), std::string("~~~ ") + c.name + " ~~~\n") << c.name;
  }
  // The card number is masked inside the undecoded record too: tag 5A and length 08 stay readable
  // and only the middle six digits are starred.
  EXPECT_TRUE(logged("onEmvDeviceReturnEmvCardDataResult - tlv: 5A08476173******0010"));
}

TEST_F(EmvDeviceConsoleDeviceTest, ThePhoneEntryResultIsNamedInTheLog) {
  // Five results have a name. The values just outside, 5 and -1, log an empty one, yet the label
  // still shows their number.
  const std::pair<int, const char*> cases[] = {{0, "EmvDevicePhoneEntryResult_Entered"},
                                               {1, "EmvDevicePhoneEntryResult_Timeout"},
                                               {2, "EmvDevicePhoneEntryResult_WrongLength"},
                                               {3, "EmvDevicePhoneEntryResult_Cancel"},
                                               {4, "EmvDevicePhoneEntryResult_Bypass"},
                                               {5, ""},
                                               {-1, ""}};
  for (const auto& [result, name] : cases) {
    // The two unnamed results log the same line, so each round has to start from an empty list.
    consoleLines.clear();
    // A plain copy for the lambda, as not every compiler lets a structured binding be captured.
    const int entryResult = result;
    play(Callback::onEmvDeviceReturnPhoneNumber,
         [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnPhoneNumber(entryResult, ""); });
    EXPECT_TRUE(logged(std::string("resultString: ") + name)) << result;
    EXPECT_EQ(status(), "result: " + std::to_string(result) + "\nphoneNumber: ");
  }
}

TEST_F(EmvDeviceConsoleDeviceTest, TheUpdateAnswerGoesOnTopOfTheLog) {
  console->txtDebugMessage->setText("older");
  play(Callback::onEmvDeviceReturnOtaResult, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnOtaResult("9000"); });
  // There is no "~~~" line because play sends the typed callback by itself, without the generic
  // one.
  EXPECT_EQ(log(), "\nresultData: 9000\n\n\nonEmvDeviceReturnOtaResult\n\nolder");
}

TEST_F(EmvDeviceConsoleDeviceTest, BatteryWarnings) {
  const std::string veryLow = consoles::localizedText("onBatteryLow_VeryLowBattery");
  const std::string low = consoles::localizedText("onBatteryLow_LowBattery");
  // Status 1 is the graver warning and also hides the amount view; 0 changes the texts alone.
  // Values such as 2 and -1 leave both labels and the view as they were.
  struct Case {
    int status;
    bool reset;
    std::string text;  // both labels
  } cases[] = {{1, true, veryLow}, {0, false, low}, {2, false, "before"}, {-1, false, "before"}};
  for (const auto& c : cases) {
    console->setGeneralText("before");
    console->lblError->setText("before");
    // Shown first in each round, so that a hidden view can only come from the callback.
    console->showAmountView();
    play(Callback::onEmvDeviceBatteryLow, [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceBatteryLow(c.status); });
    EXPECT_EQ(console->viewAmount->isHidden(), c.reset) << c.status;
    EXPECT_EQ(status(), c.text) << c.status;
    EXPECT_EQ(console->lblError->text(), c.text) << c.status;
  }
}

TEST_F(EmvDeviceConsoleDeviceTest, EveryGenericCallbackIsNamedOnTopAndAnErrorInTheGeneralLabel) {
  // The expected name lacks the "PS_" in front and everything from the first colon on:
  // "onReturnEncryptPinResult:ksn:" becomes "onReturnEncryptPinResult". An empty name is no error
  // and still gets its line.
  const std::pair<const char*, const char*> cases[] = {
      {"PS_onReturnApduResult:", "onReturnApduResult"},
      {"PS_onReturnPowerOnIccResult:", "onReturnPowerOnIccResult"},
      {"PS_onReturnInjectSessionKeyResult:", "onReturnInjectSessionKeyResult"},
      {"onReturnEncryptPinResult:ksn:", "onReturnEncryptPinResult"},
      {"", ""}};
  for (const auto& [callbackName, name] : cases) {
    console->setGeneralText("before");
    console->txtDebugMessage->setText("older");
    generic(callbackName);
    EXPECT_EQ(log(), std::string("~~~ ") + name + " ~~~\nolder") << callbackName;
    EXPECT_EQ(status(), "before");
    EXPECT_TRUE(logged(std::string("********** (In EmvDevice_ViewController) callbackName: ") + name + " ***********"));
  }
  console->txtDebugMessage->setText("older");
  // The name "onError" is treated apart: its message goes unchanged behind "onError " in the
  // label, and no line is put on top of the log.
  generic("PS_onError:", "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
  EXPECT_EQ(status(), "onError GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
  EXPECT_EQ(log(), "older") << "an error goes only to the label";
}

}  // namespace
