// The unified console's transaction flow: the EMV start dictionary by the
// controls, the terminal time around the new year, and the reader's
// requests and results during the flow.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/date_format.h"
#include "readers/first_vendor/consoles/console_platform.h"
#include "tests/readers/first_vendor/consoles/emv_device_console_fixture.h"

namespace {

using consoles::localizedText;

// Drives the console's transaction flow from both ends. A test either taps a button and reads what
// reached the controller through newCalls(), or uses play() to deliver a delegate callback as the
// reader would and then checks the status text, the log and the recorded callback name. newCalls()
// also serves as a mark: called before an action, it discards the earlier calls, so that the next
// one returns those of the action alone. SetUp lets the base fixture open the console first, since
// the time-out labels it then fills belong to that console.
class EmvDeviceConsoleFlowTest : public EmvDeviceConsoleTest {
 protected:
  void SetUp() override {
    EmvDeviceConsoleTest::SetUp();
    // Six different time-outs, so that their order shows.
    for (int k = 0; k < 6; ++k) find<ui::Label>("#" + std::to_string(5010 + k))->setText(std::to_string(11 + k));
  }
  // The clock moved on to `when` in Shanghai ("yyyy-MM-dd HH:mm:ss").
  void setClock(const std::string& when) {
    // The clock is moved by a difference, not set: the wanted instant less env.now(). A date that
    // does not parse fails the ASSERT, which leaves only this helper; the calling test goes on
    // with the clock where it was.
    auto instant = platform::parseDate(when, "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai");
    ASSERT_TRUE(instant) << when;
    env.advance(*instant - env.now());
  }
};

// Every switch off: the mode, the six time-outs in their order, the option.
constexpr const char* kBase =
    R"({"checkCardMode":0,"checkCardTimeout":11,"setAmountTimeout":12,"selectApplicationTimeout":13,)"
    R"("onlineProcessTimeout":16,"pinEntryTimeout":15,"finalConfirmTimeout":14,"emvOption":)";

// The dictionary is compared as text, so the order of its keys counts as much as the values. The
// labels 5010 to 5015 hold 11 to 16, but the dictionary lists onlineProcessTimeout (16, label
// 5015) ahead of pinEntryTimeout (15) and finalConfirmTimeout (14); two readers swapped by mistake
// would change the text.
TEST_F(EmvDeviceConsoleFlowTest, TheEmvStartDictionaryFollowsTheControlsInItsOrder) {
  using C = EmvDevice_ViewController;
  struct Case {
    const char* name;
    // Pointers to members, so that the table can name the switches and the loop applies them to
    // the console with ->*.
    std::vector<std::shared_ptr<ui::Switch> C::*> switchesOn;
    // The option index becomes emvOption, and no segment gives 0. The format index decides what
    // the order switch adds: 1 gives orderID and a random number, 0 a longer random number alone,
    // 2 nothing. The type shows up only when its own switch is on, so most cases carry 3 without a
    // trace in the text.
    int option, formatID, type;
    std::string dict;
  } cases[] = {
      {"every switch off", {}, 0, 1, 3, std::string(kBase) + "0}"},
      {"forced online", {}, 1, 1, 3, std::string(kBase) + "1}"},
      {"another option", {}, ui::SegmentedControl::kNoSegment, 1, 3, std::string(kBase) + "0}"},
      {"terminal time", {&C::switchIsStartEmvWithTerminalTime}, 0, 1, 3,
       std::string(kBase) + R"(0,"terminalTime":"241231230000"})"},
      {"order ID at format 1", {&C::switchIsCheckCardAndStartEmvWithOrderID}, 0, 1, 3,
       std::string(kBase) + R"(0,"orderID":"30303030303030303030303030303030","randomNumber":"000782"})"},
      {"random number alone at format 0", {&C::switchIsCheckCardAndStartEmvWithOrderID}, 0, 0, 3,
       std::string(kBase) + R"(0,"randomNumber":"0102030405060708"})"},
      {"neither at format 2", {&C::switchIsCheckCardAndStartEmvWithOrderID}, 0, 2, 3, std::string(kBase) + "0}"},
      {"transaction type", {&C::switchIsStartEmvWithTransactionType}, 0, 1, 3,
       std::string(kBase) + R"(0,"transactionType":3})"},
      {"all of them",
       {&C::switchIsStartEmvWithTerminalTime, &C::switchIsCheckCardAndStartEmvWithOrderID,
        &C::switchIsStartEmvWithTransactionType},
       1, 1, 6,
       std::string(kBase) +
           R"(1,"terminalTime":"241231230000","orderID":"30303030303030303030303030303030","randomNumber":"000782","transactionType":6})"},
  };
  // 2024-12-31 falls in the first week of 2025: the week-based year would say 25.
  setClock("2024-12-31 23:00:00");
  // The cases share one console and one clock. All three switches go off before a case turns its
  // own on; otherwise the terminal time of the fourth case would still be in the dictionary of the
  // fifth.
  for (const auto& c : cases) {
    for (auto toggle : {&C::switchIsStartEmvWithTerminalTime, &C::switchIsCheckCardAndStartEmvWithOrderID,
                        &C::switchIsStartEmvWithTransactionType})
      ((*console).*toggle)->setOn(false);
    for (auto toggle : c.switchesOn) ((*console).*toggle)->setOn(true);
    console->segmentedControlStartEmvOption->setSelectedSegmentIndex(c.option);
    console->segmentedControlFormatID->setSelectedSegmentIndex(c.formatID);
    find<ui::SegmentedControl>("#10000")->setSelectedSegmentIndex(c.type);
    // Drops the calls made so far; in the first case those include the delegate and audio calls
    // from opening the console.
    newCalls();
    driver.tap("Start EMV");
    EXPECT_EQ(newCalls(), (Calls{"startEmvWithData " + c.dict})) << c.name;
    EXPECT_TRUE(logged("[[EmvDeviceController sharedController] startEmv:[NSDictionary dictionaryWithDictionary: " +
                       c.dict))
        << c.name;
  }
}

// Plants the remains of an earlier transaction first (an error text, a running loop, a recorded
// request, an open picker), so that the checks after the tap see a change and not just defaults.
TEST_F(EmvDeviceConsoleFlowTest, StartingTheEmvFlowClearsTheRequestAndShowsProcessing) {
  console->lblError->setText("an old error");
  console->isLoopGetDeviceInfo = true;
  console->currentCallbackName = "onEmvDeviceRequestFinalConfirm";
  console->pickerDataSourceArray = {"VISA"};
  console->showPickerView();
  driver.tap("Start EMV");
  EXPECT_TRUE(logged("btnAction_startEmv"));
  EXPECT_EQ(console->lblError->text(), "");
  EXPECT_FALSE(console->isLoopGetDeviceInfo);
  EXPECT_TRUE(console->currentCallbackName.empty());
  EXPECT_TRUE(console->view()->viewWithTag(EmvDevice_ViewController::kTagPickerPanel)->isHidden());
  EXPECT_EQ(status(), localizedText("Processing"));
  // The link has to begin the new transaction with no retry counted and no result marked as sent.
  EXPECT_EQ(console->simulatorServerLink()->numberOfOnlineProcessRetry(), 0);
  EXPECT_FALSE(console->simulatorServerLink()->isAlreadySentOnlineProcessResult());
}

TEST_F(EmvDeviceConsoleFlowTest, EachRequestShowsItsTextAndIsRecordedForTheDispatcher) {
  using D = EmvDeviceControllerDelegate;
  struct Case {
    Callback callback;
    // A lambda for each request, because the delegate methods differ in their arguments: a list, a
    // TLV string or nothing.
    std::function<void(D&)> request;
    const char* name;
    // The text key is not the callback's name: onEmvDeviceRequestSetAmount is shown by the text
    // under onRequestSetAmount. The recorded name and the log keep the long form, so the table
    // holds both.
    const char* textKey;
  } cases[] = {
      {Callback::onEmvDeviceRequestSetAmount, [](D& d) { d.onEmvDeviceRequestSetAmount(); }, "onEmvDeviceRequestSetAmount",
       "onRequestSetAmount"},
      {Callback::onEmvDeviceRequestSelectApplication,
       [](D& d) { d.onEmvDeviceRequestSelectApplication(platform::Value::array({"VISA"})); },
       "onEmvDeviceRequestSelectApplication", "onRequestSelectApplication"},
      {Callback::onEmvDeviceRequestPinEntry, [](D& d) { d.onEmvDeviceRequestPinEntry(); }, "onEmvDeviceRequestPinEntry",
       "onRequestPinEntry"},
      {Callback::onEmvDeviceRequestFinalConfirm, [](D& d) { d.onEmvDeviceRequestFinalConfirm(); },
       "onEmvDeviceRequestFinalConfirm", "onRequestFinalConfirm"},
      {Callback::onEmvDeviceRequestOnlineProcess, [](D& d) { d.onEmvDeviceRequestOnlineProcess("9F0206000000012345"); },
       "onEmvDeviceRequestOnlineProcess", "onRequestOnlineProcess"},
  };
  console->switchIsNotSendOnlineProcessResult->setOn(true);
  for (const auto& c : cases) {
    play(c.callback, c.request);
    // An alert left open by one request would still be on screen when the next one arrives.
    closeAlerts();
    EXPECT_EQ(console->currentCallbackName, c.name);
    EXPECT_EQ(status(), localizedText(c.textKey)) << c.name;
    EXPECT_TRUE(logged(std::string("handleUserInput - ") + c.name));
  }
  // The list came with the second request and is still there after the three that follow, so
  // requests without a list must leave it alone.
  EXPECT_EQ(console->tempCallbackArrayData, platform::Value::array({"VISA"}));
  EXPECT_EQ(console->tempCallbackStringData, "9F0206000000012345");
  EXPECT_TRUE(logged(R"(onEmvDeviceRequestSelectApplication - applicationArray: ["VISA"])"));
  EXPECT_TRUE(logged("onEmvDeviceRequestOnlineProcess - tlv: 9F0206000000012345"));
}

TEST_F(EmvDeviceConsoleFlowTest, WithTheApduExchangeSwitchTheOnlineRequestGoesOnlyToTheExchange) {
  // Both switches are on, so the checks below also settle which goes first: the exchange takes the
  // request and the simulator link gets no TLV.
  console->switchIsEmvWithVovodExApdu->setOn(true);
  console->switchIsConnectToSimulatorServer->setOn(true);
  // The fake's answer to decoding, matching the request below: 8A023030 is tag 8A, length 02,
  // value 3030.
  fake->decodedTlv = {{"8A", "3030"}};
  newCalls();
  play(Callback::onEmvDeviceRequestOnlineProcess, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceRequestOnlineProcess("8A023030"); });
  // The exchange of the controls as they stand (the option titles, an
  // empty APDU field); its answer approves.
  EXPECT_EQ(newCalls(), Calls{"vovodExchangeApdu 101BFF000000"});
  // The same request does set the name when the exchange switch is off, as the test of the
  // recorded requests shows.
  EXPECT_TRUE(console->currentCallbackName.empty()) << "not recorded";
  EXPECT_TRUE(console->simulatorServerLink()->tempOnlineProcessTlv().empty());
  EXPECT_NE(log().find(" Tag 8A: 3030\n"), std::string::npos) << "the request still decoded on screen";
}

