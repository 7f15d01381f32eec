// The consoles' buttons that the simulated readers answer outside the
// plain device functions, end to end over the real controllers: the
// contactless field (power, exchanges, a FeliCa card's purse) on the EMV
// audio reader, the refusal of the PIN pad that has no field, the
// magnetic head's failure, the pad's cancel and bypass keys, and what a
// chip transaction leaves on the unified console (the display request,
// the holder's ID to verify, the batch data, a reversal). Each case is
// pressed through the console's buttons as a tester would; the readers
// with old firmware likewise (the audio reader's FeliCa sequence and its
// card that does not respond, a chosen service code; the old pad's
// terminal settings and the requests of its chip transaction). The
// controllers run their own threads and the hub's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/driver.h"
#include "platform/ui/label.h"
#include "readers/first_vendor/consoles/test_consoles.h"
#include "platform/ui/text_input.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "readers/first_vendor/consoles/console_test_data.h"
#include "readers/first_vendor/consoles/dire_ruz_console.h"
#include "readers/first_vendor/consoles/emv_device_view_controller.h"
#include "readers/first_vendor/consoles/rez_uzova_console.h"
#include "tests/readers/first_vendor/consoles/console_end_to_end_fixture.h"

namespace {

// A console over the real controller; a pad is connected from the console
// with its audio stopped first.
template <typename Console>
class ConsoleFunctionsTest : public ConsoleEndToEndTest<Console> {
 protected:
  // The PIN pad with old firmware in range, scanned and connected.
  void openWithTheOldPad() {
    this->openWithTheOldPadInRange();
    connect();
  }
  // The PIN pad in range, scanned and connected from the console.
  void openWithThePad() {
    this->openWithThePadInRange();
    connect();
  }
  void connect() {
    this->driver.tap("Stop Audio");
    this->connectTheFirstListed();
  }
};

// The chip transactions of the readers with old firmware: one asks for the
// server's reach and the holder's ID and is approved, leaving its batch
// data; one asks neither and is declined by the card after the server's
// approval, leaving a reversal.
struct OldChipTransaction {
  const char* name;
  bool asks;
  bool cardDeclines;
  const char* record;  // the head of the record's log line
};
constexpr OldChipTransaction kOldChipTransactions[] = {
    {"approved", true, false, "onReturnBatchData: "},
    {"declined by the card after the server", false, true, "onReturnReversalData: "}};

using UnifiedConsoleFunctionsTest = ConsoleFunctionsTest<EmvDevice_ViewController>;
using AudioConsoleFunctionsTest = ConsoleFunctionsTest<RezUzova_ViewController>;
using PadConsoleFunctionsTest = ConsoleFunctionsTest<DireRuz_ViewController>;

// ---- The unified console ----

TEST_F(UnifiedConsoleFunctionsTest, TheAudioReadersContactlessFieldAnswersEachButton) {
  openWithTheAudioReader();
  console->switchEnableDebugLog->setOn(false);
  auto& cards = reader->cards();
  const struct {
    const char* name;
    std::function<void()> press;
    const char* callback;  // the generic callback's line on top of the log
    std::function<bool()> reader;
  } cases[] = {
      {"power on", [&] { driver.tap("NFC On"); }, "onReturnPowerOnNfcResult",
       [&] { return cards.fieldPowered(); }},
      {"a FeliCa command",
       [&] {
         console->txtNfcData->setText(consoles::kFelicaRequestResponse);
         driver.tap("NFC Exchange");
       },
       "onReturnNfcDataResult",
       [&] {
         return cards.contactlessCommands() == std::vector<std::string>{"0A04010107019511310E"};
       }},
      {"power off", [&] { driver.tap("NFC Off"); }, "onReturnPowerOffNfcResult",
       [&] { return !cards.fieldPowered(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.press();
    const std::string line = std::string("~~~ ") + c.callback + " ~~~\n";
    ASSERT_TRUE(waitFor([&] { return log().starts_with(line); }, 5)) << status() << "\n" << log();
    EXPECT_TRUE(c.reader());
    EXPECT_EQ(console->lblError->text(), "");
  }
}

TEST_F(UnifiedConsoleFunctionsTest, ThePadWithoutAContactlessFieldRefusesItsButtonsAndStaysReady) {
  openWithThePad();
  for (const char* button : {"NFC On", "NFC Exchange", "NFC Off"}) {
    SCOPED_TRACE(button);
    console->lblGeneralData->setText("");
    driver.tap(button);
    ASSERT_TRUE(waitFor([&] { return !status().empty(); }, 5)) << "no answer: " << log();
    EXPECT_EQ(
        status(),
        "onError ErrorType_CommandNotAvailable: Command not available, please update firmware.");
  }
  // Not held by the refusals: the next button is answered.
  driver.tap("Device Info");
  ASSERT_TRUE(waitFor([&] { return status().starts_with("Success loop count: 1\n"); }, 5))
      << status();
}

TEST_F(UnifiedConsoleFunctionsTest, TheMagneticHeadsFailureShowsAsAHardwareError) {
  openWithTheAudioReader();
  driver.tap("Check Card");
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5)) << status();
  reader->cards().headFailure();
  ASSERT_TRUE(waitFor(
      [&] { return status() == consoles::localizedText("EmvDeviceCheckCardResult_HardwareError"); },
      5))
      << status();
  EXPECT_TRUE(logged("onEmvDeviceReturnCheckCardResult - result: 5"));
}

// A chip transaction with every request answered by the console: the
// reader has the phone show "processing" while it goes online; a card
// whose holder shows an ID has it verified; an approval leaves the batch
// data, a card that declines what the server approved a reversal.
TEST_F(UnifiedConsoleFunctionsTest, AChipTransactionLeavesItsRequestsAndRecordsOnTheConsole) {
  openWithTheAudioReader();
  answerEveryRequest();
  const struct {
    const char* name;
    bool verifyId;
    bool cardDeclines;
    const char* record;  // the status the record's callback shows
    const char* result;
  } cases[] = {
      {"approved", false, false, "onReturnBatchData", "EmvDeviceTransactionResult_Approved"},
      {"approved with the holder's ID", true, false, "onReturnBatchData",
       "EmvDeviceTransactionResult_Approved"},
      {"declined by the card after the server", false, true, "onReturnReversalData",
       "EmvDeviceTransactionResult_Declined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    reader->cards().setCues({.declineOnline = c.cardDeclines});
    sim::EmvTestCard card = sim::emvChipCard();
    card.verifyId = c.verifyId;
    reader->cards().insert(card);
    driver.tap("Check Card");
    ASSERT_TRUE(waitFor(
        [&] {
          return reader->cards().lastTransactionResult() != -1 && !reader->cards().inTransaction();
        },
        20))
        << status() << "\n"
        << log();
    ASSERT_TRUE(waitFor(
        [&] {
          return log().find(std::string("======== ") + c.result + " ========") != std::string::npos;
        },
        5))
        << log();
    EXPECT_TRUE(logged("onEmvDeviceRequestDisplayText: PROCESSING"));
    EXPECT_EQ(logged("[[EmvDeviceController sharedController] sendVerifyIDResult:YES];"),
              c.verifyId);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with(std::string(c.record) + ": ");
    })) << c.record;
    reader->cards().remove();
    env.runUntilIdle();
    reader->cards().insert(sim::emvChipCard());
    reader->cards().remove();
  }
}

