/*
 * Translates between message names and command IDs from one constant list of rows. The first
 * lookup in each direction builds its own map from those rows and later calls reuse it, so a
 * message is added or changed in the rows alone. Rows with an empty ID are in the name-to-ID map
 * but not in the reverse one. Objects of the class hold no data, so the answers do not depend on
 * which of them is asked, or on whether the shared one was replaced in between.
 */
#include "readers/first_vendor/emv/emv_device_format_protocol.h"

#include <array>
#include <functional>
#include <map>
#include <utility>

#include "platform/foundation/singleton.h"

namespace {

// Message name and command ID, by exchange.
constexpr std::array<std::pair<const char*, const char*>, 115> kEmvCmdSetRows{{
    {"HostCmd_GetKsn_0x8238", "8238"},
    {"kCmdSet_BluetoothStartUp_0x55", "55"},
    {"kCmdSet_StartUp_0x66", "66"},
    {"HostCmd_Init_0x50", "50"},
    {"DeviceResult_Init_0x5001", "5001"},
    {"DeviceResult_PowerOff_0x0010", "0010"},
    {"HostCmd_PowerOffDevice_0x8004", "8004"},
    {"DeviceAck_PowerOffDevice_0x0005", "0005"},
    {"HostCmd_GetDeviceInfo_0x8000", "8000"},
    {"DeviceResult_GetDeviceInfo_0x0001", "0001"},
    {"HostCmd_RequestLogin_0x800A", "800A"},
    {"DeviceResult_RequestLogin_0x000B", "000B"},
    {"HostCmd_RequestLogout_0x800C", "800C"},
    {"DeviceResult_RequestLogout_0x000D", "000D"},
    {"HostCmd_Echo_0x800E", "800E"},
    {"DeviceResult_Echo_0x000F", "000F"},
    {"HostCmd_GenericCancel_0x8010", "8010"},
    {"DeviceResult_GenericCancel_0x0011", "0011"},
    {"DeviceResult_GetKsn_0x0239", "0239"},
    {"HostCmd_GetEmvCardData_0x822E", "822E"},
    {"DeviceAck_GetEmvCardData_0x022F", "022F"},
    {"DeviceResult_GetEmvCardData_0x0230", "0230"},
    {"HostAck_GetEmvCardData_0x8231", "8231"},
    {"HostCmd_CheckCardMode_0x8100", "8100"},
    {"DeviceAck_EnableCheckCardModeAck_0x0101", "0101"},
    {"DeviceResult_ReturnCheckCardResult_0x0102", "0102"},
    {"HostAck_ReturnCheckCardResult_0x8103", "8103"},
    {"DeviceCmd_DeviceRequestCard_0x023E", "023E"},
    {"HostAck_DeviceRequestCard_0x823F", "823F"},
    {"DeviceCmd_RequestClearDisplay_0x0006", "0006"},
    {"HostAck_RequestClearDisplay_0x8007", "8007"},
    {"DeviceCmd_RequestDisplayText_0x0008", "0008"},
    {"HostAck_RequestDisplayTextAck_0x8009", "8009"},
    {"HostCmd_StartEmv_0x8200", "8200"},
    {"DeviceAck_StartEmv_0x0201", "0201"},
    {"HostCmd_EnableAmountMode_0x8202", "8202"},
    {"DeviceAck_EnableAmountMode_0x0203", "0203"},
    {"DeviceCmd_ReturnAmountResult_0x0204", "0204"},
    {"HostAck_ReturnAmountResult_0x8205", "8205"},
    {"DeviceCmd_ReturnAmountConfirmResult_0x0208", "0208"},
    {"HostAck_ReturnAmountConfirmResult_0x8209", "8209"},
    {"DeviceCmd_RequestSetAmount_0x0240", "0240"},
    {"HostAck_RequestSetAmount_0x8241", "8241"},
    {"HostCmd_SetAmount_0x8206", "8206"},
    {"DeviceAck_SetAmount_0x0207", "0207"},
    {"DeviceCmd_RequestTerminalTime_0x0110", "0110"},
    {"HostAck_RequestTerminalTime_0x8111", "8111"},
    {"HostCmd_sendTerminalTime_0x8114", "8114"},
    {"DeviceAck_sendTerminalTime_0x0115", "0115"},
    {"DeviceCmd_RequestSelectApplication_0x020A", "020A"},
    {"HostAck_RequestSelectApplication_0x820B", "820B"},
    {"HostResult_SelectApplication_0x820C", "820C"},
    {"DeviceAck_SelectApplication_0x020D", "020D"},
    {"DeviceCmd_RequestPinEntry_0x0212", "0212"},
    {"HostAck_RequestPinEntry_0x8213", "8213"},
    {"HostResult_sendPinEntryResult_0x8214", "8214"},
    {"DeviceAck_sendPinEntryResult_0x0215", "0215"},
    {"HostCmd_StartPinEntry_0x8104", "8104"},
    {"DeviceAck_StartPinEntry_0x0105", "0105"},
    {"DeviceResult_ReturnPinEntryResult_0x0106", "0106"},
    {"HostAck_ReturnPinEntryResult_0x8107", "8107"},
    {"DeviceCmd_RequestFinalConfirm_0x0228", "0228"},
    {"HostAck_RequestFinalConfirm_0x8229", "8229"},
    {"HostCmd_finalConfirm_0x822A", "822A"},
    {"DeviceAck_finalConfirm_0x022B", "022B"},
    {"DeviceCmd_RequestVerifyID_0x0232", "0232"},
    {"HostAck_RequestVerifyID_0x8233", "8233"},
    {"HostResult_VerifyID_0x822C", "822C"},
    {"DeviceAck_VerifyID_0x022D", "022D"},
    {"HostCmd_CheckServerConnectivity_0xXXXX", "0000"},
    {"DeviceCmd_LargeEmvData_0x0248", "0248"},
    {"HostAck_LargeEmvData_0x8249", "8249"},
    {"HostCmd_sendOnlineProcessResult_0x8218", "8218"},
    {"DeviceAck_sendOnlineProcessResult_0x0219", "0219"},
    {"DeviceCmd_ReturnTransactionResult_0x0226", "0226"},
    {"HostAck_ReturnTransactionResult_0x8227", "8227"},
    {"HostCmd_OTA_0x8300", "8300"},
    {"DeviceResult_OTA_0x0301", "0301"},
    {"HostCmd_GetPhoneNumber_0x823A", "823A"},
    {"DeviceAck_GetPhoneNumber_0x023B", "023B"},
    {"DeviceResult_GetPhoneNumber_0x023C", "023C"},
    {"HostAck_GetPhoneNumber_0x823D", "823D"},
    {"HostCmd_SendPrintData_0x8108", "8108"},
    {"DeviceAck_SendPrintData_0x0109", "0109"},
    {"HostCmd_APDU_PowerOnIcc_0x8250", "8250"},
    {"DeviceResult_APDU_PowerOnIcc_0x0251", "0251"},
    {"HostCmd_APDU_PowerOfIcc_0x8252", "8252"},
    {"DeviceResult_APDU_PowerOffIcc_0x0253", "0253"},
    {"HostCmd_APDU_ExchangeCommand_0x8254", "8254"},
    {"DeviceResult_APDU_ExchangeCommand_0x0255", "0255"},
    {"HostCmd_EncryptPin_0x8236", "8236"},
    {"DeviceResult_EncryptPin_0x0237", "0237"},
    {"HostCmd_EncryptData_0x810E", "810E"},
    {"DeviceAck_EncryptData_0x010F", "010F"},
    {"DeviceResult_EncryptData_0x0112", "0112"},
    {"HostCmd_InjectSessionKey_0x8306", "8306"},
    {"DeviceResult_InjectSessionKey_0x0307", "0307"},
    {"HostCmd_ReadTerminalSetting_0x8270", "8270"},
    {"DeviceResult_ReadTerminalSetting_0x0271", "0271"},
    {"HostCmd_UpdateTerminalSetting_0x8272", "8272"},
    {"DeviceResult_UpdateTerminalSetting_0x0273", "0273"},
    {"HostCmd_vovodExchangeApdu_0x8234", "8234"},
    {"DeviceResult_vovodExchangeApdu_0x0235", "0235"},
    {"HostCmd_NFC_PowerOnNfc_0x8260", "8260"},
    {"DeviceResult_NFC_PowerOnNfc_0x0261", "0261"},
    {"HostCmd_NFC_PowerOfNfc_0x8262", "8262"},
    {"DeviceResult_NFC_PowerOffNfc_0x0263", "0263"},
    {"HostCmd_NFC_ExchangeCommand_0x8264", "8264"},
    {"DeviceResult_NFC_ExchangeCommand_0x0265", "0265"},
    {"HostCmd__0x", ""},
    {"DeviceCmd__0x", ""},
    {"HostAck__0x", ""},
    {"DeviceAck__0x", ""},
    {"DeviceResult__0x", ""},
    {"HostResult__0x", ""},
}};

}  // namespace