TEST_F(EmvDeviceConsoleFlowTest, ConnectivityAndIdentityAreAnsweredYesAtOnce) {
  // A known text on the status label, so that the check below can tell that neither request wrote
  // to it.
  console->setGeneralText("before");
  newCalls();
  play(Callback::onEmvDeviceRequestCheckServerConnectivity,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceRequestCheckServerConnectivity(); });
  // The TLV is empty here, and the answer is still YES.
  play(Callback::onEmvDeviceRequestVerifyID, [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceRequestVerifyID(""); });
  EXPECT_EQ(newCalls(), (Calls{"sendServerConnectivity YES", "sendVerifyIDResult YES"}));
  EXPECT_EQ(status(), "before");
  EXPECT_TRUE(logged("onEmvDeviceRequestCheckServerConnectivity"));
  EXPECT_TRUE(logged("onEmvDeviceRequestVerifyID - tlv: "));
  EXPECT_TRUE(logged("[[EmvDeviceController sharedController] sendVerifyIDResult:YES];"));
}

// The status text shows the bare result number whatever the debug switch says, while the name goes
// only to the on-screen log and only with the switch on. Result 8 has no name, so its entry starts
// with an empty line: "\nEPB: 0A1B\nKSN: FFFF01\n".
TEST_F(EmvDeviceConsoleFlowTest, APinResultClosesTheAlertAndIsNamedInTheLog) {
  struct Case {
    int result;
    const char* name;
    bool debug;
  } cases[] = {{0, "EmvDevicePinEntryResult_PinEntered", true},
               {4, "EmvDevicePinEntryResult_ByPass", true},
               {7, "EmvDevicePinEntryResult_IncorrectPin", true},
               {8, "", true},
               {1, "EmvDevicePinEntryResult_Cancel", false}};
  for (const auto& c : cases) {
    console->switchEnableDebugLog->setOn(c.debug);
    // An entry already in the log shows where the new one goes: on top, with "older" below it.
    console->txtDebugMessage->setText("older\n");
    // Without an open alert, the check for none after the result would prove nothing.
    console->popUpAlertView_PinEntry();
    play(Callback::onEmvDeviceReturnPinEntryResult,
         [&](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnPinEntryResult(c.result, "0A1B", "FFFF01"); });
    EXPECT_EQ(topAlert(), nullptr) << c.result;
    EXPECT_EQ(status(), "onReturnPinEntryResult result:" + std::to_string(c.result) + "\nEPB: 0A1B\nKSN: FFFF01");
    EXPECT_EQ(log(), c.debug ? std::string(c.name) + "\nEPB: 0A1B\nKSN: FFFF01\nolder\n" : "older\n") << c.result;
    EXPECT_TRUE(logged("onEmvDeviceReturnPinEntryResult - result: " + std::to_string(c.result) +
                       ", epb: 0A1B, ksn: FFFF01"));
  }
}