TEST_F(UnifiedConsoleFunctionsTest, ThePadsCancelAndBypassKeysEndPhoneNumberEntry) {
  openWithThePad();
  const struct {
    const char* name;
    void (sim::EmvCardFlow::*key)();
    const char* result;
  } cases[] = {
      {"cancel", &sim::EmvCardFlow::padCancel, "resultString: EmvDevicePhoneEntryResult_Cancel"},
      {"bypass", &sim::EmvCardFlow::padBypass, "resultString: EmvDevicePhoneEntryResult_Bypass"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    driver.tap("Phone No.");
    ASSERT_TRUE(waitFor([&] { return pad->cards().takesPhoneNumber(); }, 5)) << status();
    (pad->cards().*c.key)();
    ASSERT_TRUE(waitFor([&] { return logged(c.result); }, 5)) << status();
    EXPECT_TRUE(status().starts_with("result: ")) << status();
    EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"DireRuz", "欢迎使用"}));
  }
}

// ---- The audio reader's console ----

TEST_F(AudioConsoleFunctionsTest, TheContactlessFieldShowsTheFelicaCardAndItsPurse) {
  openWithTheAudioReader();
  driver.tap("Power On NFC");
  EXPECT_EQ(status(), "Power on NFC ...");
  ASSERT_TRUE(waitFor([&] { return status().starts_with("PowerOnNfc success."); }, 5)) << status();
  EXPECT_EQ(status(), "PowerOnNfc success.\nResponse: 1201010107019511310E0120220427674EFF");
  EXPECT_TRUE(logged("IDm: 010107019511310E"));

  // The read by IDm: the purse's value in its first block.
  driver.tap("NFC Exchange");
  ASSERT_TRUE(waitFor([&] { return status().find("Success - Data: ") != std::string::npos; }, 5))
      << status();
  EXPECT_TRUE(log().starts_with("Amount: $123.40\nAmountHexVal: 00000630\n")) << log();

  driver.tap("Power Off NFC");
  ASSERT_TRUE(waitFor([&] { return status().starts_with("PowerOffNfc success.\n"); }, 5))
      << status();
  EXPECT_FALSE(reader->cards().fieldPowered());
}

