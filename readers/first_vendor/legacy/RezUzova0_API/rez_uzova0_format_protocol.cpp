#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_format_protocol.h"

#include <array>

namespace {

const RezUzova0_FormatProtocol::CmdSetDict& rezCmdSetTable();

}  // namespace

RezUzova0_FormatProtocol::CmdSetDict RezUzova0_FormatProtocol::GetCmdSetDict() const { return rezCmdSetTable(); }

std::optional<std::uint8_t> RezUzova0_FormatProtocol::idOfName(const std::string& name) {
  const CmdSetDict& table = rezCmdSetTable();
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

const std::string& RezUzova0_FormatProtocol::nameOfID(std::uint8_t id) {
  static const std::array<std::string, 256> names = [] {
    std::array<std::string, 256> out;
    for (const auto& [name, value] : rezCmdSetTable()) {
      if (out[value].empty()) out[value] = name;
    }
    return out;
  }();
  return names[id];
}

namespace {

const RezUzova0_FormatProtocol::CmdSetDict& rezCmdSetTable() {
  static const RezUzova0_FormatProtocol::CmdSetDict table{
      {"kCmdSet_Ack_0xF1", 0xF1},
      // Card check and EMV start.
      {"kCmdSet_CheckCardStatus_0x7A", 0x7A},
      {"kCmdSet_CheckCardStatus_0x7B", 0x7B},
      {"kCmdSet_CancelCheckCard_0x7E", 0x7E},
      {"kCmdSet_StartEMV_0x86", 0x86},
      {"kCmdSet_StartEMVResult_0x87", 0x87},
      {"kCmdSet_StartEmvWithOtherData_0x87", 0x87},
      // The reader's requests during a transaction and the host's answers.
      {"kCmdSet_SetAmount_0x04", 0x04},
      {"kCmdSet_SetAmount_0x05", 0x05},
      {"kCmdSet_SelectApplicationList_0x06", 0x06},
      {"kCmdSet_SelectApplicationList_0x07", 0x07},
      {"kCmdSet_EnteringPin_0x0A", 0x0A},
      {"kCmdSet_EnteringPin_0x0B", 0x0B},
      {"kCmdSet_RequestCheckOnlineConnectivity_0x0C", 0x0C},
      {"kCmdSet_RequestCheckOnlineConnectivity_0x0D", 0x0D},
      {"kCmdSet_TerminalTime_0x80", 0x80},
      {"kCmdSet_TerminalTime_0x81", 0x81},
      {"kCmdSet_GetDataFromServer_0x12", 0x12},
      {"kCmdSet_onRequestOnlineProcess_0x0F", 0x0F},
      {"kCmdSet_Referral_0x1C", 0x1C},
      {"kCmdSet_Referral_0x1D", 0x1D},
      {"kCmdSet_FinalConfirm_0x24", 0x24},
      {"kCmdSet_FinalConfirm_0x25", 0x25},
      {"kCmdSet_VerifyID_0x44", 0x44},
      {"kCmdSet_VerifyID_0x45", 0x45},
      // What the reader sends of its own accord.
      {"kCmdSet_OutputGlobalEmvEnum_TransactionResult_0x11", 0x11},
      {"kCmdSet_BatchDataCapture_0x15", 0x15},
      {"kCmdSet_TransactionLog_0x17", 0x17},
      {"kCmdSet_ReversalData_0x19", 0x19},
      {"kCmdSet_RequestAdvice_0x1B", 0x1B},
      {"kCmdSet_onRequestAuthorisation_0x95", 0x95},
      {"kCmdSet_onRequestFinancialTransaction_0x97", 0x97},
      {"kCmdSet_onReturnFinancialConfirmationMessage_0x93", 0x93},
      {"kCmdSet_onReturnFailureMessage_0x4D", 0x4D},
      {"kCmdSet_DisplayMessage_0x21", 0x21},
      {"kCmdSet_ClearDisplayMessage_23", 0x23},
      {"kCmdSet_PowerDown_0x4E", 0x4E},
      // Stand-alone commands and their results.
      {"kCmdSet_GetDeviceInfo_0x08", 0x08},
      {"kCmdSet_GetDeviceInfo_0x09", 0x09},
      {"kCmdSet_getKsn_0x2A", 0x2A},
      {"kCmdSet_getKsn_0x2B", 0x2B},
      {"kCmdSet_getEmvCardData_0x2C", 0x2C},
      {"kCmdSet_getEmvCardData_0x2D", 0x2D},
      {"kCmdSet_CheckFirmwareVersion_0x50", 0x50},
      {"kCmdSet_CheckFirmwareVersion_0x51", 0x51},
      {"kCmdSet_PowerOnIcc_0x26", 0x26},
      {"kCmdSet_PowerOnIcc_0x27", 0x27},
      {"kCmdSet_PowerOffIcc_0x28", 0x28},
      {"kCmdSet_PowerOffIcc_0x29", 0x29},
      {"kCmdSet_APDU_Send_0x78", 0x78},
      {"kCmdSet_APDU_Receive_0x79", 0x79},
      {"kCmdSet_ExchangeApdu_0x76", 0x76},
      {"kCmdSet_ExchangeApdu_0x77", 0x77},
      {"kCmdSet_PowerOnNfc_0x36", 0x36},
      {"kCmdSet_PowerOnNfc_0x37", 0x37},
      {"kCmdSet_PowerOffNfc_0x38", 0x38},
      {"kCmdSet_PowerOffNfc_0x39", 0x39},
      {"kCmdSet_NfcDataExchange_0x3A", 0x3A},
      {"kCmdSet_NfcDataExchange_Fast_0x3E", 0x3E},
      {"kCmdSet_NfcDataExchange_0x3B", 0x3B},
      {"kCmdSet_ReadFelicaCardData_0x3C", 0x3C},
      {"kCmdSet_ReadFelicaCardData_0x3D", 0x3D},
      {"kCmdSet_encryptPin_0x40", 0x40},
      {"kCmdSet_encryptPin_0x41", 0x41},
      {"kCmdSet_encryptData_0x42", 0x42},
      {"kCmdSet_encryptData_0x43", 0x43},
      {"kCmdSet_UpdateTerminalSetting_0x46", 0x46},
      {"kCmdSet_UpdateTerminalSetting_0x47", 0x47},
      {"kCmdSet_ReadTerminalSetting_0x48", 0x48},
      {"kCmdSet_ReadTerminalSetting_0x49", 0x49},
  };
  return table;
}

}  // namespace