TEST_F(EmvDeviceConsoleFlowTest, ThePinAndOnlineButtonsCallTheController) {
  newCalls();
  driver.tap("Start PIN Entry");
  EXPECT_EQ(status(), "startPinEntry");
  driver.tap("Cancel PIN Entry");
  EXPECT_EQ(status(), "cancelPinEntry");
  driver.tap("Send Server TLV");
  driver.tap("Send Terminal Time");
  // Four taps but three calls: "Send Terminal Time" adds none. The order of the list is the order
  // of the taps.
  EXPECT_EQ(newCalls(), (Calls{"startPinEntry", "cancelPinEntry", "sendOnlineProcessResult AABBCC"}));
}

TEST_F(EmvDeviceConsoleFlowTest, AmountsTypedOnTheReaderAreShown) {
  play(Callback::onEmvDeviceReturnAmountConfirmResult,
       [](EmvDeviceControllerDelegate& d) { d.onEmvDeviceReturnAmountConfirmResult(true); });
  EXPECT_EQ(status(), "onReturnAmountConfirmResult");
  EXPECT_TRUE(logged("onEmvDeviceReturnAmountConfirmResult - isConfirmed: 1"));
  play(Callback::onEmvDeviceReturnAmountDict, [](EmvDeviceControllerDelegate& d) {
    // The cashback is empty on purpose: the log line must keep the key with its empty value, and
    // the keys in the order given here.
    d.onEmvDeviceReturnAmount(platform::Value{{"amount", "8.00"}, {"currencyCode", "156"}, {"cashback", ""}});
  });
  EXPECT_EQ(status(), "onEmvDeviceReturnAmount");
  EXPECT_TRUE(logged(R"(onEmvDeviceReturnAmount - data: {"amount":"8.00","currencyCode":"156","cashback":""})"));
}

}  // namespace
