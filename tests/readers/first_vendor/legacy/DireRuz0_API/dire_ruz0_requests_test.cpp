// Which request may go, decided in the core's check before sending, against
// the simulated pad in virtual time: a second request while the pad answers
// a first is refused by name and never reaches the pad, the print's receipt
// steps go on, a request with no pad connected fails by name, and the
// register holds the exchange from the request until its answer is handed
// on, the link's going included.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/foundation/work_in_progress.h"
#include "tests/readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_fixture.h"

namespace {

using Firmware = sim::OldPadFirmware;

constexpr const char* kHeldAs = "the PIN pad's controller waits for its pad's answer";

class DireRuz0RequestsTest : public DireRuz0Test {
 protected:
  void SetUp() override {
    DireRuz0Test::SetUp();
    connectPad();
  }
  static bool held() {
    const std::vector<std::string> work = platform::WorkInProgress::underWay();
    return std::find(work.begin(), work.end(), kHeldAs) != work.end();
  }
  // Runs until `done`, answering each receipt the pad asks for at once,
  // as the PIN pad's console does.
  bool printUntil(const std::function<bool()>& done) {
    std::size_t answered = 0;
    return waitFor([&] {
      const Calls calls = delegate->calls();
      const auto asked = static_cast<std::size_t>(
          std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("printerData", 0) == 0; }));
      for (; answered < asked; ++answered) core->sendPrinterData(Bytes(10, static_cast<std::uint8_t>(0x41 + answered)));
      return done();
    });
  }
};

TEST_F(DireRuz0RequestsTest, ASecondRequestWhileThePadAnswersAFirstIsRefusedNamingBoth) {
  const struct {
    const char* name;
    std::function<void(DireRuz0Controller&)> first;
    std::function<void(DireRuz0Controller&)> second;
    std::uint8_t refusedCmd;
    const char* refusal;
    const char* firstAnswered;  // the delegate's call that ends the first
    std::size_t firstOfTheSameKind = 0;  // the first's frames of the refused one's ID
  } cases[] = {
      {"print, then the device information", [](auto& c) { c.startPrinting(2, 10, 60); },
       [](auto& c) { c.getDeviceInfo(); }, 0x08,
       "error 52 Device Info is refused: Print waits for the pad to print",
       "printerEnd"},
      {"device information, then print", [](auto& c) { c.getDeviceInfo(); },
       [](auto& c) { c.startPrinting(2, 10, 60); }, 0x52,
       "error 52 Print is refused: Device Info waits for the pad's "
       "answer",
       "deviceInfo"},
      {"device information twice", [](auto& c) { c.getDeviceInfo(); }, [](auto& c) { c.getDeviceInfo(); }, 0x08,
       "error 52 Device Info is refused: Device Info waits for the "
       "pad's answer",
       "deviceInfo", 1},
      {"a terminal setting, then a phone number", [](auto& c) { c.readTerminalSetting("9F1A"); },
       [](auto& c) { c.startGetPhoneNumber(); }, 0x72,
       "error 52 Get Phone is refused: Read Setting waits for the "
       "pad's answer",
       "readSetting 175 9F1A020156"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate->clear();
    const std::size_t heardBefore = pad->firmware().heardData(c.refusedCmd).size();
    c.first(*core);
    // Taken and held before anything has left.
    EXPECT_TRUE(held());
    c.second(*core);
    ASSERT_TRUE(printUntil([&] { return contains(delegate->calls(), c.firstAnswered); })) << testing::PrintToString(
        delegate->calls());
    const Calls calls = settle(1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), c.refusal), 1) << testing::PrintToString(calls);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("error", 0) == 0; }),
              1)
        << testing::PrintToString(calls);
    EXPECT_EQ(pad->firmware().heardData(c.refusedCmd).size(), heardBefore + c.firstOfTheSameKind)
        << "the refused request never reached the pad";
    EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
    EXPECT_FALSE(held());
  }
}

