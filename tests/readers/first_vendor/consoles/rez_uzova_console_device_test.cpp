// The audio EMV reader console's device functions against a scripted
// controller: the device information once and in the loop, the key serial
// numbers, the fixed test data of its buttons and the answers, the battery
// warnings and the terminal settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/first_vendor/consoles/console_test_data.h"
#include "tests/readers/first_vendor/consoles/rez_uzova_console_fixture.h"

namespace {

using Calls = RezUzovaConsoleTest::Calls;

// The percentage is a number while the versions and the voltage are text, so the line has to
// format both kinds. isSupportedTrack1 has no place in the line and shows up only in the logged
// dump.
const platform::Value kRezUzovaDeviceInfo = {{"bootLoaderVersion", "1.02"}, {"firmwareVersion", "3.4.5"},
                                     {"batteryLevel", "3.912"},     {"batteryPercentage", 85},
                                     {"hardwareVersion", "2.0"},    {"isSupportedTrack1", true}};
// The expected line for the full information, shared by the loop tests, which put the count line
// in front of it.
const std::string kRezUzovaDeviceLine = "BootL. Ver:1.02,  FW Ver: 3.4.5,\nBattery: 3.912V [85%], HW Ver: 2.0";

// Every value may be missing from the answer. A missing text prints as (null), but a missing
// percentage drops its whole bracket. Each answer raises the count by one whatever it contains.
TEST_F(RezUzovaConsoleTest, TheDeviceLineShowsWhatTheReaderReportedUnderTheCount) {
  // Works on a copy, since the constant is used by the other cases and tests.
  platform::Value withoutPercentage = kRezUzovaDeviceInfo;
  withoutPercentage.erase("batteryPercentage");
  struct Case {
    const char* name;
    platform::Value info;
    std::string line;
  } cases[] = {
      {"all reported", kRezUzovaDeviceInfo, kRezUzovaDeviceLine},
      {"no percentage: no suffix", withoutPercentage,
       "BootL. Ver:1.02,  FW Ver: 3.4.5,\nBattery: 3.912V, HW Ver: 2.0"},
      {"nothing reported", platform::Value::object(),
       "BootL. Ver:(null),  FW Ver: (null),\nBattery: (null)V, HW Ver: (null)"},
  };
  open();
  console->txtDebugMessage->setText("older entry\n");
  // Counts across the cases because the console is opened only once, before the loop. The three
  // rounds expect 1, 2 and 3, through the increment inside the expected text.
  int count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    newCalls();
    console->onReturnDeviceInfo(c.info);
    // Runs whatever the callback has put off before the label is read; a repeated request would
    // also have been recorded by then.
    env.runUntilIdle();
    EXPECT_EQ(status(), "Success loop count: " + std::to_string(++count) + "\n" + c.line);
    EXPECT_TRUE(newCalls().empty()) << "one answer, no loop";
    EXPECT_EQ(debugLog(), "older entry\n") << "the answer writes nothing to the log view";
    EXPECT_TRUE(logged("onReturnDeviceInfo - deviceInfo: " + c.info.dump()));
  }
  EXPECT_TRUE(logged("onReturnDeviceInfo - currentThread: main"));
}

// The loop is driven by answers: each one raises the count and, while isLoopGetDeviceInfo is set,
// sends the next request. A single press clears the flag but not the count, so the numbering
// continues from 2 to 3.
TEST_F(RezUzovaConsoleTest, ASinglePressAfterALoopEndsItAndGoesOnCounting) {
  open();
  newCalls();
  driver.tap("Loop Device Info");
  EXPECT_EQ(newCalls(), (Calls{"getDeviceInfo"}));
  EXPECT_TRUE(console->isLoopGetDeviceInfo);
  EXPECT_EQ(status(), "Success loop count: 0");
  for (int answer = 1; answer <= 2; ++answer) {
    // Time passes before the answer, yet each round records exactly one request, so it is the
    // answer and not a timer that asks again.
    env.advance(1);
    console->onReturnDeviceInfo(kRezUzovaDeviceInfo);
    env.runUntilIdle();
    EXPECT_EQ(newCalls(), (Calls{"getDeviceInfo"})) << "the loop asks again at once";
  }
  EXPECT_EQ(status(), "Success loop count: 2\n" + kRezUzovaDeviceLine);

  // Audio is started and its answer not looked at: the request goes either way.
  for (bool audioStarts : {true, false}) {
    SCOPED_TRACE(audioStarts);
    // Sets what the scripted controller returns from startAudio; the expected calls are the same
    // for both values.
    fake->startAudioAnswer = audioStarts;
    driver.tap("Get Device Info");
    EXPECT_FALSE(console->isLoopGetDeviceInfo);
    EXPECT_EQ(status(), "Getting device info ...");
    // The order counts: the console becomes the delegate before audio starts, and the request
    // comes last.
    EXPECT_EQ(newCalls(), (Calls{"setDelegate", "startAudio", "getDeviceInfo"}));
    EXPECT_EQ(fake->delegate(), console);
  }
  // The loop's last request was still open when the button was pressed. One answer now arrives
  // with the flag off, so it is counted and shown without a new request.
  console->onReturnDeviceInfo(kRezUzovaDeviceInfo);
  env.runUntilIdle();
  EXPECT_EQ(status(), "Success loop count: 3\n" + kRezUzovaDeviceLine) << "the count goes on from the loop";
  EXPECT_TRUE(newCalls().empty());
}

