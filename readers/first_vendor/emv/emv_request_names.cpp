/*
 * Chooses the wording for a request: a name set by the calling thread wins, then the fixed table,
 * then a name cut from the function's own. The caller's name sits in a per-thread variable that a
 * scope object sets and puts back, so it need not be passed through the calls in between.
 */
#include "readers/first_vendor/emv/emv_request_names.h"

#include <utility>

namespace {

// One per thread, so a name given on one thread does not show on another; work handed to another
// thread has to be named there again.
thread_local std::string tAskedAs;

struct Named {
  std::string_view function;
  std::string_view words;
};

// The operations' words, as the consoles' buttons say them.
constexpr Named kRequestWords[] = {
    {"getDeviceInfo_Internal", "Device Info"},
    {"getKsn", "Get KSN"},
    {"init0x50", "Init 0x50"},
    {"checkCard_Internal:", "Check Card"},
    {"cancelCheckCard", "Cancel Check Card"},
    {"startEmv_Internal:", "Start EMV"},
    {"setAmount:", "the amount"},
    {"enableInputAmount_Internal:", "Enable Input Amount"},
    {"disableInputAmount", "Disable Input Amount"},
    {"cancelSetAmount", "Cancel Set Amount"},
    {"selectApplication_Internal:", "the application chosen"},
    {"cancelSelectApplication", "Cancel Select Application"},
    {"sendFinalConfirmResult_Internal:", "the final confirmation"},
    {"sendOnlineProcessResult_Internal:", "the online result"},
    {"sendTerminalTime_Internal:", "the terminal time"},
    {"sendServerConnectivity_Internal:", "the server's connectivity"},
    {"sendVerifyIDResult_Internal:", "the ID verification"},
    {"startPinEntry_Internal:", "Start PIN Entry"},
    {"sendPinEntryResult_Internal:", "the PIN"},
    {"bypassPinEntry", "Bypass PIN"},
    {"cancelPinEntry", "Cancel PIN Entry"},
    {"getEmvCardData_Internal:", "Get EMV Card Data"},
    {"encryptPin_Internal:", "Encrypt PIN"},
    {"encryptData_Internal:", "Encrypt Data"},
    {"injectSessionKey_Internal:", "Inject Session Key"},
    {"readTerminalSetting_Internal:", "Read Terminal Setting"},
    {"updateTerminalSetting_Internal:", "Update Terminal Setting"},
    {"startGetPhoneNumber", "Get Phone"},
    {"cancelGetPhoneNumber", "Cancel Get Phone"},
    {"startPrinting_Internal:", "Print"},
    {"sendPrinterData_Internal:", "Print"},
    {"powerOnIcc", "Power On ICC"},
    {"powerOffIcc", "Power Off ICC"},
    {"sendApdu:", "Send APDU"},
    {"powerOnNfc_Internal:", "Power On NFC"},
    {"powerOffNfc", "Power Off NFC"},
    {"nfcDataExchange_Internal:", "NFC Data Exchange"},
    {"ota_Internal:", "OTA"},
    {"echo_Internal:", "Echo"},
};

}  // namespace

// Swaps the new words in and keeps the old ones, so scopes can nest. An empty text hides an outer
// name and brings back the table's words.
EmvRequestAskedAs::EmvRequestAskedAs(std::string words) : before_(std::exchange(tAskedAs, std::move(words))) {}

// Has to run on the thread that made the object, with nested scopes ending in reverse order, or
// the wrong name is put back.
EmvRequestAskedAs::~EmvRequestAskedAs() { tAskedAs = std::move(before_); }

const std::string& EmvRequestAskedAs::current() { return tAskedAs; }

std::string emvRequestWords(std::string_view functionName) {
  if (!tAskedAs.empty()) return tAskedAs;
  for (const Named& n : kRequestWords) {
    if (n.function == functionName) return std::string(n.words);
  }
  // An operation without words of its own is named by its function.
  std::string name(functionName);
  // The colon goes first, then everything from "_Internal" on: "doWork_Internal:" becomes
  // "doWork_Internal", then "doWork".
  if (!name.empty() && name.back() == ':') name.pop_back();
  if (const auto at = name.find("_Internal"); at != std::string::npos) name.erase(at);
  return name;
}