// The constructor is private, so the factory calls new inside a member's lambda, which may reach
// it; std::make_shared could not.
std::shared_ptr<EmvDevice_FormatProtocol> EmvDevice_FormatProtocol::sharedInstance() {
  return sharedSlot().get([] { return std::shared_ptr<EmvDevice_FormatProtocol>(new EmvDevice_FormatProtocol); });
}

// Builds the new object before the slot is emptied, so a failed allocation leaves the shared
// object as it was. Callers that still hold the earlier shared_ptr keep a usable object, since
// they share its ownership and it has no state to go stale.
std::shared_ptr<EmvDevice_FormatProtocol> EmvDevice_FormatProtocol::init() {
  std::shared_ptr<EmvDevice_FormatProtocol> made(new EmvDevice_FormatProtocol);
  // The slot has to be emptied first: get is the same call sharedInstance makes, and the factory
  // passed below is there to fill a slot that holds nothing.
  sharedSlot().reset();
  return sharedSlot().get([&] { return made; });
}

// The one slot behind both sharedInstance and init. As a function-local static it is constructed
// at the first call, once even when threads race, so code that runs during static initialization
// can use it too.
platform::Singleton<EmvDevice_FormatProtocol>& EmvDevice_FormatProtocol::sharedSlot() {
  static platform::Singleton<EmvDevice_FormatProtocol> slot;
  return slot;
}

