// Names the parts of the old EMV audio reader's core share: the selectors
// of its delayed calls (scheduled in one file, cancelled in another) and
// the command names several parts test for.
#pragma once

#include <string_view>

namespace rez_uzova0 {

// ---- Delayed calls ----
inline constexpr std::string_view kSelTimerCheck = "Timer_CheckAndNotifyTimeout";
// A delayed call is cancelled by the same text it was scheduled under, so each text here has to
// differ from the others, or cancelling one call would cancel another.
inline constexpr std::string_view kSelGenerate = "GenerateCommandUsingTempDataWithDelay";
// The text of kSelGenerate with a suffix added: only a comparison of the whole text keeps the two
// apart, a prefix test would not.
inline constexpr std::string_view kSelGenerateResend = "GenerateCommandUsingTempDataWithDelay_isResend";
inline constexpr std::string_view kSelOnlineAgain = "sendOnlineProcessResultAgain";
inline constexpr std::string_view kSelAck = "GenerateAckWithDelay";
inline constexpr std::string_view kSelAckWindow = "completeGeneratingAck";
inline constexpr std::string_view kSelWaitingForCard = "performSelector_onWaitingForCard";
inline constexpr std::string_view kSelAmountError = "triggerCallback_onErrorForSetAmount";
inline constexpr std::string_view kSelStopAfterHome = "stopAudioAfterPressedHome";
inline constexpr std::string_view kSelStopAfterHomeQuiet = "stopAudioAfterPressedHome_WithoutBackgroundError";
inline constexpr std::string_view kSelOnReturnCheckCardResult = "performSelector_onReturnCheckCardResult";

// ---- Commands ----
inline constexpr const char* kAck = "kCmdSet_Ack_0xF1";
// These are plain C strings because idOfName takes a std::string, which a const char* converts to
// implicitly and a string_view does not. Compare them with a std::string, since == between two
// const char* values compares addresses. The spelling is the key of the command table, upper and
// lower case included.
inline constexpr const char* kCheckCard = "kCmdSet_CheckCardStatus_0x7A";
inline constexpr const char* kCheckCardResult = "kCmdSet_CheckCardStatus_0x7B";
inline constexpr const char* kCancelCheckCard = "kCmdSet_CancelCheckCard_0x7E";
inline constexpr const char* kStartEmv = "kCmdSet_StartEMV_0x86";
inline constexpr const char* kStartEmvResult = "kCmdSet_StartEMVResult_0x87";
// Shares 0x87 with kStartEmvResult, so the identifier alone does not tell the two apart. The table
// is a std::map sorted by name, and "StartEMV" sorts before "StartEmv" (M is 0x4D, m is 0x6D), so
// a lookup of 0x87 by identifier yields the result's name, not this one.
inline constexpr const char* kStartEmvWithData = "kCmdSet_StartEmvWithOtherData_0x87";
inline constexpr const char* kSetAmount = "kCmdSet_SetAmount_0x04";
inline constexpr const char* kRequestSetAmount = "kCmdSet_SetAmount_0x05";
inline constexpr const char* kSelectApplication = "kCmdSet_SelectApplicationList_0x06";
inline constexpr const char* kApplicationList = "kCmdSet_SelectApplicationList_0x07";
inline constexpr const char* kGetDeviceInfo = "kCmdSet_GetDeviceInfo_0x08";
inline constexpr const char* kGetEmvCardData = "kCmdSet_getEmvCardData_0x2C";
inline constexpr const char* kEmvCardData = "kCmdSet_getEmvCardData_0x2D";
// 0x79 is not the number after kExchangeApdu's 0x76, so a reply's identifier cannot be had by
// adding one to every command.
inline constexpr const char* kApduResult = "kCmdSet_APDU_Receive_0x79";
inline constexpr const char* kPowerOnNfc = "kCmdSet_PowerOnNfc_0x36";
inline constexpr const char* kFastNfc = "kCmdSet_NfcDataExchange_Fast_0x3E";
inline constexpr const char* kReadFelica = "kCmdSet_ReadFelicaCardData_0x3C";
inline constexpr const char* kFelicaResult = "kCmdSet_ReadFelicaCardData_0x3D";
inline constexpr const char* kEncryptData = "kCmdSet_encryptData_0x42";
inline constexpr const char* kEncryptDataResult = "kCmdSet_encryptData_0x43";
inline constexpr const char* kExchangeApdu = "kCmdSet_ExchangeApdu_0x76";
inline constexpr const char* kPowerDown = "kCmdSet_PowerDown_0x4E";
inline constexpr const char* kDisplayMessage = "kCmdSet_DisplayMessage_0x21";
inline constexpr const char* kFormatProbe = "kCmdSet_GetNewDeviceInfo_0x50";
inline constexpr const char* kFormatProbeReply = "kCmdSet_CheckFirmwareVersion_0x51";
inline constexpr const char* kOnlineProcess = "kCmdSet_onRequestOnlineProcess_0x0F";
inline constexpr const char* kAuthorisation = "kCmdSet_onRequestAuthorisation_0x95";
inline constexpr const char* kFinancialTransaction = "kCmdSet_onRequestFinancialTransaction_0x97";

}  // namespace rez_uzova0