// The print's whole exchange is one: the receipts the pad asks for go while
// it prints, and the register holds the print until its end is handed on.
TEST_F(DireRuz0RequestsTest, ThePrintIsHeldFromItsRequestToItsEnd) {
  core->startPrinting(2, 10, 60);
  bool heldThroughout = true;
  ASSERT_TRUE(printUntil([&] {
    const bool ended = contains(delegate->calls(), "printerEnd");
    if (!ended) heldThroughout = heldThroughout && held();
    return ended;
  }));
  EXPECT_TRUE(heldThroughout);
  EXPECT_EQ(settle(), (Calls{"printerData 1 NO", "printer 172", "printerData 2 NO", "printer 172", "printerEnd"}));
  EXPECT_FALSE(held());
  EXPECT_EQ(pad->firmware().printedReceipts(), (std::vector<Bytes>{Bytes(10, 0x41), Bytes(10, 0x42)}));
}

// The pad gone: a request under way ends with the link, by name, and a request made
// then fails by name at once, leaving nothing waiting.
TEST_F(DireRuz0RequestsTest, WithThePadGoneTheWaitEndsAndARequestFailsByName) {
  Firmware::Faults silent;
  silent.silent = true;
  pad->firmware().setFaults(silent);
  core->getDeviceInfo();
  EXPECT_TRUE(held());
  pad->disconnect();
  ASSERT_TRUE(waitFor([&] { return contains(delegate->calls(), "disconnected"); }));
  EXPECT_EQ(settle(), (Calls{"error 53 Device Info fails: the PIN pad "
                             "went away",
                             "disconnected"}));
  EXPECT_FALSE(held());
  delegate->clear();
  core->startPrinting(2, 10, 60);
  EXPECT_FALSE(held());
  EXPECT_EQ(settle(), (Calls{"error 53 Print fails: no PIN pad is "
                             "connected"}));
  EXPECT_NE(core->getDireRuzControllerState(), DireRuz0Controller::kStatePrinting);
}

// A request whose arguments are refused leaves the core as it was: the next
// goes.
TEST_F(DireRuz0RequestsTest, ARequestRefusedForItsArgumentsLeavesNothingWaiting) {
  core->readTerminalSetting("");
  EXPECT_FALSE(held());
  core->getDeviceInfo();
  EXPECT_EQ(callsAfter(2),
            (Calls{"error 47 ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.", "deviceInfo"}));
}

// Every wait ends: the terminal time is done once the pad acknowledges it
// (its only answer); unacknowledged, the core's time-out ends it by name.
// After each, the next request is taken and answered.
TEST_F(DireRuz0RequestsTest, SendTimeEndsWithItsAcknowledgementOrTheTimeOut) {
  const struct {
    const char* name;
    bool silent;
    Calls ending;  // what the delegate is told before the next request
  } cases[] = {
      {"acknowledged", false, {}},
      {"unanswered", true,
       {"error 54 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond: Send Time fails: the pad did not answer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate->clear();
    Firmware::Faults faults;
    faults.silent = c.silent;
    pad->firmware().setFaults(faults);
    const std::size_t heardBefore = pad->firmware().heardData(0x80).size();
    core->sendTerminalTime("231231235959");
    EXPECT_TRUE(held());
    ASSERT_TRUE(waitFor([&] { return !held(); }, 20)) << "the core still waits for Send Time";
    EXPECT_GT(pad->firmware().heardData(0x80).size(), heardBefore);
    EXPECT_EQ(settle(), c.ending);
    EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
    EXPECT_EQ(core->waitingRequest(), "");
    pad->firmware().setFaults({});
    core->getDeviceInfo();
    Calls expected = c.ending;
    expected.push_back("deviceInfo");
    EXPECT_EQ(callsAfter(expected.size()), expected);
  }
}

// A frame that cannot be written while the link is up (a server answer too
// long for the frame's length field) ends its request at once, by name,
// with nothing sent and nothing waiting; the next request goes.
TEST_F(DireRuz0RequestsTest, AFrameThatCannotGoOutEndsItsRequestAtOnce) {
  const std::size_t heardBefore = pad->firmware().heardCommands().size();
  core->sendOnlineProcessResult(std::string(2 * 0x10000, '0'));
  EXPECT_EQ(settle(), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError: Send Server TLV fails: its frame could "
                             "not be sent"}));
  EXPECT_EQ(pad->firmware().heardCommands().size(), heardBefore);
  EXPECT_EQ(core->getDireRuzControllerState(), DireRuz0Controller::kStateIdle);
  EXPECT_FALSE(held());
  core->getDeviceInfo();
  EXPECT_EQ(callsAfter(2).back(), "deviceInfo");
  EXPECT_EQ(delegate->calls().size(), 2u);
}

}  // namespace