// The reference stays valid however briefly the object it was asked of lives. emv_ops::commandId
// takes it through a temporary shared_ptr and goes on using it after that pointer is gone.
const EmvCmdSetDict& EmvDevice_FormatProtocol::GetCmdSetDict() const {
  // Never destroyed: a reader's worker thread may still look a name up as
  // the process exits.
  static const EmvCmdSetDict* const table = [] {
    auto* made = new EmvCmdSetDict;
    // The array's declared size must match its rows: one row too many does not compile, while a
    // missing one would leave a pair of null pointers, from which no std::string may be built. The
    // map sorts by name, so the order by exchange is lost here.
    for (const auto& [name, id] : kEmvCmdSetRows) made->emplace(name, id);
    return made;
  }();
  return *table;
}

// Compares the text exactly, so the ID must be upper-case and without prefix: "800A" gives
// HostCmd_RequestLogin_0x800A, while "800a" and "0x800A" give the empty text. "0000" is an
// ordinary entry and gives HostCmd_CheckServerConnectivity_0xXXXX, a name whose ending cannot be
// read back as its ID.
std::string EmvDevice_FormatProtocol::getCommandNameByCommandID(std::string_view commandID) const {
  // IDs are unique apart from the placeholders' empty one, so one index
  // from ID to name answers as a walk of the table would.
  static const std::map<std::string, std::string, std::less<>> byID = [] {
    std::map<std::string, std::string, std::less<>> index;
    for (const auto& [name, id] : kEmvCmdSetRows) {
      // Leaves out the placeholders; with them in, the empty ID would map to the first of them,
      // HostCmd__0x.
      if (*id != '\0') index.emplace(id, name);
    }
    return index;
  }();
  if (commandID.empty()) return {};
  // std::less<> lets the map compare its keys with the string_view directly, so no temporary
  // std::string is made.
  auto it = byID.find(commandID);
  return it == byID.end() ? std::string() : it->second;
}
