/*
 * Turns the name of an operation or command into the words a tester reads. A name the caller has
 * set through EmvRequestAskedAs wins; otherwise the table is searched, and a request not listed
 * there is named by its own function name, shortened. The caller's name is kept per thread, so the
 * EmvRequestAskedAs object must live on the same thread that asks for the words.
 */
#include "readers/first_vendor/emv/global/request_titles.h"

#include <utility>

namespace {

// Each thread has its own copy, so no lock is needed, and a name set on one thread is not seen by
// a request asked on another. Empty means that no name is given.
thread_local std::string tAskedAs;

// Both views point at string literals, which live as long as the program, so the table owns no
// text.
struct Titled {
  std::string_view request;
  std::string_view title;
};

// The requests' titles, as the consoles' buttons say them: the unified
// controller's operations, then the old PIN pad core's commands.
constexpr Titled kRequestTitles[] = {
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
    {"getEmvCardData_Internal:", "EMV Card Data"},
    {"encryptPin_Internal:", "Encrypt PIN"},
    {"encryptData_Internal:", "Encrypt Data"},
    {"injectSessionKey_Internal:", "Inject Session Key"},
    {"readTerminalSetting_Internal:", "Read Setting"},
    {"updateTerminalSetting_Internal:", "Update Setting"},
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
    {"kCmdSet_GetDeviceInfo_0x08", "Device Info"},
    {"kCmdSet_StartPrintingMode_0x52", "Print"},
    {"kCmdSet_PrintCommand_0x5E", "the receipt data"},
    {"kCmdSet_CheckCardStatus_0x7A", "Check Card"},
    {"kCmdSet_StartSwipe_0xFA", "Start Swipe"},
    {"kCmdSet_CancelCheckCard_0x7E", "Cancel Check Card"},
    {"kCmdSet_StartEMV_0x86", "Start EMV"},
    {"kCmdSet_getEmvCardData_0x2C", "EMV Card Data"},
    {"kCmdSet_GetPhoneNumber_0x72", "Get Phone"},
    {"kCmdSet_CancelGetPhoneNumber_0x74", "Cancel Phone"},
    {"kCmdSet_ReadTerminalSetting_0x48", "Read Setting"},
    {"kCmdSet_UpdateTerminalSetting_0x46", "Update Setting"},
    {"kCmdSet_EnableInputAmount_0x5C", "the amount entry on the pad"},
    {"kCmdSet_DisableInputAmount_0x5C", "the end of the amount entry on the pad"},
    {"kCmdSet_InjectSessionKey_0x90", "Session Key"},
    {"kCmdSet_KeyInjection_0x90", "the key injection"},
    {"kCmdSet_encryptData_0x42", "Encrypt Data"},
    {"kCmdSet_EnteringPinForSwipeCard_0x70", "Start PIN Entry"},
    {"kCmdSet_EnteringPin_0x0A", "the answer to the PIN entry"},
    {"kCmdSet_TerminalTime_0x80", "Send Time"},
    {"kCmdSet_GetDataFromServer_0x12", "Send Server TLV"},
    {"kCmdSet_SetAmount_0x04", "Set Amount"},
    {"kCmdSet_ActiveSetAmount_0x7C", "Set Amount"},
    {"kCmdSet_SelectApplicationList_0x06", "the application chosen"},
    {"kCmdSet_FinalConfirm_0x24", "the final confirmation"},
    {"kCmdSet_RequestCheckOnlineConnectivity_0x0C", "the server's reach"},
    {"kCmdSet_VerifyID_0x44", "the holder's ID check"},
    {"kCmdSet_Referral_0x1C", "the referral's answer"},
    {"kCmdSet_PowerOff_0x34", "the power-off"},
    {"kCmdSet_StartUp_0x55", "the connection"},
    {"kCmdSet_CheckFirmwareVersion_0x50", "the firmware query"},
};

}  // namespace

// Keeps the name it replaces, so nested objects work as a stack: with "Print" set inside "Get
// KSN", current() gives "Print" until the inner object goes, then "Get KSN" again. Empty words
// hide the outer name and bring the table back into use.
EmvRequestAskedAs::EmvRequestAskedAs(std::string words) : before_(std::exchange(tAskedAs, std::move(words))) {}

// Has to run on the thread that built the object, and in reverse order of building; otherwise it
// would write to another thread's name or bring back an outdated one.
EmvRequestAskedAs::~EmvRequestAskedAs() { tAskedAs = std::move(before_); }

// The reference is to the calling thread's live variable, which changes with the next
// EmvRequestAskedAs built or destroyed; copy it to keep the name.
const std::string& EmvRequestAskedAs::current() { return tAskedAs; }

// The match is exact, colon included: "getKsn" finds "Get KSN", while "getKsn:" finds nothing and
// comes back as "getKsn".
std::string requestTitle(std::string_view operationOrCommand) {
  for (const Titled& t : kRequestTitles) {
    if (t.request == operationOrCommand) return std::string(t.title);
  }
  // An operation without words of its own is named by its function.
  std::string name(operationOrCommand);
  // back() on an empty string is undefined, hence the test before it.
  if (!name.empty() && name.back() == ':') name.pop_back();
  // Cuts from the first "_Internal" to the end: an unlisted "readCard_Internal:" has lost its
  // colon above and becomes "readCard" here.
  if (const auto at = name.find("_Internal"); at != std::string::npos) name.erase(at);
  return name;
}

std::string emvRequestWords(std::string_view operationOrCommand) {
  // The caller's name covers whatever request is asked while it is set, so the argument is not
  // looked at in that case.
  if (!tAskedAs.empty()) return tAskedAs;
  return requestTitle(operationOrCommand);
}
