// A reader maker's tester presses two buttons quickly on each console, with
// the host waiting for nothing (an idle limit of 0): every request is
// answered, or refused by its name with the request that waits named too.
// None is lost without a word, the one that waits is never the one
// refused, and a console's loop keeps its own request. Then the reader
// pulled while the unified console's amount alert is up: the alert closes
// and the transaction ends with an error that says no reader is there.
// The host runs on the real clock; no payment server is needed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/tools/orin/host_reader_test_support.h"

namespace {

using host_reader_test::occurrences;
using host_reader_test::outputOf;
using ReaderButtonPairsHostTest = host_reader_test::ServerlessHostTest;

const std::string kUnified = "reader plug emv\nconsole emv\nwait until \"Device plugged\" 20\n";
const std::string kAudio = "reader plug emv\nconsole audio\nwait until \"Device plugged\" 20\n";
// With --idle-limit 0 the host goes on at once: the lead-in waits for the
// scan to find the pad before it connects, as a tester does.
const std::string kPad = "reader pad on\nconsole pinpad\ntap \"Scan BTv4\"\nwait idle 20\ntap \"Connect 1\"\n"
                         "wait until \"onBTv4Connected\" 20\n";

struct Pair {
  const char* name;
  std::string before;   // brings the console to where the pair is tapped
  const char* first;    // the first button
  const char* firstAnswer;  // what the screen shows when it is answered
  const char* gap;      // between the two taps ("" or "wait 0.3\n")
  const char* second;
  const char* secondAnswer;
  // A console shows one answer at a time: an answer replaced before the
  // screen is printed is found by its console line, beyond the lines of
  // the same request asked before the pair.
  const char* firstLogged = nullptr;
  const char* secondLogged = nullptr;
};

TEST_F(ReaderButtonPairsHostTest, EachRequestOfAPairIsAnsweredOrRefusedByName) {
  const char* kUnifiedInfo = "callbackName: onReturnDeviceInfo ";
  const char* kUnifiedKsn = "callbackName: onReturnKsn ";
  const Pair pairs[] = {
      {"unified, behind Init", kUnified, "Device Info", "FW Ver: 3.40", "", "Get KSN", "onEmvDeviceReturnKsn",
       kUnifiedInfo, kUnifiedKsn},
      {"unified, reader known, 0.3 s apart", kUnified + "tap \"Device Info\"\nwait until \"FW Ver\" 20\n", "Get KSN",
       "onEmvDeviceReturnKsn", "wait 0.3\n", "Device Info", "FW Ver: 3.40", kUnifiedKsn, kUnifiedInfo},
      {"unified, at once", kUnified + "tap \"Device Info\"\nwait until \"FW Ver\" 20\n", "Get KSN",
       "onEmvDeviceReturnKsn", "", "Device Info", "FW Ver: 3.40", kUnifiedKsn, kUnifiedInfo},
      {"audio, at once", kAudio, "Get KSN", "PinKsn: ", "", "Get Device Info", "FW Ver: 3.40",
       "onReturnKsn - ", "onReturnDeviceInfo - deviceInfo"},
      {"audio, 0.3 s apart", kAudio, "Get KSN", "PinKsn: ", "wait 0.3\n", "Get Device Info", "FW Ver: 3.40",
       "onReturnKsn - ", "onReturnDeviceInfo - deviceInfo"},
      {"audio, reader known", kAudio + "tap \"Get Device Info\"\nwait until \"FW Ver\" 20\n", "Get KSN",
       "PinKsn: ", "", "Get Device Info", "Success loop count: 2", "onReturnKsn - ", nullptr},
      {"PIN pad, right after connecting", kPad, "Start EMV", "onRequestInsertCard", "", "Device Info", "BootL.",
       "onDireRuzRequestInsertCard", "onDireRuzReturnDeviceInfo"},
      {"PIN pad, 0.3 s apart", kPad, "Device Info", "BootL.", "wait 0.3\n", "Check Card", "Please swipe or insert a card",
       "onDireRuzReturnDeviceInfo", "onDireRuzWaitingForCard"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    std::string out;
    const std::string log =
        runLogged(p.before + "tap \"" + p.first + "\"\n" + p.gap + "tap \"" + p.second + "\"\nwait idle 20\nquit\n", out)
            .log;
    const std::string first = p.first, second = p.second;
    EXPECT_EQ(out.find("refused \"" + first + "\""), std::string::npos) << "the first waits its turn\n" << out;
    // The pair's taps are the last of their names.
    const std::size_t secondTapped = out.rfind("> tap " + second + "\n");
    ASSERT_NE(secondTapped, std::string::npos) << out;
    const std::size_t firstTapped = out.rfind("> tap " + first + "\n", secondTapped);
    ASSERT_NE(firstTapped, std::string::npos) << out;
    // Answered in the log: more answers of its kind than the lead-in asked.
    const auto answeredInLog = [&](const char* line, const std::string& request) {
      return line && occurrences(log, line) > occurrences(p.before, "tap \"" + request + "\"");
    };
    const bool firstAnswered =
        out.find(p.firstAnswer, firstTapped) != std::string::npos || answeredInLog(p.firstLogged, first);
    EXPECT_TRUE(firstAnswered) << "the first is answered\n" << out << log;
    const std::string afterSecond = out.substr(secondTapped);
    // Refused naming both: the first waits for the reader's answer, or
    // for the reader to answer Init before it goes (which of the two
    // depends on how far the first got when the second was tapped).
    const std::string refusal = "error: the reader's controller refused \"" + second + "\": " + second +
                                " is refused: " + first + " waits for the reader";
    const bool refused = out.find(refusal + "'s answer") != std::string::npos ||
                         out.find(refusal + " to answer Init") != std::string::npos;
    const bool answered =
        afterSecond.find(p.secondAnswer) != std::string::npos || answeredInLog(p.secondLogged, second);
    EXPECT_TRUE(refused != answered) << "the second is answered or refused by name, once\n" << out;
  }
}

// Print paired with every other button that asks the reader something, on
// the unified console over the EMV audio reader and on the PIN pad's
// console over the pad with current and with old firmware, the reader
// known, each pair tapped at once: Print first, and (on the readers with
// current firmware) Print second. Each request is answered, or refused by
// name naming what waits: a button tapped during a print names Print, and
// a Print tapped during another request is the one refused. Every print
// that starts ends with its outcome (the readers with current firmware
// have no printer and say so; the old pad prints). One host per console
// and reader runs every pair; a request that leaves the reader waiting (for
// a card, a PIN or a phone number keyed) is ended by taking the reader
// away and bringing it back known. Left out: the buttons that ask the
// reader nothing (those of the screen and of the link, "Set Amount", which
// asks the person first, the session-key and key-injection buttons whose
// fields are empty, "Test Cmd", "Send Terminal Time", "End Printing").
class PrintPairsHostTest : public ReaderButtonPairsHostTest {
 protected:
  struct Partner {
    const char* button;
    // The console's log line that answers it; nullptr: its answer shows
    // nothing on the console.
    const char* answer;
    // What ends what it left under way ("" for nothing): after it was
    // tapped first (tapped during a print it is refused), or, with
    // `afterEither`, whichever went first.
    std::string after = "";
    // Print tapped second is left out (see the unified console's table).
    bool printFirstOnly = false;
    bool afterEither = false;
  };
  struct Console {
    std::string before;    // connects the reader and asks it once
    const char* printed;   // the log line that ends a print
    bool printSecondToo;   // pairs with Print second as well
    std::vector<Partner> partners;
  };

  static constexpr const char* kNoPrinter = "errorMessage: ErrorType_CommandNotAvailable: Command not available";

  void expectEachAnsweredOrRefusedByName(const Console& c) {
    // Each pair between two marks in the log ("Clear Log"), what ends it
    // after the second.
    std::string script = c.before;
    struct Tapped {
      const Partner* partner;
      bool printFirst;
    };
    std::vector<Tapped> tapped;
    for (const Partner& p : c.partners) {
      for (const bool printFirst : {true, false}) {
        if (!printFirst && (!c.printSecondToo || p.printFirstOnly)) continue;
        const std::string first = printFirst ? "Print" : p.button, second = printFirst ? p.button : "Print";
        script += "tap \"Clear Log\"\ntap \"" + first + "\"\ntap \"" + second + "\"\nwait idle 20\n";
        // A loop's answer comes in its own turn, within the pair.
        const std::string after = printFirst && !p.afterEither ? std::string() : p.after;
        const std::size_t settled = after.starts_with("wait until") ? after.find('\n') + 1 : 0;
        script += after.substr(0, settled) + "tap \"Clear Log\"\n" + after.substr(settled);
        tapped.push_back({&p, printFirst});
      }
    }
    std::string out;
    const std::string logged = runLogged(script + "quit\n", out).log;
    std::vector<std::string> segments;
    const std::string mark = "Console: btnAction_ClearDebugLog";
    for (std::size_t at = logged.find(mark); at != std::string::npos;) {
      const std::size_t next = logged.find(mark, at + mark.size());
      segments.push_back(logged.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
    ASSERT_EQ(segments.size(), 2 * tapped.size()) << out;
    for (std::size_t i = 0; i < tapped.size(); ++i) {
      const Partner& p = *tapped[i].partner;
      const bool printFirst = tapped[i].printFirst;
      SCOPED_TRACE(printFirst ? std::string("Print, then ") + p.button : std::string(p.button) + ", then Print");
      const std::string& pair = segments[2 * i];
      // At most one is refused, the second, naming the first as what waits
      // (a core may name a request in words of its own).
      const std::size_t refusals = occurrences(pair, " is refused: ");
      ASSERT_LE(refusals, 1u) << pair;
      const bool secondRefused = refusals == 1;
      if (printFirst) {
        EXPECT_EQ(occurrences(pair, " is refused: Print waits for the "), refusals) << "naming Print\n" << pair;
      } else {
        EXPECT_EQ(occurrences(pair, "errorMessage: Print is refused: "), refusals) << pair;
        EXPECT_EQ(occurrences(pair, "is refused: the request before"), 0u) << "naming what waits\n" << pair;
      }
      // Those not refused are answered; the print ends with its outcome.
      std::map<std::string, std::size_t> answers;
      if (printFirst || !secondRefused) ++answers[c.printed];
      if ((!printFirst || !secondRefused) && p.answer) ++answers[p.answer];
      for (const auto& [line, n] : answers) {
        EXPECT_GE(occurrences(pair, line), n) << "answered: " << line << "\n" << pair;
      }
      EXPECT_EQ(pair.find("DeviceNoRespond"), std::string::npos) << pair;
    }
  }

  // The PIN pad's console over the pad switched on with `on`.
  static Console padConsole(const std::string& on, const char* printed, bool printSecondToo) {
    const std::string connect = "tap \"Scan BTv4\"\nwait until \"[1] DireRuz\" 20\ntap \"Connect 1\"\n"
                                "wait until \"onBTv4Connected\" 20\ntap \"Device Info\"\nwait until \"FW Ver\" 20\n";
    const std::string again = "reader pad off\nwait idle 20\n" + on + "\n" + connect;
    // The loop's request waits its turn behind a print, and is answered
    // once the print has ended.
    const std::string loop = "wait until \"Success loop count: 1\" 20\ntap \"Stop Loop\"\nwait idle 20\n";
    return {on + "\nconsole pinpad\n" + connect,
            printed,
            printSecondToo,
            {
                {"Check Card", "onDireRuzWaitingForCard", again},
                {"Start EMV", "onDireRuzRequestInsertCard", again},
                {"Start PIN", nullptr, again},
                {"Start Swipe", "onDireRuzWaitingForCard", again},
                {"Cancel Check", "onDireRuzReturnCancelCheckCardResult"},
                {"Loop", "onDireRuzWaitingForCard", again},
                {"Send Server TLV", nullptr, again, true},
                {"Get Phone", nullptr, again},
                {"Cancel Phone", nullptr},
                {"Login", "onDireRuzReturnEnableInputAmountResult", again},
                {"Logout", "onDireRuzReturnDisableInputAmountResult"},
                {"Read Setting", "TLV is empty."},
                {"Update Setting", "TLV is empty."},
                {"Device Info", "onDireRuzReturnDeviceInfo"},
                {"Loop Device Info", "onDireRuzReturnDeviceInfo", loop, false, true},
                {"Session Key", "onDireRuzReturnInjectSessionKeyResult"},
                {"Encrypt Data", "onDireRuzReturnEncryptDataResult"},
                {"EMV Card Data", "onDireRuzReturnEmvCardDataResult"},
                {"Test Command", nullptr, again, true},
                {"Reset Controller", nullptr, again, false, true},
                {"Print", printed},
            }};
  }
};

TEST_F(PrintPairsHostTest, OnTheUnifiedConsoleEachIsAnsweredOrRefusedByName) {
  const std::string again = "reader unplug\nwait idle 20\nreader plug emv\nwait until \"Device plugged\" 20\n"
                            "tap \"Device Info\"\nwait until \"FW Ver\" 20\n";
  const std::string loop = "wait until \"Success loop count: 1\" 20\ntap \"Stop Loop\"\nwait idle 20\n";
  expectEachAnsweredOrRefusedByName(
      {kUnified + "tap \"Device Info\"\nwait until \"FW Ver\" 20\n",
       kNoPrinter,
       true,
       {
           {"Start EMV", "callbackName: onWaitingForCard ", again},
           {"Loop Transaction", "callbackName: onWaitingForCard ", again},
           {"Device Info", "callbackName: onReturnDeviceInfo "},
           {"Loop Info", "callbackName: onReturnDeviceInfo ", loop, false, true},
           {"Get KSN", "callbackName: onReturnKsn "},
           {"Inject Key", "callbackName: onReturnInjectSessionKeyResult "},
           {"Encrypt Data", "callbackName: onReturnEncryptDataResult "},
           {"Encrypt PIN", "callbackName: onReturnEncryptPinResult "},
           {"Vovod Exchange", "callbackName: onReturnVovodExchangeApduResult "},
           {"Vovod Batch", "callbackName: onReturnVovodBatchExchangeApduResult "},
           {"NFC Exchange", "callbackName: onReturnNfcDataResult "},
           {"Update Setting", "TLV is empty."},
           {"Read Setting", "TLV is empty."},
           {"Temp Test", "callbackName: onWaitingForCard ", again},
           {"Init 0x50", nullptr},
           {"Phone No.", "callbackName: onReturnPhoneNumber "},
           {"Cancel Phone", "callbackName: onReturnPhoneNumber "},
           {"EMV Card Data", "callbackName: onReturnEmvCardDataResult "},
           {"Mag Card No.", "callbackName: onWaitingForCard ", again},
           {"Echo", nullptr},
           {"OTA", "callbackName: onReturnOtaResult "},
           {"Login", "callbackName: onReturnEnableInputAmountResult "},
           {"Logout", "callbackName: onReturnDisableInputAmountResult "},
           {"Enable Amount", "callbackName: onReturnEnableInputAmountResult "},
           {"Disable Amount", "callbackName: onReturnDisableInputAmountResult "},
           {"Check Card", "callbackName: onWaitingForCard ", again},
           {"Swipe Only", "callbackName: onWaitingForCard ", again},
           {"Cancel Check Card", "callbackName: onReturnCancelCheckCardResult "},
           {"Start PIN Entry", "callbackName: onReturnStartPinEntryResult ", again},
           {"Cancel PIN Entry", nullptr},
           {"Send Server TLV", nullptr, again},
           {"Power On ICC", "callbackName: onReturnPowerOnIccResult "},
           {"Power Off ICC", "callbackName: onReturnPowerOffIccResult "},
           {"APDU Zero Pad", "callbackName: onReturnApduResult "},
           {"APDU PKCS#7", "callbackName: onReturnApduResult "},
           {"NFC On", "callbackName: onReturnPowerOnNfcResult "},
           {"NFC Off", "callbackName: onReturnPowerOffNfcResult "},
           {"Reset Controller", nullptr, again, false, true},
           {"Print", kNoPrinter},
       }});
}

// "Send Server TLV" and "Test Command" (which sends the server's TLV) then
// Print are left out.
TEST_F(PrintPairsHostTest, OnThePinPadConsoleEachIsAnsweredOrRefusedByName) {
  expectEachAnsweredOrRefusedByName(padConsole("reader pad on", kNoPrinter, true));
}

// The old pad prints: every button tapped during its print is refused
// naming it.
TEST_F(PrintPairsHostTest, OnThePinPadConsoleWithTheOldPadEachIsAnsweredOrRefusedByName) {
  expectEachAnsweredOrRefusedByName(padConsole("reader pad on old", "onDireRuzPrinterOperationEnd", false));
}

// A request tapped 0.1 to 0.5 s after Start EMV on the unified console, over
// the reader with new and with old firmware, behind Init (a reader just
// plugged) and with the reader known: each is answered, or refused naming
// Start EMV and what it waits for; none is lost. Which of the two depends
// on how far Start EMV got (Init's answer, the reader's answer, the
// transaction's next step). One host per firmware runs every case, the
// reader plugged anew for each.
TEST_F(ReaderButtonPairsHostTest, ARequestAfterStartEmvIsAnsweredOrRefusedNamingStartEmv) {
  struct Case {
    bool known;
    const char* delay;
    const char* request;
  };
  // Each request at each delay once per firmware, behind Init or known.
  const Case cases[] = {
      {false, "0.1", "Get KSN"}, {false, "0.2", "Device Info"}, {false, "0.3", "Get KSN"}, {false, "0.5", "Device Info"},
      {true, "0.1", "Device Info"}, {true, "0.2", "Get KSN"},   {true, "0.3", "Device Info"}, {true, "0.5", "Get KSN"},
  };
  for (const char* firmware : {"emv", "emv old"}) {
    SCOPED_TRACE(firmware);
    std::string script = "console emv\n";
    for (const Case& c : cases) {
      script += std::string("reader plug ") + firmware + "\nwait until \"Device plugged\" 20\n";
      if (c.known) script += "tap \"Device Info\"\nwait until \"FW Ver\" 20\n";
      script += std::string("tap \"Start EMV\"\nwait ") + c.delay + "\ntap \"" + c.request +
                "\"\nwait idle 20\nreader unplug\nwait idle 20\n";
    }
    std::string out;
    const std::string log = runLogged(script + "quit\n", out).log;
    std::size_t ksnAnswers = 0, infoAnswers = 0;
    std::size_t from = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.known ? "known, " : "behind Init, ") + c.request + " after " + c.delay + " s");
      const std::string request = c.request;
      from = out.find("> wait " + std::string(c.delay) + "\n", out.find("> tap Start EMV\n", from));
      ASSERT_NE(from, std::string::npos) << out;
      const std::size_t to = out.find("> reader unplug\n", from);
      ASSERT_NE(to, std::string::npos) << out;
      const std::string segment = out.substr(from, to - from);
      const bool refused =
          segment.find("refused \"" + request + "\": " + request + " is refused: Start EMV waits for the reader") !=
          std::string::npos;
      EXPECT_EQ(occurrences(segment, "error:"), refused ? 1u : 0u) << "refused by name or not at all\n" << segment;
      if (!refused) ++(request == "Get KSN" ? ksnAnswers : infoAnswers);
      if (c.known) ++infoAnswers;
      from = to;
    }
    // Every request not refused is answered: none is lost.
    EXPECT_EQ(occurrences(log, "callbackName: onReturnKsn "), ksnAnswers) << out << log;
    EXPECT_EQ(occurrences(log, "callbackName: onReturnDeviceInfo "), infoAnswers) << out << log;
  }
}

// On the PIN pad console before any pad is connected, Print and the button
// after it fail at once, each by name: nothing waits behind an Init of a
// pad that is not there.
TEST_F(ReaderButtonPairsHostTest, RequestsWithNoPadConnectedFailAtOnceByName) {
  std::string out;
  run("reader pad on\nconsole pinpad\ntap \"Print\"\nwait idle 5\ntap \"Device Info\"\nwait idle 5\nquit\n", out,
      " --idle-limit 0");
  EXPECT_NE(outputOf(out, "tap Print").find("Print fails: no reader is connected"), std::string::npos) << out;
  EXPECT_NE(outputOf(out, "tap Device Info").find("Device Info fails: no reader is connected"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("error:"), std::string::npos) << "nothing is under way\n" << out;
}

// With commands that follow each other at once, `wait idle` is what waits
// for the reader: right after a tap the request is still under way (and
// a wait of no time fails, naming it); a longer one ends at its answer.
TEST_F(ReaderButtonPairsHostTest, WaitIdleWaitsForTheReadersAnswerAndFailsWhileItIsUnderWay) {
  std::string out;
  run(kUnified + "tap \"Device Info\"\nwait idle 0\nwait idle 20\nquit\n", out, " --idle-limit 0");
  EXPECT_NE(outputOf(out, "wait idle 0").find("error: still under way after 0 s: "), std::string::npos) << out;
  const std::string waited = outputOf(out, "wait idle 20");
  EXPECT_EQ(waited.find("error:"), std::string::npos) << out;
  EXPECT_NE(waited.find("FW Ver: 3.40"), std::string::npos) << out;
}

// A console's device-information loop keeps its own request: a button
// tapped during it is answered in its turn or refused naming the loop, and
// the loop goes on counting.
TEST_F(ReaderButtonPairsHostTest, AButtonTappedDuringALoopLeavesTheLoopItsRequest) {
  const struct {
    const char* name;
    std::string before;
    const char* loop;
    const char* stop;  // what stops the loop
    const char* ksnAnswer;
  } loops[] = {
      {"unified", kUnified, "Loop Info", "tap \"Stop Loop\"\n", "onEmvDeviceReturnKsn"},
      {"audio", kAudio, "Loop Device Info", "tap \"Get Device Info\"\n", "PinKsn: "},
  };
  for (const auto& l : loops) {
    SCOPED_TRACE(l.name);
    std::string out;
    run(l.before + "tap \"" + l.loop + "\"\nwait until \"Success loop count: 2\" 20\ntap \"Get KSN\"\ntap \"Get KSN\"\n" +
            "wait until \"Success loop count: 4\" 20\n" + l.stop + "quit\n",
        out, " --idle-limit 0");
    const std::string loop = l.loop;
    EXPECT_EQ(out.find("refused \"" + loop + "\""), std::string::npos) << "the loop keeps its request\n" << out;
    EXPECT_EQ(outputOf(out, "wait until Success loop count: 4 20").find("error:"), std::string::npos)
        << "the loop goes on\n"
        << out;
    // Each "Get KSN" is answered, or refused naming the loop's request
    // that waits (which of the two depends on where in the loop's turn the
    // tap lands).
    const std::size_t refusals = occurrences(out, "refused \"Get KSN\": ");
    EXPECT_EQ(occurrences(out, "refused \"Get KSN\": Get KSN is refused: " + loop + " waits for the reader's answer"),
              refusals)
        << out;
    if (refusals < 2) {
      EXPECT_NE(out.find(l.ksnAnswer), std::string::npos) << "a Get KSN taken is answered\n" << out;
    }
  }
}

// The reader pulled while the unified console's alert asks the amount of
// a chip card's transaction: the alert closes unanswered, the transaction
// ends with an error naming the missing reader, and nothing waits at exit.
TEST_F(ReaderButtonPairsHostTest, TheReaderPulledAtTheUnifiedConsolesAmountAlertEndsTheTransaction) {
  const std::string out = runToTheEnd(
      "reader plug emv\n"
      "console emv\n"
      "tap \"Check Card\"\n"
      "reader card insert 6217001234567890\n"
      "reader unplug\n"
      "quit\n");
  EXPECT_NE(outputOf(out, "reader card insert 6217001234567890").find("alert \"Enter amount\""), std::string::npos)
      << out;
  const std::string pulled = outputOf(out, "reader unplug");
  EXPECT_EQ(pulled.find("alert \"Enter amount\""), std::string::npos) << "the alert is closed\n" << out;
  EXPECT_NE(pulled.find("The transaction ended: no reader is there to take the amount (it was pulled)"),
            std::string::npos)
      << out;
  EXPECT_EQ(outputOf(out, "quit").find("at exit:"), std::string::npos) << "nothing waits\n" << out;
}

}  // namespace