// Stopping clears the loop flag but cannot recall the request already sent. Its late answer must
// not start the loop again, which would keep asking after audio was stopped.
TEST_F(RezUzovaConsoleTest, StoppingAudioEndsTheDeviceInformationLoop) {
  open();
  driver.tap("Loop Device Info");
  driver.tap("Stop Audio");
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
  // Discards the calls of both buttons, so that the check at the end can only see a request made
  // by the answer.
  newCalls();
  console->onReturnDeviceInfo(kRezUzovaDeviceInfo);
  env.runUntilIdle();
  EXPECT_EQ(status(), "Success loop count: 1\n" + kRezUzovaDeviceLine) << "the answer out is still shown once";
  EXPECT_TRUE(newCalls().empty());
}

// Here, unlike the device information button, the result of startAudio decides: on false no getKsn
// follows. The status text is written in both cases, so it does not tell whether the request went
// out.
TEST_F(RezUzovaConsoleTest, TheKsnIsAskedOnlyWhenAudioStarts) {
  struct Case {
    bool audioStarts;
    Calls calls;
  } cases[] = {{true, {"setDelegate", "startAudio", "getKsn"}}, {false, {"setDelegate", "startAudio"}}};
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audioStarts);
    fake->startAudioAnswer = c.audioStarts;
    newCalls();
    driver.tap("Get KSN");
    EXPECT_EQ(newCalls(), c.calls);
    EXPECT_EQ(status(), "Getting KSN ...");
  }
  // The answer has no entry for the UID, which therefore prints as (null). The csn it does carry
  // is not part of the text.
  console->onReturnKsn({{"pinKsn", "FFFF9876543210E00001"}, {"trackKsn", "FFFF9876543210E00002"},
                        {"emvKsn", "FFFF9876543210E00003"}, {"csn", "0011"}});
  EXPECT_EQ(status(),
            "PinKsn: FFFF9876543210E00001\nTrackKsn: FFFF9876543210E00002\nEmvKsn: FFFF9876543210E00003\nUID: (null)");
}

TEST_F(RezUzovaConsoleTest, TheButtonsSendTheirFixedData) {
  open();
  newCalls();
  driver.tap("Encrypt Data");
  EXPECT_EQ(newCalls(), (Calls{"encryptData " + consoles::twinEncryptionData()}));
  // The length is logged with one decimal place, so the expected text needs the ".0".
  EXPECT_TRUE(logged("data [Length of byte: 2408.0]"));
  EXPECT_EQ(status(), "Encrypting ...");

  driver.tap("Encrypt PIN");
  // The recorded call holds the full values, because the controller must receive them unmasked;
  // masking applies to the log only.
  EXPECT_EQ(newCalls(), (Calls{std::string("encryptPin 908172635405|") + consoles::kRezUzovaSamplePan}));
  // The sample number masked, the sample PIN not in the log.
  EXPECT_TRUE(logged("PAN: 621700*********0123") && logged("PIN: ****"));
  // Searches for the raw number and PIN inside the log lines. The masked number keeps six leading
  // and four trailing digits, with nine stars between them for the 19 characters.
  EXPECT_FALSE(loggedPart(consoles::kRezUzovaSamplePan) ||
               loggedPart(consoles::kRezUzovaSamplePin));

  struct Case {
    const char* button;
    const char* call;
    const char* status;
  } cases[] = {{"EMV Card Data", "getEmvCardData", "Card emulation ..."},
               {"EMV Card Number", "getEmvCardNumber", "getEmvCardNumber ..."}};
  for (const auto& c : cases) {
    driver.tap(c.button);
    EXPECT_EQ(newCalls(), (Calls{c.call})) << c.button;
    EXPECT_EQ(status(), c.status);
  }
}