// The terminal time the console sends is taken by the reader's clock; the
// reader's acknowledgement ends the wait, and the next request goes.
TEST_F(AudioConsoleFunctionsTest, TheReaderTakesTheTerminalTimeSent) {
  openWithTheAudioReader();
  driver.tap("Send Terminal Time");
  ASSERT_TRUE(waitFor([&] { return !reader->cards().lastTerminalTime().empty(); }, 5)) << status();
  EXPECT_TRUE(logged("sendTerminalTime: " + reader->cards().lastTerminalTime()));
  ASSERT_TRUE(waitFor([&] { return EmvDeviceController::existingController()->turn().waitsFor().empty(); }, 5)) << status();
  driver.tap("Get KSN");
  ASSERT_TRUE(waitFor([&] { return status().starts_with("PinKsn: "); }, 5)) << status();
}

TEST_F(AudioConsoleFunctionsTest, TheMagneticHeadsFailureIsShown) {
  openWithTheAudioReader();
  driver.tap("Check Card");
  ASSERT_TRUE(waitFor([&] { return reader->cards().waitsForCard(); }, 5)) << status();
  reader->cards().headFailure();
  ASSERT_TRUE(waitFor([&] { return status() == "CheckCardResult_MagHeadFail"; }, 5)) << status();
}

// The reader with old firmware: the same field, and its FeliCa sequence,
// which starts with the card data read in one go and then sends the nine
// commands one per answer.
TEST_F(AudioConsoleFunctionsTest, TheOldReadersFieldRunsTheFelicaSequence) {
  openWithTheOldAudioReader();
  driver.tap("Power On NFC");
  ASSERT_TRUE(waitFor([&] { return status().starts_with("PowerOnNfc success."); }, 10)) << status();
  EXPECT_EQ(status(), "PowerOnNfc success.\nResponse: 1201010107019511310E0120220427674EFF");
  driver.tap("NFC Exchange");
  ASSERT_TRUE(waitFor([&] { return log().starts_with("Amount: $123.40\n"); }, 10))
      << status() << "\n"
      << log();

  driver.tap("FeliCa Sequence");
  ASSERT_TRUE(waitFor([&] { return logged("Finished all Felica Command Sequence"); }, 60))
      << status();
  const auto sent = oldReader->cards().contactlessCommands();
  ASSERT_EQ(sent.size(), 1u + 1u + 9u) << "the read by IDm, the card data, the nine commands";
  EXPECT_EQ(sent[1], "FFFF00010F09010F090280008001");
  EXPECT_EQ(sent[2], "1406010107019511310E010F0903800080018002")
      << "the last command of the list first";
  EXPECT_EQ(sent.back(), "2206010107019511310E010F090A8000800180028003800480058006800780088009");

  driver.tap("Power Off NFC");
  ASSERT_TRUE(waitFor([&] { return status().starts_with("PowerOffNfc success.\n"); }, 10))
      << status();
}

