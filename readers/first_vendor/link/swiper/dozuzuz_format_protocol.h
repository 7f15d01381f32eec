// The audio swiper's command table and the layouts of its card packets.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// Command table name to value: a one-byte command ID, or a tone frequency
// in Hz for the tone entries.
using DOzuzuzCmdSetDict = std::map<std::string, int>;
// A card packet's components in order: name and length in bytes.
using DOzuzuzComponentList = std::vector<std::pair<std::string, int>>;

class DOzuzuz_FormatProtocol {
 public:
  // A new table each time.
  DOzuzuzCmdSetDict GetCmdSetDict() const;
  // The components of a FormatID's packet; empty for an unknown FormatID.
  DOzuzuzComponentList GetArrFormatIdComponentDescAndLength(int formatID) const;
  // The field length, but 8 for FormatIDs 0x39 and 0x41 when the field is
  // 16 bytes long (never more than the field length).
  int GetKsnExactLengthWithFormatID(int formatID, int ksnResultFieldLength) const;
};

// Command table names the swiper uses by name.
namespace dozuzuz {
inline constexpr const char* kGetKsn2k = "kCmdSet_DOzuzuz_GetKsn_2k";
inline constexpr const char* kSwipeModeFreq = "kCmdSet_DOzuzuz_SwipeMode_Freq";
inline constexpr const char* kSwipeWithWorkingKey07 = "kCmdSet_DOzuzuz_SwipeMode_Cmd_WithWorkingKey_0x07";
inline constexpr const char* kSwipeWithRandomNumber1C = "kCmdSet_DOzuzuz_SwipeMode_Cmd_WithRandomNumber_0x1C";
inline constexpr const char* kGetKsn02 = "kCmdSet_DOzuzuz_GetKsn_0x02";
inline constexpr const char* kGetFirmwareVersion00 = "kCmdSet_DOzuzuz_GetFirmwareVersion_0x00";
inline constexpr const char* kGetBatteryVoltage09 = "kCmdSet_DOzuzuz_GetBatteryVoltage_0x09";
inline constexpr const char* kSetMasterKey1F = "kCmdSet_DOzuzuz_SetMasterKey_0x1F";
inline constexpr const char* kExchangeAPDU1B = "kCmdSet_DOzuzuz_ExchangeAPDU_0x1B";
inline constexpr const char* kBatchExchangeAPDU21 = "kCmdSet_DOzuzuz_BatchExchangeAPDU_0x21";
inline constexpr const char* kEncryptExternalData1A = "kCmdSet_DOzuzuz_EncryptExternalData_MKSK_0x1A";
inline constexpr const char* kEncryptDataWithWK1A = "kCmdSet_DOzuzuz_EncryptDataWithWK_0x1A";
inline constexpr const char* kSetKey23 = "kCmdSet_DOzuzuz_SetKey_0x23";
inline constexpr const char* kGeneric22 = "kCmdSet_Generic_0x22";
inline constexpr const char* kEncryptData22 = "kCmdSet_EncryptData_0x22";
inline constexpr const char* kSetMasterKey22 = "kCmdSet_SetMasterKey_0x22";
inline constexpr const char* kAcknowledgementF1 = "kCmdSet_DOzuzuz_Acknowledgement_0xF1";
inline constexpr const char* kPinSwipeWithWorkingKey1D = "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D";
inline constexpr const char* kPinSwipeWithAmount1E = "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1E_WithAmount";
inline constexpr const char* kPinSwipeModeFreq = "kCmdSet_CPin_SwipeMode_Freq";
inline constexpr const char* kPinEntryModeFreq = "kCmdSet_CPin_PinEntryMode_Freq";
inline constexpr const char* kPinEntryMode10 = "kCmdSet_CPin_PinEntryMode_0x10";
inline constexpr const char* kPinKeyResponse98 = "kCmdSet_CPin_PinKeyResponse_0x98";
inline constexpr const char* kEpbResult99 = "kCmdSet_CPin_EpbResult_0x99";
inline constexpr const char* kSendPINKeyLocation20 = "kCmdSet_CPin_SendPINKeyLocation_0x20";
inline constexpr const char* kSwipeTimeoutError = "kSwipeError_TimeoutError";
inline constexpr const char* kSwipeCommError = "kSwipeError_CommError";
inline constexpr const char* kSwipeCrcError = "kSwipeError_CrcError";
inline constexpr const char* kSwipeFailError = "kSwipeError_SwipeFailError";
}  // namespace dozuzuz