// The answers differ in what they show: the data answer gives only its KSN, the PIN answer both
// block and KSN, and the card data answer just a fixed localized text while its TLV goes to the
// log.
TEST_F(RezUzovaConsoleTest, TheAnswersOfEncryptionAndCardData) {
  open();
  console->onReturnEncryptDataResult("8C1F00AA", "FFFF9876543210E00004");
  EXPECT_EQ(status(), "onReturnEncryptDataResult\nksn: FFFF9876543210E00004");
  console->onReturnEncryptPinResult("3F7A9C01D2E4B658", "FFFF9876543210E00005");
  EXPECT_EQ(status(), "epb 3F7A9C01D2E4B658, ksn: FFFF9876543210E00005");

  // Seeded so that the empty label afterwards proves that the answer cleared it.
  console->lblTLVData->setText("older TLV");
  console->onReturnEmvCardDataResult("5A0847617300000001199F2701");
  EXPECT_EQ(status(), consoles::localizedText("onReturnEmvCardDataResult"));
  EXPECT_EQ(console->lblTLVData->text(), "");
  // Only the card number inside the TLV is masked. Tag 5A with length 08 holds 16 digits, of which
  // the middle six become stars; the 9F2701 that follows stays readable.
  EXPECT_TRUE(logged("onReturnEmvCardDataResult: 5A08476173******01199F2701"));
}

// The console log may be kept in a file: the number reaches it masked, and
// the answer changes nothing on screen.
TEST_F(RezUzovaConsoleTest, TheCardNumberAnswerOnlyLogsTheNumberMasked) {
  open();
  // Stands for the text the button left, which the answer must not change.
  console->setGeneralText("getEmvCardNumber ...");
  console->onReturnEmvCardNumber("4761730000000119");
  EXPECT_EQ(status(), "getEmvCardNumber ...");
  EXPECT_TRUE(logged("onReturnEmvCardNumber - cardNumber : 476173******0119"));
  // Looks through every line, since finding the masked entry alone would not rule out a second
  // line with the full number.
  for (const auto& line : consoleLines) EXPECT_EQ(line.find("4761730000000119"), std::string::npos) << line;
}

// Status 1 is the very low battery and also resets the screen, 0 only warns, and any text stays
// for 2. Both labels get the same warning.
TEST_F(RezUzovaConsoleTest, BatteryWarnings) {
  const std::string veryLow = consoles::localizedText("onBatteryLow_VeryLowBattery");
  const std::string low = consoles::localizedText("onBatteryLow_LowBattery");
  struct Case {
    int batteryStatus;
    std::string text;  // both labels; "" leaves them as they were
    bool resets;
  } cases[] = {{1, veryLow, true}, {0, low, false}, {2, "", false}};
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batteryStatus);
    console->lblGeneralData->setText("before");
    console->lblError->setText("before");
    // The panel is made visible first, so that finding it hidden can only come from the reset.
    console->showTrackDataPanelView();
    console->onBatteryLow(c.batteryStatus);
    EXPECT_EQ(status(), c.text.empty() ? "before" : c.text);
    EXPECT_EQ(label("@lblError"), c.text.empty() ? "before" : c.text);
    EXPECT_EQ(console->viewTrackDataPanel->isHidden(), c.resets);
  }
}

// The fields go to the controller exactly as typed, and the answers show the status number and tag
// value without interpreting them.
TEST_F(RezUzovaConsoleTest, TerminalSettingsPassTheFieldsOnAndShowTheAnswers) {
  open();
  newCalls();
  driver.type("@txtReadTerminalSetting", "9F1A5F2A");
  driver.tap("Read Setting");
  EXPECT_TRUE(logged("input: 9F1A5F2A"));
  // The console checks nothing: an empty field and a TLV too long go too.
  driver.clear("@txtReadTerminalSetting");
  driver.tap("Read Setting");
  const std::string tooLong(241, 'A');
  // Sets the text directly on the field instead of typing it: 241 characters, an odd number that
  // cannot be whole hex bytes.
  console->txtTerminalSettingTLV->setText(tooLong);
  driver.tap("Update Setting");
  // Covers three presses in order. The empty read is recorded with its trailing space and must not
  // be dropped.
  EXPECT_EQ(newCalls(), (Calls{"readTerminalSetting 9F1A5F2A", "readTerminalSetting ", "updateTerminalSetting " + tooLong}));

  console->onReturnUpdateTerminalSettingResult(0);
  EXPECT_EQ(status(), "UpdateTerminalSettingResult status: 0");
  console->onReturnReadTerminalSettingResult(0, "");
  EXPECT_EQ(status(), "status: 0, tagValue: ");
  console->onReturnReadTerminalSettingResult(1, "9F1A020156");
  EXPECT_EQ(status(), "status: 1, tagValue: 9F1A020156");
}

}  // namespace