TEST_F(AudioConsoleFunctionsTest, TheOldReadersFailedCardChecksAreShown) {
  openWithTheOldAudioReader();
  const struct {
    sim::OldAudioCardFlow::ReadFailure failure;
    const char* shown;
  } cases[] = {{sim::OldAudioCardFlow::ReadFailure::NoResponse, "CheckCardResult_NoResponse"},
               {sim::OldAudioCardFlow::ReadFailure::HeadFailure, "CheckCardResult_MagHeadFail"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    driver.tap("Check Card");
    ASSERT_TRUE(waitFor([&] { return oldReader->cards().waitsForCard(); }, 10)) << status();
    oldReader->cards().readFailure(c.failure);
    ASSERT_TRUE(waitFor([&] { return status() == c.shown; }, 10)) << status();
  }
}

TEST_F(AudioConsoleFunctionsTest, TheOldReaderSwipesACardWithTheServiceCodeChosen) {
  openWithTheOldAudioReader();
  driver.tap("Check Card");
  ASSERT_TRUE(waitFor([&] { return oldReader->cards().waitsForCard(); }, 10)) << status();
  sim::OldAudioTestCard card;
  card.serviceCode = "220";
  oldReader->cards().swipe(card);
  ASSERT_TRUE(waitFor([&] { return console->lblServiceCode->text() == "220"; }, 10))
      << console->lblServiceCode->text() << "\n"
      << status();
  EXPECT_EQ(console->lblPan->text(), "622202XXXXXXXXX0123");
}

// The old reader's chip transaction as the console answers it, the PIN
// typed in its alert: asked for the server's reach and the holder's ID, it
// has "processing" shown while online and cleared at the end, and leaves
// its batch data, or a reversal when the card declines all the same.
TEST_F(AudioConsoleFunctionsTest, TheOldReadersChipTransactionAsksAndLeavesItsRecords) {
  openWithTheOldAudioReader();
  for (const auto& c : kOldChipTransactions) {
    SCOPED_TRACE(c.name);
    lines.clear();
    auto& cards = oldReader->cards();
    const int answersBefore = oldReader->firmware().timesHeard(0x0C);
    cards.setAsksServerConnectivity(c.asks);
    cards.setAsksVerifyId(c.asks);
    cards.setDeclineOnline(c.cardDeclines);
    sim::OldAudioTestCard card;
    card.chip = true;
    cards.insert(card);
    driver.tap("Check Card");
    ASSERT_TRUE(waitFor([&] { return shownAlert() != nullptr; }, 20)) << status();
    shownAlert()->textFieldAtIndex(0)->setText("2468");
    driver.alert(consoles::localizedText("AlertBtnOk_PinEntry"));
    ASSERT_TRUE(waitFor([&] { return logged("onRequestClearDisplay"); }, 30)) << status();
    EXPECT_EQ(logged("[[RezUzovaController sharedController] sendVerifyIDResult:YES];"), c.asks);
    EXPECT_EQ(oldReader->firmware().timesHeard(0x0C) > answersBefore, c.asks)
        << "the console's word on the server's reach";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("onRequestDisplayText: ");
    }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with(c.record);
    })) << c.record;
    for (const auto& alert : ui::AlertView::visibleAlerts())
      alert->dismissWithClickedButtonIndex(0, false);
    cards.remove();
    env.advance(2);
    env.runUntilIdle();
  }
}

// ---- The PIN pad's console ----

TEST_F(PadConsoleFunctionsTest, TheOldPadReadsAndUpdatesItsSettingsByTag) {
  openWithTheOldPad();
  const struct {
    const char* name;
    std::function<void()> press;
    const char* shown;
  } cases[] = {
      {"one tag",
       [&] {
         console->txtReadTerminalSetting->setText("9F1A");
         driver.tap("Read Setting");
       },
       "tagValue: 9F1A020156"},
      {"two tags, one the pad lacks",
       [&] {
         console->txtReadTerminalSetting->setText("DF7F9F35");
         driver.tap("Read Setting");
       },
       "tagValue: 9F350122"},
      {"an update",
       [&] {
         console->txtTerminalSettingTLV->setText("9F1A020840");
         driver.tap("Update Setting");
       },
       "UpdateTerminalSetting status: "},
      {"the updated value read",
       [&] {
         console->txtReadTerminalSetting->setText("9F1A");
         driver.tap("Read Setting");
       },
       "tagValue: 9F1A020840"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console->lblGeneralData->setText("");
    c.press();
    ASSERT_TRUE(waitFor([&] { return status().find(c.shown) != std::string::npos; }, 10))
        << status();
  }
  EXPECT_EQ(oldPad->firmware().terminalSettings().at("9F1A"), "0840");
}

TEST_F(PadConsoleFunctionsTest, TheOldPadsFailedCardChecksAreShown) {
  openWithTheOldPad();
  const struct {
    sim::OldPadFirmware::ReadFailure failure;
    const char* logged;
  } cases[] = {
      {sim::OldPadFirmware::ReadFailure::NoResponse, "onDireRuzReturnCheckCardResult - result: 6"},
      {sim::OldPadFirmware::ReadFailure::HeadFailure,
       "onDireRuzReturnCheckCardResult - result: 5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    lines.clear();
    driver.tap("Check Card");
    ASSERT_TRUE(waitFor(
        [&] { return logged("[[DireRuzController sharedController] checkCard:data];"); }, 5))
        << status();
    env.advance(1);
    env.runUntilIdle();
    oldPad->firmware().readFailure(c.failure);
    ASSERT_TRUE(waitFor([&] { return logged(c.logged); }, 10)) << status();
    EXPECT_EQ(status(), consoles::localizedText("DireRuzCheckCardResult_HardwareError"));
  }
}

// The old pad's chip transaction as the console answers it: the pad asks
// whether the server can be reached and has the holder's ID verified, shows
// "processing" on the phone while online and clears it at the end; an
// approval leaves batch data, a card that declines all the same a reversal.
TEST_F(PadConsoleFunctionsTest, TheOldPadsChipTransactionAsksAndLeavesItsRecords) {
  openWithTheOldPad();
  for (const auto& c : kOldChipTransactions) {
    SCOPED_TRACE(c.name);
    lines.clear();
    oldPad->firmware().setAsksServerConnectivity(c.asks);
    oldPad->firmware().setAsksVerifyId(c.asks);
    oldPad->firmware().setDeclineOnline(c.cardDeclines);
    oldPad->firmware().insertCard();
    driver.tap("Start EMV");
    ASSERT_TRUE(waitFor([&] { return logged("onDireRuzRequestClearDisplay"); }, 30)) << status();
    EXPECT_EQ(logged("sendServerConnectivity:YES"), c.asks);
    EXPECT_EQ(logged("[[DireRuzController sharedController] sendVerifyIDResult:YES];"), c.asks);
    EXPECT_TRUE(logged("onDireRuzRequestDisplayText: Processing ..."))
        << ::testing::PrintToString(lines);
    ASSERT_TRUE(waitFor(
        [&] {
          return std::any_of(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.starts_with(c.record); });
        },
        10))
        << c.record;
  }
}

TEST_F(PadConsoleFunctionsTest, TheCancelAndBypassKeysEndEachEntryOfThePad) {
  openWithThePad();
  const auto askForAPhoneNumber = [&] { driver.tap("Get Phone"); };
  const auto takesAPhoneNumber = [&] { return pad->cards().takesPhoneNumber(); };
  // A swiped card whose service code asks for a PIN: the console starts
  // PIN entry.
  const auto swipeACardThatAsksForItsPin = [&] {
    driver.tap("Check Card");
    ASSERT_TRUE(waitFor([&] { return pad->cards().waitsForCard(); }, 5)) << status();
    sim::EmvTestCard card = sim::emvStripeCard();
    card.serviceCode = "220";
    pad->cards().swipe(card);
  };
  const auto takesAPin = [&] { return pad->cards().takesPin(); };
  const struct {
    const char* name;
    std::function<void()> start;
    std::function<bool()> takes;
    void (sim::EmvCardFlow::*key)();
    const char* answer;  // in the console's log lines or on its screen
  } cases[] = {
      {"phone number, cancel", askForAPhoneNumber, takesAPhoneNumber, &sim::EmvCardFlow::padCancel,
       "resultString: DireRuzPhoneEntryResult_Cancel"},
      {"phone number, bypass", askForAPhoneNumber, takesAPhoneNumber, &sim::EmvCardFlow::padBypass,
       "resultString: DireRuzPhoneEntryResult_Bypass"},
      {"a swiped card's PIN, bypass", swipeACardThatAsksForItsPin, takesAPin,
       &sim::EmvCardFlow::padBypass, "DireRuzPinEntryResult_ByPass"},
      {"a swiped card's PIN, cancel", swipeACardThatAsksForItsPin, takesAPin,
       &sim::EmvCardFlow::padCancel, "DireRuzPinEntryResult_Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.start();
    ASSERT_TRUE(waitFor(c.takes, 5)) << status();
    (pad->cards().*c.key)();
    ASSERT_TRUE(
        waitFor([&] { return logged(c.answer) || log().find(c.answer) != std::string::npos; }, 5))
        << status() << "\n"
        << log();
    EXPECT_EQ(pad->cards().display(), (std::vector<std::string>{"DireRuz", "欢迎使用"}));
  }
}

TEST_F(PadConsoleFunctionsTest, TheMagneticHeadsFailureShowsAsAHardwareError) {
  openWithThePad();
  driver.tap("Check Card");
  ASSERT_TRUE(waitFor([&] { return pad->cards().waitsForCard(); }, 5)) << status();
  pad->cards().headFailure();
  ASSERT_TRUE(waitFor(
      [&] { return status() == consoles::localizedText("DireRuzCheckCardResult_HardwareError"); },
      5))
      << status();
}

}  // namespace
